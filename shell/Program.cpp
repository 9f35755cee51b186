// Start-up, the main loop and the end of zolcfg. RunProgram reads top to bottom in
// the order things happen: parameters, terminal, title box, menu, loop, exit.
#include "shell/Program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/SignalStandby.h"
#include "config/ConfigBlock.h"
#include "config/Target.h"
#include "dialogs/Dialogs.h"
#include "dialogs/FileCommands.h"
#include "files/Files.h"
#include "kit/Kit.h"
#include "kit/Screen.h"
#include "kit/Video.h"
#include "kit/Windows.h"
#include "shell/CommandLine.h"
#include "shell/Commands.h"
#include "shell/Completion.h"
#include "shell/Descriptions.h"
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

// The manual page (docs/zolcfg.1) and the README repeat this text's paragraphs,
// examples and keys; tests/docs checks that they still do. The options come from the
// option table, and the list of settings between the two halves from the settings'
// table.
constexpr std::string_view UsageHead =
    "Usage: zolcfg [/M] [--file PATH] [--image IMG [--partition N]]\n"
    "              [--mouse | --no-mouse] [--no-explode]\n"
    "       zolcfg --show [NAME...] [--json] [--file PATH] [--image IMG]\n"
    "       zolcfg --get NAME... [--json] [--file PATH] [--image IMG]\n"
    "       zolcfg --set NAME=VALUE... [--dry-run] [--file PATH] [--image IMG]\n"
    "       zolcfg --reset [NAME...] [--dry-run] [--file PATH] [--image IMG]\n"
    "       zolcfg --describe [NAME...]\n"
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
    "comment naming the file, --get the values of the named ones, one a line; with\n"
    "--json, either prints one JSON object. --set changes settings in the file Save\n"
    "would write, --reset puts back their factory values: all of them or, when one\n"
    "is wrong, none; neither writes when nothing changes, and with --dry-run both\n"
    "only print what would change. --describe says what each setting takes and\n"
    "which question of the menu it answers.\n"
    "\n"
    "--set takes back every value --show and --get print of a block the dialogs\n"
    "could have written; a value out of their range is shown as its number and\n"
    "refused with a message naming the range. --show quotes a value that a shell\n"
    "would take apart, such as the hot key's name, as a shell quotes it, so that\n"
    "eval \"$(zolcfg --show)\" sets a variable for each setting; --set takes the\n"
    "value back with its quotes. A change of HotKeyScan or HotKeyShift without a\n"
    "HotKey pair gives the hot key the name the hot key dialog gives its new code;\n"
    "with one, both must be that key's.\n"
    "\n"
    "With --image, ZOL.EXE is the file inside that DOS disk image (a raw FAT12,\n"
    "FAT16 or FAT32 volume or a whole disk with an MBR partition table, kept raw or\n"
    "as qcow2, VHD, VDI or VMDK): the one named ZOL.EXE anywhere in it, or the one\n"
    "--file names there as DOS users type it (C:\\UTILS\\ZOL.EXE, a long name, a\n"
    "directory). Get, Save and the verbs read and rewrite its block in place, and\n"
    "nothing else of the image changes. --partition N picks a volume, numbered as\n"
    "fdisk -l numbers the partitions. An image an emulator runs is refused: stop it\n"
    "first.\n"
    "\n"
    "On Windows, zolcfg.exe runs in the console (Windows Terminal or the classic\n"
    "console window) and reads the keyboard's own key records: no terminal\n"
    "settings are needed, the mouse works without being asked for, and every key\n"
    "is taken exactly, the right Shift (<RShift>) told from the left one. Names\n"
    "take \\ or /, PATH is split at ';', and a disk image that Windows has\n"
    "attached as a drive is refused for writing until it is detached.\n"
    "\n"
    "Options:\n";
// One example of each verb for --help; the manual's EXAMPLES and the README show
// them too.
struct Example {
    std::string_view Command, Does;
};
// clang-format off
constexpr Example Examples[] = {
    {"zolcfg --show",                             "every setting, NAME=VALUE"},
    {"zolcfg --get MarkFore HelpBack",            "two values, one a line"},
    {"zolcfg --show --json",                      "every setting in one JSON object"},
    {"zolcfg --set HotKey=Alt+Q HelpFore=yellow", "change two settings"},
    {"zolcfg --set MarkCol=10 --dry-run",         "what would change; writes nothing"},
    {"zolcfg --reset MarkFore MarkBack",          "two colours back to the factory's"},
    {"zolcfg --describe AllowEms",                "its values and its menu question"},
};
// clang-format on

