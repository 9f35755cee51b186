// The command line: GNU-style options (long ones and a few short forms) among the
// DOS-style parameters, which are joined and searched for the monochrome switch.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class CommandAction : std::uint8_t {
    Screen,      // the full-screen program
    Show,        // --show
    Set,         // --set
    Help,        // --help
    Version,     // --version
    UsageError,  // Error says what is wrong
};

struct CommandLine {
    CommandAction Action = CommandAction::Screen;
    std::string File;                // --file, empty when not given
    std::string Image;               // --image, empty when not given
    int Partition = 0;               // --partition, 0 when not given
    std::vector<std::string> Pairs;  // --set, in the order given
    bool NoMouse = false;            // --no-mouse: the mouse is left to the terminal
    std::string DosText;             // the other parameters joined, cut at 255 characters
    std::string Error;               // for UsageError: one line, without the program's name
};

constexpr std::size_t CommandTextMax = 255;

// Reads the parameters (those after the program's name). --help and --version win
// over everything else, wherever they stand; an option's argument (the next
// parameter, or what follows '=') is never a DOS-style parameter; "--" ends the
// options.
CommandLine ParseCommandLine(const std::vector<std::string_view>& params);
