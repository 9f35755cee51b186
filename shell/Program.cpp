// Start-up, the main loop and the end of zolcfg. RunProgram reads top to bottom in
// the order things happen: parameters, terminal, title box, menu, loop, exit.
#include "shell/Program.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "config/ConfigBlock.h"
#include "config/Target.h"
#include "dialogs/Dialogs.h"
#include "dialogs/FileCommands.h"
#include "kit/Files.h"
#include "kit/Kit.h"
#include "kit/Screen.h"
#include "kit/Video.h"
#include "kit/Windows.h"
#include "shell/CommandLine.h"
#include "shell/Commands.h"
#include "shell/MenuTree.h"
#include "shell/Settings.h"

MenuHandle MainMenu = 0;
void (*CommandStandIn)(std::int32_t key) = nullptr;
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
// keys; tests/docs checks that they still do. The list of settings between its two
// halves is made from the settings' table.
constexpr std::string_view UsageHead =
    "Usage: zolcfg [/M] [--file PATH] [--image IMG [--partition N]] [--no-mouse]\n"
    "       zolcfg --show [--file PATH] [--image IMG [--partition N]]\n"
    "       zolcfg --set NAME=VALUE... [--file PATH] [--image IMG [--partition N]]\n"
    "       zolcfg --help | --version\n"
    "\n"
    "zolcfg edits the defaults stored inside ZOL.EXE - the hot key, the colours of\n"
    "the help window and marking block, sound or window notification, the marker\n"
    "block's place and width, and how the resident program uses memory - through a\n"
    "pull-down menu on an 80x25 text screen, in a terminal of at least 80 columns\n"
    "and 22 rows.\n"
    "\n"
    "At start, and with Files/Get, zolcfg reads the settings from ZOL.EXE in the\n"
    "current directory, else in zolcfg's own directory, else along PATH; with none\n"
    "there it starts with its factory settings. Files/Save writes them into ZOL.EXE\n"
    "in the current directory; nothing else in the file changes. Leaving, or Get,\n"
    "with changes not saved asks first. Leaving without Save changes no file.\n"
    "\n"
    "With --file, Get and Save use that file only (a directory stands for the ZOL.EXE\n"
    "in it), and zolcfg reads it at start, or says why it cannot and ends. --show\n"
    "prints the settings of the file Get would read, one NAME=VALUE a line after a\n"
    "comment naming the file. --set changes settings in the file Save would write:\n"
    "all of them or, when one pair is wrong, none; it writes nothing when nothing\n"
    "changes. --set takes back every line --show prints of a block the dialogs could\n"
    "have written; a value out of their range is shown as its number and refused\n"
    "with a message naming the range.\n"
    "\n"
    "With --image, ZOL.EXE is the file inside that DOS disk image (a raw FAT12,\n"
    "FAT16 or FAT32 volume, or a whole disk with an MBR partition table): the one\n"
    "named ZOL.EXE anywhere in it, or the one --file names there (/ZOL/ZOL.EXE).\n"
    "Get, Save, --show and --set read and rewrite its block in place, and nothing\n"
    "else of the image changes. --partition N picks a volume, numbered as fdisk -l\n"
    "numbers the partitions. An image an emulator runs is refused: stop it first.\n"
    "\n"
    "Options:\n"
    "  /M                monochrome colours (also /m, anywhere among the parameters)\n"
    "  -f, --file PATH   the ZOL.EXE to use, or the directory that holds it\n"
    "  --image IMG       the DOS disk image that holds ZOL.EXE\n"
    "  --partition N     the image's partition, as fdisk -l numbers them\n"
    "  -s, --show        print the settings and exit\n"
    "  --set NAME=VALUE  change settings and exit; more pairs may follow\n"
    "  --no-mouse        leave the mouse to the terminal (as ZOLCFG_NO_MOUSE does)\n"
    "  -h, --help        show this text and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Settings (names and words in any case):\n";
constexpr std::string_view ColoursHead =
    "\n"
    "Colours by number or name (any case; grey also gray):\n";
