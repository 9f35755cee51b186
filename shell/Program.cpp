#include "shell/Program.h"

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
    WriteAt(2, 10, "ZOL Configuration Program Ver 1.0", ColourAttr(14, 0));
    OpenWindow(10, 20, 5, 40, ColourAttr(14, 0), "[ Kit ]");
    WriteAt(12, 27, "Press Esc to leave", ColourAttr(14, 0));
    while (WaitKey() != KeyEsc) {
    }
    CloseWindow();
    ShowTextCursor();
    ClearScreen();
    HostStop();
    return 0;
}
