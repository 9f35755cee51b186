// ParseCommandLine: one pass over the parameters. Options are recognised by their
// exact spelling: "--name", "--name=value", the short forms -f, -s and -h on their
// own, and -fPATH as getopt takes it. Every other parameter, also one that begins
// with a single '-' such as -m, is a DOS-style parameter as it always was.
#include "shell/CommandLine.h"

#include "kit/Text.h"

namespace {

// The parameters joined without separators, cut at CommandTextMax. DOS split its
// command tail into parameters at any run of bytes 0 to 32, so those never reach
// the joined text, even inside one argv element.
std::string JoinParameters(const std::vector<std::string_view>& params) {
    std::string text;
    for (const std::string_view p : params)
        for (const char c : p) {
            if (text.size() == CommandTextMax) return text;
            if (static_cast<unsigned char>(c) > 32) text += c;
        }
    return text;
}

enum class Option : std::uint8_t {
    None,
    File,
    Image,
    Partition,
    Show,
    Set,
    Help,
    Version,
    NoMouse
};

struct OptionName {
    std::string_view Long, Short;
    Option Which;
    bool TakesValue;
};
// clang-format off
constexpr OptionName OptionNames[] = {
    // long         short  option            takes a value
    {"--file",      "-f",  Option::File,     true },
    {"--image",     "",    Option::Image,    true },
    {"--partition", "",    Option::Partition, true },
    {"--show",      "-s",  Option::Show,     false},
    {"--set",       "",    Option::Set,      true },
    {"--help",      "-h",  Option::Help,     false},
    {"--version",   "",    Option::Version,  false},
    {"--no-mouse",  "",    Option::NoMouse,  false},
};
// clang-format on

constexpr std::string_view SeeHelp = " (see zolcfg --help)";

// A partition as fdisk -l numbers them: 1 to 4 the primary ones, 5 on the logical.
bool ReadPartition(std::string_view text, int& number) {
    if (text.empty() || text.size() > 3) return false;
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 255) return false;
    number = n;
    return true;
}

// A pair follows --set's first one when it looks like NAME=VALUE.
bool LooksLikePair(std::string_view p) {
    return !p.empty() && p[0] != '-' && p.find('=') != std::string_view::npos;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string_view>& params) {
    CommandLine line;
    std::vector<std::string_view> dos;
    Option first = Option::None;  // the first of --help and --version
    bool show = false, set = false, optionsEnded = false;
    const auto fail = [&](std::string message) {
        if (line.Error.empty()) line.Error = TerminalText(message) + std::string(SeeHelp);
    };
    for (std::size_t i = 0; i < params.size(); ++i) {
        const std::string_view p = params[i];
        if (optionsEnded || p.size() < 2 || p[0] != '-') {
            dos.push_back(p);
            continue;
        }
        if (p == "--") {
            optionsEnded = true;
            continue;
        }
        const bool isLong = p[1] == '-';
        const std::size_t equals = isLong ? p.find('=') : std::string_view::npos;
        std::string_view name = p.substr(0, equals);
        const OptionName* option = nullptr;
        for (const OptionName& o : OptionNames)
            if (name == o.Long || (!o.Short.empty() && name == o.Short)) option = &o;
        // A short option's value may follow it at once (-fPATH); -f=PATH would take
        // "=PATH" as the name, which no one means.
        std::string_view attached;
        if (!option && !isLong)
            for (const OptionName& o : OptionNames)
                if (o.TakesValue && !o.Short.empty() && p.substr(0, o.Short.size()) == o.Short) {
                    option = &o;
                    name = o.Short;
                    attached = p.substr(o.Short.size());
                }
        if (!attached.empty() && attached[0] == '=') {
            fail(std::string(name) + "=PATH is not taken (write " + std::string(name) +
                 " PATH or " + std::string(option->Long) + "=PATH)");
            continue;
        }
        if (!option) {
            if (isLong)
                fail("unknown option " + std::string(name));
            else
                dos.push_back(p);  // a DOS-style parameter such as -m
            continue;
        }
        std::string_view value;
        if (option->TakesValue) {
            if (!attached.empty())
                value = attached;
            else if (equals != std::string_view::npos)
                value = p.substr(equals + 1);
            else if (i + 1 < params.size())
                value = params[++i];
            else {
                fail(std::string(option->Long) +
                     (option->Which == Option::File || option->Which == Option::Image
                          ? " needs a file name"
                      : option->Which == Option::Partition ? " needs a number"
                                                           : " needs NAME=VALUE"));
                continue;
            }
        } else if (equals != std::string_view::npos) {
            fail(std::string(option->Long) + " takes no value");
            continue;
        }
        switch (option->Which) {
            case Option::File:
                if (value.empty())
                    fail("--file needs a file name");
                else if (!line.File.empty())
                    fail("--file given twice");
                else
                    line.File = value;
                break;
            case Option::Image:
                if (value.empty())
                    fail("--image needs a file name");
                else if (!line.Image.empty())
                    fail("--image given twice");
                else
                    line.Image = value;
                break;
            case Option::Partition:
                if (line.Partition != 0)
                    fail("--partition given twice");
                else if (!ReadPartition(value, line.Partition))
                    fail("--partition " + std::string(value) +
                         ": not a partition number (1 to 255)");
                break;
            case Option::Show:
                show = true;
                break;
            case Option::Set:
                set = true;
                line.Pairs.emplace_back(value);
                while (i + 1 < params.size() && LooksLikePair(params[i + 1]))
                    line.Pairs.emplace_back(params[++i]);
                break;
            case Option::NoMouse:
                line.NoMouse = true;
                break;
            case Option::Help:
            case Option::Version:
                if (first == Option::None) first = option->Which;
                break;
            case Option::None:
                break;
        }
    }
    line.DosText = JoinParameters(dos);
    if (line.Partition != 0 && line.Image.empty()) fail("--partition needs --image");

    if (first == Option::Help)
        line.Action = CommandAction::Help;
    else if (first == Option::Version)
        line.Action = CommandAction::Version;
    else if (show && set)
        fail("--show and --set cannot be used together");
    else if ((show || set) && !dos.empty())
        fail("unexpected parameter " + std::string(dos.front()) + " with " +
             (show ? "--show" : "--set"));
    if (line.Action == CommandAction::Screen)
        line.Action = !line.Error.empty() ? CommandAction::UsageError
                      : show              ? CommandAction::Show
                      : set               ? CommandAction::Set
                                          : CommandAction::Screen;
    return line;
}
