// ParseCommandLine: one pass over the parameters. Options are recognised by their
// exact spelling: "--name", "--name=value", the short forms -f, -s, -n and -h on
// their own, and -fPATH as getopt takes it. Every other parameter, also one that
// begins with a single '-' such as -m, is a DOS-style parameter as it always was,
// unless it is a setting name after a verb that takes names.
#include "shell/CommandLine.h"

#include "base/Text.h"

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

// What each verb does.
CommandAction ActionOf(Option verb) {
    switch (verb) {
        case Option::Show:
            return CommandAction::Show;
        case Option::Get:
            return CommandAction::Get;
        case Option::Set:
            return CommandAction::Set;
        case Option::Reset:
            return CommandAction::Reset;
        case Option::Describe:
            return CommandAction::Describe;
        default:
            return CommandAction::Screen;
    }
}

}  // namespace

const OptionName* FindOption(std::string_view spelling) {
    for (const OptionName& o : OptionTable)
        if (spelling == o.Long || (!o.Short.empty() && spelling == o.Short)) return &o;
    return nullptr;
}

bool LooksLikeName(std::string_view p) {
    return !p.empty() && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) &&
           p.find('=') == std::string_view::npos;
}

bool LooksLikePair(std::string_view p) {
    return !p.empty() && p[0] != '-' && p.find('=') != std::string_view::npos;
}

CommandLine ParseCommandLine(const std::vector<std::string_view>& params) {
    CommandLine line;
    if (!params.empty() && params[0] == CompleteOption) {
        line.Action = CommandAction::Complete;
        line.Names.assign(params.begin() + 1, params.end());
        return line;
    }
    std::vector<std::string_view> dos;
    Option first = Option::None;           // the first of --help and --version
    std::vector<const OptionName*> verbs;  // in the order given
    const OptionName* namer = nullptr;     // the first verb that takes names
    bool optionsEnded = false;
    const auto fail = [&](std::string message) {
        if (line.Error.empty()) line.Error = TerminalText(message) + std::string(SeeHelp);
    };
    for (std::size_t i = 0; i < params.size(); ++i) {
        const std::string_view p = params[i];
        if (optionsEnded || p.size() < 2 || p[0] != '-') {
            if (!optionsEnded && namer && LooksLikeName(p))
                line.Names.emplace_back(p);  // a name of the verb, after other options
            else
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
        const OptionName* option = FindOption(name);
        // A short option's value may follow it at once (-fPATH); -f=PATH would take
        // "=PATH" as the name, which no one means.
        std::string_view attached;
        if (!option && !isLong)
            for (const OptionName& o : OptionTable)
                if (o.Takes == OptionTakes::Path && !o.Short.empty() &&
                    p.substr(0, o.Short.size()) == o.Short) {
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
        const OptionTakes takes = option->Takes;
        std::string_view value;
        if (takes == OptionTakes::Names && equals != std::string_view::npos) {
            value = p.substr(equals + 1);
        } else if (takes == OptionTakes::Path || takes == OptionTakes::Number ||
                   takes == OptionTakes::Pairs) {
            if (!attached.empty())
                value = attached;
            else if (equals != std::string_view::npos)
                value = p.substr(equals + 1);
            else if (i + 1 < params.size())
                value = params[++i];
            else {
                fail(std::string(option->Long) + (takes == OptionTakes::Path ? " needs a file name"
                                                  : takes == OptionTakes::Number
                                                      ? " needs a number"
                                                      : " needs NAME=VALUE"));
                continue;
            }
        } else if (equals != std::string_view::npos) {
            fail(std::string(option->Long) + " takes no value");
            continue;
        }
        // The pairs right after it; names anywhere after it (above).
        if (takes == OptionTakes::Pairs) {
            line.Pairs.emplace_back(value);
            while (i + 1 < params.size() && LooksLikePair(params[i + 1]))
                line.Pairs.emplace_back(params[++i]);
        } else if (takes == OptionTakes::Names || takes == OptionTakes::MoreNames) {
            if (!value.empty()) line.Names.emplace_back(value);
            if (!namer) namer = option;
        }
        if (option->Verb) verbs.push_back(option);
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
            case Option::DryRun:
                line.DryRun = true;
                break;
            case Option::Json:
                line.Json = true;
                break;
            case Option::Mouse:
                line.Mouse = MouseChoice::On;
                break;
            case Option::NoMouse:
                line.Mouse = MouseChoice::Off;
                break;
            case Option::NoExplode:
                line.NoExplode = true;
                break;
            case Option::Help:
            case Option::Version:
                if (first == Option::None) first = option->Which;
                break;
            default:  // the verbs: their names and pairs are read above
                break;
        }
    }
    line.DosText = JoinParameters(dos);
    if (line.Partition != 0 && line.Image.empty()) fail("--partition needs --image");

    const OptionName* verb = verbs.empty() ? nullptr : verbs.front();
    const OptionName* other = nullptr;
    for (const OptionName* v : verbs)
        if (v != verb && !other) other = v;
    const Option which = verb ? verb->Which : Option::None;
    if (first == Option::Help)
        line.Action = CommandAction::Help;
    else if (first == Option::Version)
        line.Action = CommandAction::Version;
    else if (other)
        fail(std::string(verb->Long) + " and " + std::string(other->Long) +
             " cannot be used together");
    else if (which == Option::Get && line.Names.empty())
        fail("--get needs a setting name");
    else if (line.Json && which != Option::Show && which != Option::Get)
        fail("--json goes only with --show or --get");
    else if (line.DryRun && which != Option::Set && which != Option::Reset)
        fail("--dry-run goes only with --set or --reset");
    else if (verb && !dos.empty())
        fail("unexpected parameter " + std::string(dos.front()) + " with " +
             std::string(verb->Long));
    if (line.Action == CommandAction::Screen)
        line.Action = !line.Error.empty() ? CommandAction::UsageError
                      : verb              ? ActionOf(which)
                                          : CommandAction::Screen;
    return line;
}
