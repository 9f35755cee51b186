// The command line: GNU-style options (long ones and a few short forms) among the
// DOS-style parameters, which are joined and searched for the monochrome switch.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/MouseEvent.h"

enum class CommandAction : std::uint8_t {
    Screen,      // the full-screen program
    Show,        // --show
    Set,         // --set
    Help,        // --help
    Version,     // --version
    UsageError,  // Error says what is wrong
    Get,         // --get
    Reset,       // --reset
    Describe,    // --describe
    Complete,    // --complete: the words of the shells' completion
};

struct CommandLine {
    CommandAction Action = CommandAction::Screen;
    std::string File;                // --file, empty when not given
    std::string Image;               // --image, empty when not given
    int Partition = 0;               // --partition, 0 when not given
    std::vector<std::string> Pairs;  // --set, in the order given
    // The setting names of --show, --get, --reset and --describe, in the order given;
    // for --complete the words of the command line being completed.
    std::vector<std::string> Names;
    bool Json = false;    // --json
    bool DryRun = false;  // --dry-run
    // --mouse and --no-mouse, the last one given: the terminal asked for mouse reports,
    // or the mouse left to the terminal; Default without either.
    MouseChoice Mouse = MouseChoice::Default;
    bool NoExplode = false;  // --no-explode: windows open and close in one step
    std::string DosText;     // the other parameters joined, cut at 255 characters
    std::string Error;       // for UsageError: one line, without the program's name
};

constexpr std::size_t CommandTextMax = 255;

// --- The options ------------------------------------------------------------------
// One row per option: the parser, the options of --help and the completion are made
// from this table, so a new option is one row here and its case in ParseCommandLine.
enum class Option : std::uint8_t {
    None,
    File,
    Image,
    Partition,
    Show,
    Get,
    Set,
    Reset,
    DryRun,
    Json,
    Describe,
    Mouse,
    NoMouse,
    NoExplode,
    Help,
    Version,
};

// What an option takes: nothing; one path (the next parameter, or what follows '=');
// NAME=VALUE pairs: the next parameter (or what follows '=') and each parameter right
// after it that holds a '=' and does not begin with '-'; setting names: each later
// parameter that begins with a letter and holds no '=', wherever it stands among the
// other options. Names needs at least one, and takes one after '=' too; MoreNames
// takes none or more, never after '='. Number takes one value as Path does, a number.
enum class OptionTakes : std::uint8_t { Nothing, Path, Number, Names, MoreNames, Pairs };

struct OptionName {
    std::string_view Long, Short;
    Option Which;
    OptionTakes Takes;
    bool Verb;                  // one of the verbs, which exclude each other
    std::string_view Argument;  // as --help writes it after the option
    std::string_view Help;      // its line in --help
};
// clang-format off
inline constexpr OptionName OptionTable[] = {
    // long          short option            takes                  verb   argument
    {"--file",       "-f", Option::File,     OptionTakes::Path,      false, "PATH",
     "the ZOL.EXE to use, or the directory that holds it"},
    {"--image",      "",   Option::Image,    OptionTakes::Path,      false, "IMG",
     "the DOS disk image that holds ZOL.EXE"},
    {"--partition",  "",   Option::Partition, OptionTakes::Number,   false, "N",
     "the image's partition, as fdisk -l numbers them"},
    {"--show",       "-s", Option::Show,     OptionTakes::MoreNames, true,  "[NAME...]",
     "print the settings, or only the named ones, and exit"},
    {"--get",        "",   Option::Get,      OptionTakes::Names,     true,  "NAME...",
     "print the values of the named settings, one a line"},
    {"--set",        "",   Option::Set,      OptionTakes::Pairs,     true,  "NAME=VALUE...",
     "change settings and exit"},
    {"--reset",      "",   Option::Reset,    OptionTakes::MoreNames, true,  "[NAME...]",
     "put back the factory values, of all or of the named ones"},
    {"--dry-run",    "-n", Option::DryRun,   OptionTakes::Nothing,   false, "",
     "with --set or --reset: only print what would change"},
    {"--json",       "",   Option::Json,     OptionTakes::Nothing,   false, "",
     "with --show or --get: print one JSON object"},
    {"--describe",   "",   Option::Describe, OptionTakes::MoreNames, true,  "[NAME...]",
     "print what each setting takes, and its menu question"},
    {"--mouse",      "",   Option::Mouse,    OptionTakes::Nothing,   false, "",
     "use the mouse even under GNU screen or with ZOLCFG_NO_MOUSE"},
    {"--no-mouse",   "",   Option::NoMouse,  OptionTakes::Nothing,   false, "",
     "leave the mouse to the terminal (like ZOLCFG_NO_MOUSE)"},
    {"--no-explode", "",   Option::NoExplode, OptionTakes::Nothing,  false, "",
     "open and close windows at once (like ZOLCFG_EXPLODE=0)"},
    {"--help",       "-h", Option::Help,     OptionTakes::Nothing,   false, "",
     "show this text and exit"},
    {"--version",    "",   Option::Version,  OptionTakes::Nothing,   false, "",
     "show the version and exit"},
};
// clang-format on

// The first parameter that asks for the completion's words; not an option of --help.
inline constexpr std::string_view CompleteOption = "--complete";

// The row of an option by its long or short spelling; nullptr for none.
const OptionName* FindOption(std::string_view spelling);
// Whether a parameter after a verb is one more of its names or pairs.
bool LooksLikeName(std::string_view p);
bool LooksLikePair(std::string_view p);

// Reads the parameters (those after the program's name). --help and --version win
// over everything else, wherever they stand; an option's argument (the next
// parameter, or what follows '=') is never a DOS-style parameter; "--" ends the
// options. With --complete first, the rest are the words to complete.
CommandLine ParseCommandLine(const std::vector<std::string_view>& params);
