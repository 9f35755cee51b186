// Placeholder until the menu lands: the title box, then F followed by E leaves.
#include "shell/Program.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "kit/Host.h"
#include "kit/Keys.h"
#include "kit/Screen.h"
#include "kit/Windows.h"

int RunProgram(int, char**) {
    std::string whyNot;
    if (!HostStart(whyNot)) {
        std::fprintf(stderr, "zolcfg: %s\n", whyNot.c_str());
        return 1;
    }
    ResetKit();
    ClearScreen();
    HideTextCursor();
    DrawBox(1, 1, 80, 4, ColourAttr(14, 0), ColourAttr(14, 0), "");
    WriteAt(2, 10, "ZOL Configuration Program Ver 1.0", ColourAttr(14, 0));
    char last = 0;
    for (;;) {
        const char ch = static_cast<char>(std::toupper(CharOf(WaitKey())));
        if (last == 'F' && ch == 'E') break;
        last = ch;
    }
    ShowTextCursor();
    ClearScreen();
    HostStop();
    return 0;
}
