// Start-up, the main loop and the end of zolcfg. RunProgram reads top to bottom in
// the order things happen: parameters, terminal, title box, menu, loop, exit.
#include "shell/Program.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "config/ConfigBlock.h"
#include "kit/Colours.h"
#include "kit/Files.h"
#include "kit/Kit.h"
#include "host/Host.h"
#include "kit/Screen.h"
#include "kit/Video.h"
#include "kit/Windows.h"
#include "shell/Commands.h"
#include "shell/MenuTree.h"

MenuHandle MainMenu = 0;
std::int32_t ChosenKey = 0;
std::uint8_t EndKey = 0;
std::string CommandText;

namespace {

constexpr std::string_view TitleLine =
    "ZOL Configuration Program Ver 1.0 (c) 1991 Tallowmere Software";
constexpr std::string_view MakerLine =
    "Tallowmere Software, 14 Lantern Quay, Suite 3, Port Edrin, ME 04999, USA";
static_assert(TitleLine.size() == 62);
static_assert(MakerLine.size() == 72);

// The manual page (docs/zolcfg.1) and the README repeat this text's paragraphs and
// keys; tests/docs checks that they still do.
constexpr std::string_view UsageText =
    "Usage: zolcfg [/M] [--no-mouse]\n"
    "       zolcfg --help | --version\n"
    "\n"
    "zolcfg edits the defaults stored inside ZOL.EXE - the hot key, the colours of the\n"
    "help window and marking block, sound or window notification, the marker block's\n"
    "place and width, and how the resident program uses memory - through a pull-down\n"
    "menu on an 80x25 text screen.\n"
    "\n"
    "Files/Get reads the settings from ZOL.EXE in the current directory, else in\n"
    "zolcfg's own directory, else along PATH. Files/Save writes them into ZOL.EXE in\n"
    "the current directory; nothing else in the file changes. Until Get, zolcfg\n"
    "shows and saves its factory settings. Leaving without Save changes no file.\n"
    "\n"
    "Options:\n"
    "  /M         monochrome colours (also /m, anywhere in the parameters)\n"
    "  --no-mouse leave the mouse to the terminal (as ZOLCFG_NO_MOUSE does)\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Keys:\n"
    "  Menu     Left/Right (Ctrl-S/Ctrl-D) along the bar, Up/Down (Ctrl-E, Ctrl-W /\n"
    "           Ctrl-X, Ctrl-Z) in a pull-down, Home/End (Ctrl-Q R / Ctrl-Q C),\n"
    "           Enter or an item's first letter chooses, Esc closes a pull-down.\n"
    "  Dialogs  Y or N answers a question, Enter takes the proposed answer; in the\n"
    "           marker dialog Enter/Up/Down move between fields; in the colour dialog\n"
    "           the arrow keys step the colours; Esc leaves both. The hot key dialog\n"
    "           takes the next key pressed with Shift, Ctrl or Alt.\n"
    "           Changes apply at once in memory; only Files/Save writes them.\n"
    "  Mouse    a left click on a menu item chooses it, on a bracketed answer takes\n"
    "           it, on a marker field goes there, on a \"Press Esc\" bar is Esc; the\n"
    "           wheel moves in a pull-down and steps the colour samples.\n"
    "\n"
    "The manual page zolcfg(1) lists every key of each screen and what each kind of\n"
    "terminal can send.\n";

// --no-mouse leaves the mouse to the terminal, for its own selection. It is no
// parameter of the DOS program, so the joined parameters never hold it.
bool IsNoMouse(const char* arg) {
    return std::strcmp(arg, "--no-mouse") == 0;
}

// The parameters joined without separators, cut at CommandTextMax. DOS split its
// command tail into parameters at any run of bytes 0 to 32, so those never reach
// the joined text, even inside one argv element.
std::string JoinParameters(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc && text.size() < CommandTextMax; ++i)
        for (const char* p = argv[i]; !IsNoMouse(argv[i]) && *p && text.size() < CommandTextMax; ++p)
            if (static_cast<unsigned char>(*p) > 32) text += *p;
    return text;
}

void DrawTitleBox() {
    const std::uint8_t attr = ColourAttr(DialogFore, 0);
    HideTextCursor();
    DrawBox(1, 1, 80, 4, attr, attr, "");
    WriteAt(2, 10, TitleLine, attr);
    WriteAt(3, 5, MakerLine, attr);
    HideTextCursor();
}

}  // namespace

int RunProgram(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(UsageText.data(), stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("zolcfg " ZOLCFG_VERSION);
        return 0;
    }

    if (argc > 0) SetProgramPath(argv[0]);  // Get's fallback for its own directory

    bool mouse = true;
    for (int i = 1; i < argc; ++i) mouse = mouse && !IsNoMouse(argv[i]);
    HostUseMouse(mouse);

    std::string whyNot;
    if (!HostStart(whyNot)) {
        std::fprintf(stderr, "zolcfg: %s\n", whyNot.c_str());
        return 1;
    }
    StartKit();
    ResetConfigBlock();

    CommandText = JoinParameters(argc, argv);
    DialogFore = 14;
    MenuColors = StartMenuColors;
    if (CommandText.find("/m") != std::string::npos ||
        CommandText.find("/M") != std::string::npos) {
        DialogFore = 15;
        MenuColors = MonoMenuColors;
    }

    ClearScreen();
    DrawTitleBox();
    MainMenu = BuildMainMenu();

    for (;;) {
        ChosenKey = ChooseMenuItem(MainMenu, EndKey);
        if (EndKey == 0) {
            // The menu support is in its error state and would answer the same
            // forever; stop instead of spinning.
            HostStop();
            std::fputs("zolcfg: the menu could not be built\n", stderr);
            return 1;
        }
        RunCommand(ChosenKey);
        HideMenu(MainMenu, false);
        if (EndKey == MenuEndEnter && ChosenKey == ExitItem) break;
    }

    ShowTextCursor();
    HostStop();
    return 0;
}