// The DOS-style switch, the one option outside the option table.
constexpr std::string_view MonoTag = "/M";
constexpr std::string_view MonoHelp = "monochrome colours (also /m; anywhere in the parameters)";
constexpr std::string_view SettingsHead =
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
    "  2  a usage error: an unknown option or setting, a bad pair, a missing argument\n"
    "\n"
    "The manual page zolcfg(1) lists every key of each screen and what each kind of\n"
    "terminal can send, with more examples.\n";

// Start-up reads the file Get would read, as Get does, so that a Save after an edit
// keeps the file's other settings; with no such file, the factory settings stand.
// The lookup runs once, after the first frame is on the terminal: a long PATH, or a
// directory on a slow mount, never holds the screen back.
void ReadAtStart() {
    TargetFile target;
    FileFailure lookup;
    {
        const SignalsToStandby standby;  // the terminal is taken: see GetCommand
        lookup = FindReadTarget(target);
    }
    if (lookup.Cause == FileCause::NotFoundAnywhere) return;
    GetFound(target, lookup);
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

// The option with its argument as --help writes it: "-f, --file PATH".
std::string OptionTag(const OptionName& o) {
    std::string tag = o.Short.empty() ? "" : std::string(o.Short) + ", ";
    tag += o.Long;
    if (!o.Argument.empty()) tag += " " + std::string(o.Argument);
    return tag;
}

std::string UsageText() {
    std::string text(UsageHead);
    std::size_t width = MonoTag.size();
    for (const OptionName& o : OptionTable) width = std::max(width, OptionTag(o).size());
    const auto option = [&](std::string tag, std::string_view help) {
        tag.resize(width + 2, ' ');
        text += "  " + tag + std::string(help) + '\n';
    };
    option(std::string(MonoTag), MonoHelp);
    for (const OptionName& o : OptionTable) option(OptionTag(o), o.Help);
    text += SettingsHead;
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
    text += line + " backgrounds only 0 to 7.\n\nExamples:\n";
    width = 0;
    for (const Example& e : Examples) width = std::max(width, e.Command.size());
    for (const Example& e : Examples) {
        std::string command(e.Command);
        command.resize(width + 2, ' ');
        text += "  " + command + std::string(e.Does) + '\n';
    }
    return text + std::string(UsageTail);
}

// ZOLCFG_EXPLODE=0 turns the effect off as --no-explode does; any other value, or none,
// leaves it on.
bool ExplodeOffIn(const char* value) { return value != nullptr && std::strcmp(value, "0") == 0; }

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
            return ShowSettings(line.Names, line.Json);
        case CommandAction::Get:
            return GetSettings(line.Names, line.Json);
        case CommandAction::Set:
            return SetSettings(line.Pairs, line.DryRun);
        case CommandAction::Reset:
            return ResetSettings(line.Names, line.DryRun);
        case CommandAction::Describe:
            return DescribeSettings(line.Names);
        case CommandAction::Complete:
            return PrintCompletion(line.Names);
        case CommandAction::Screen:
            break;
    }

    if (!NamedTargetReadable()) return 1;
    UseMouse(line.Mouse);

    std::string whyNot;
    if (!TakeTerminal(whyNot)) {
        std::fprintf(stderr, "zolcfg: %s\n", whyNot.c_str());
        return 1;
    }
    StartKit();
    ResetConfigBlock();
    ForgetLastFile();
    // Calm windows for screen readers, which would read every step of the effect.
    Windows.ExplodeWindows = !line.NoExplode && !ExplodeOffIn(std::getenv("ZOLCFG_EXPLODE"));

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
    // The first frame, as if Get were chosen at once: the title, the help line and the
    // bar (the resting cursor on its highlighted item, where the menu's wait leaves
    // it, so that a start with nothing to read sends nothing more), then Get's window
    // when a file is found.
    ShowMenu(MainMenu);
    ShowScreen();
    SetFocus(0, 0);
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