constexpr std::string_view UsageTail =
    "\n"
    "Keys:\n"
    "  Menu     Left/Right (Ctrl-S/Ctrl-D) along the bar, Up/Down (Ctrl-E, Ctrl-W /\n"
    "           Ctrl-X, Ctrl-Z) in a pull-down, Home/End (Ctrl-Q R / Ctrl-Q C),\n"
    "           Enter or an item's first letter chooses, Esc closes a pull-down.\n"
    "           Esc on the bar runs the highlighted item's command; it never leaves.\n"
    "           Files > Exit to DOS leaves zolcfg.\n"
    "  Dialogs  Y or N answers a question, Enter takes the proposed answer; in the\n"
    "           marker dialog Enter/Up/Down move between fields; in the colour dialog\n"
    "           the arrow keys step the colours; Esc leaves both. The hot key dialog\n"
    "           takes the next key pressed with Shift, Ctrl or Alt.\n"
    "           Changes apply at once in memory; only Files/Save writes them.\n"
    "  Mouse    a left click on a menu item chooses it, on a bracketed answer takes\n"
    "           it, on a marker field goes there, on a \"Press Esc\" bar is Esc; the\n"
    "           wheel moves in a pull-down and steps the colour samples.\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  ZOL.EXE could not be read or written, or the output could not be written\n"
    "  2  a usage error: an unknown option, a bad pair, a missing argument\n"
    "\n"
    "The manual page zolcfg(1) lists every key of each screen and what each kind of\n"
    "terminal can send, with examples of --show and --set.\n";

// Start-up reads the file Get would read, as Get does, so that a Save after an edit
// keeps the file's other settings; with no such file, the factory settings stand.
void ReadAtStart() {
    TargetFile target;
    if (FindReadTarget(target).Cause == FileCause::NotFoundAnywhere) return;
    GetCommand();
}

// A named file that cannot be read ends the program before the screen is taken, as
// --show ends: there would be nothing to edit and nowhere to save it.
bool NamedTargetReadable() {
    if (NamedTarget.empty() && NamedImage.empty()) return true;
    TargetFile target;
    ConfigBlockImage block;
    const FileFailure failure = PeekReadTarget(target, block);
    if (!Failed(failure)) return true;
    std::fprintf(stderr, "zolcfg: %s\n", CauseMessage(failure, target.Shown()).c_str());
    return false;
}

std::string UsageText() {
    std::string text(UsageHead);
    for (const Setting& s : SettingTable) {
        std::string name(s.Name);
        name.resize(12, ' ');
        text += "  " + name + ' ' + std::string(s.Meaning) + '\n';
    }
    text += ColoursHead;
    std::string line = " ";
    for (std::size_t i = 0; i < std::size(ColourNames); ++i) {
        const std::string word = " " + std::to_string(i) + " " + std::string(ColourNames[i]) +
                                 (i + 1 < std::size(ColourNames) ? "," : ";");
        if (line.size() + word.size() > 78) {
            text += line + '\n';
            line = " ";
        }
        line += word;
    }
    return text + line + " backgrounds only 0 to 7.\n" + std::string(UsageTail);
}

void RunCommand(std::int32_t key) {
    const Command run = CommandFor(key);
    if (!run) return;
    if (CommandStandIn)
        CommandStandIn(key);
    else
        run();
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
    if (argc > 0) SetProgramPath(argv[0]);  // Get's fallback for its own directory
    const CommandLine line =
        ParseCommandLine(std::vector<std::string_view>(argv + (argc > 0), argv + argc));
    NamedTarget = line.File;
    NamedImage = line.Image;
    NamedPartition = line.Partition;
    switch (line.Action) {
        case CommandAction::Help:
            return PrintOut(UsageText());
        case CommandAction::Version:
            return PrintOut("zolcfg " ZOLCFG_VERSION "\n");
        case CommandAction::UsageError:
            std::fprintf(stderr, "zolcfg: %s\n", line.Error.c_str());
            return 2;
        case CommandAction::Show:
            return ShowSettings();
        case CommandAction::Set:
            return SetSettings(line.Pairs);
        case CommandAction::Screen:
            break;
    }

    if (!NamedTargetReadable()) return 1;
    UseMouse(!line.NoMouse);

    std::string whyNot;
    if (!TakeTerminal(whyNot)) {
        std::fprintf(stderr, "zolcfg: %s\n", whyNot.c_str());
        return 1;
    }
    StartKit();
    ResetConfigBlock();

    CommandText = line.DosText;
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
    ReadAtStart();

    ExitChosen = false;
    for (;;) {
        ChosenKey = ChooseMenuItem(MainMenu, EndKey);
        if (EndKey == 0) {
            // The menu support is in its error state and would answer the same
            // forever; stop instead of spinning.
            GiveTerminalBack();
            std::fputs("zolcfg: the menu could not be built\n", stderr);
            return 1;
        }
        RunCommand(ChosenKey);
        HideMenu(MainMenu, false);
        if (EndKey == MenuEndEnter && ChosenKey == ExitItem && ExitChosen) break;
    }

    ShowTextCursor();
    GiveTerminalBack();
    return 0;
}
