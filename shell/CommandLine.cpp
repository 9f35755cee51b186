// ParseCommandLine: one pass over the parameters. Options are recognised by their
// exact spelling: "--name", "--name=value", the short forms -f, -s, -n and -h on
// their own, and -fPATH as getopt takes it. Every other parameter, also one that
// begins with a single '-' such as -m, is a DOS-style parameter as it always was,
// unless it is a setting name after a verb that takes names, or a verb's word
// without its dashes. Each option's row names the handler that takes its value.
#include "shell/CommandLine.h"

#include "base/Text.h"

struct CommandLineReading {
    explicit CommandLineReading(const std::vector<std::string_view>& params) : Params(params) {}
    const std::vector<std::string_view>& Params;
    std::size_t At = 0;  // the parameter being read
    CommandLine Line;
    std::vector<std::string_view> Dos;
    CommandAction First = CommandAction::Screen;  // the first of --help and --version
    std::vector<const OptionName*> Verbs;         // in the order given
    const OptionName* Namer = nullptr;            // the first verb that takes names
    bool OptionsEnded = false;

    // The first usage error is the one told.
    void Fail(const std::string& message, bool seeHelp = true) {
        if (Line.Error.empty()) Line.Error = message + (seeHelp ? " (see zolcfg --help)" : "");
    }
    bool HasNext() const { return At + 1 < Params.size(); }
    std::string_view Next() { return Params[++At]; }
};

namespace {

// --- What each option does with its value ---------------------------------------------

// --file and --image: one path, given once.
void TakeOnePath(std::string& into, CommandLineReading& r, const OptionName& o,
                 std::string_view value) {
    if (value.empty())
        r.Fail(std::string(o.Long) + " needs a file name");
    else if (!into.empty())
        r.Fail(std::string(o.Long) + " given twice");
    else
        into = value;
}

void TakeFile(CommandLineReading& r, const OptionName& o, std::string_view value) {
    TakeOnePath(r.Line.File, r, o, value);
}

void TakeImage(CommandLineReading& r, const OptionName& o, std::string_view value) {
    TakeOnePath(r.Line.Image, r, o, value);
}

// A partition as fdisk -l numbers them: 1 to 4 the primary ones, 5 on the logical.
void TakePartition(CommandLineReading& r, const OptionName&, std::string_view value) {
    if (r.Line.Partition != 0) {
        r.Fail("--partition given twice");
        return;
    }
    int n = 0;
    bool digits = !value.empty() && value.size() <= 3;
    for (const char c : value) {
        digits = digits && c >= '0' && c <= '9';
        if (digits) n = n * 10 + (c - '0');
    }
    if (digits && n >= 1 && n <= 255)
        r.Line.Partition = n;
    else
        r.Fail("--partition " + EchoText(value) + ": not a partition number (1 to 255)");
}

// --show, --get, --reset and --describe: a name after '=', and the names that follow
// anywhere after it (TakeWord).
void TakeNamesVerb(CommandLineReading& r, const OptionName& o, std::string_view value) {
    r.Verbs.push_back(&o);
    if (!value.empty()) r.Line.Names.emplace_back(value);
    if (!r.Namer) r.Namer = &o;
}

// --set: its pair, and the pairs right after it.
void TakeSet(CommandLineReading& r, const OptionName& o, std::string_view value) {
    r.Verbs.push_back(&o);
    r.Line.Pairs.emplace_back(value);
    while (r.HasNext() && LooksLikePair(r.Params[r.At + 1])) r.Line.Pairs.emplace_back(r.Next());
}

void TakeDryRun(CommandLineReading& r, const OptionName&, std::string_view) {
    r.Line.DryRun = true;
}

void TakeJson(CommandLineReading& r, const OptionName&, std::string_view) { r.Line.Json = true; }

// --mouse and --no-mouse: the last one given counts.
void TakeMouse(CommandLineReading& r, const OptionName&, std::string_view) {
    r.Line.Mouse = MouseChoice::On;
}

void TakeNoMouse(CommandLineReading& r, const OptionName&, std::string_view) {
    r.Line.Mouse = MouseChoice::Off;
}

void TakeNoExplode(CommandLineReading& r, const OptionName&, std::string_view) {
    r.Line.NoExplode = true;
}

// --help and --version: the first of them wins over everything else.
void TakeFirstWins(CommandLineReading& r, const OptionName& o, std::string_view) {
    if (r.First == CommandAction::Screen) r.First = o.Does;
}

using enum OptionTakes;
using enum CommandAction;
// clang-format off
constexpr OptionName Options[] = {
    // long          short takes      does      verb   argument
    {"--file",       "-f", Path,      Screen,   false, "PATH",
     "the ZOL.EXE to use, or the directory that holds it",            TakeFile},
    {"--image",      "",   Path,      Screen,   false, "IMG",
     "the DOS disk image that holds ZOL.EXE",                         TakeImage},
    {"--partition",  "",   Number,    Screen,   false, "N",
     "the image's partition, as fdisk -l numbers them",               TakePartition},
    {"--show",       "-s", MoreNames, Show,     true,  "[NAME...]",
     "print the settings, or only the named ones, and exit",          TakeNamesVerb},
    {"--get",        "",   Names,     Get,      true,  "NAME...",
     "print the values of the named settings, one a line",            TakeNamesVerb},
    {"--set",        "",   Pairs,     Set,      true,  "NAME=VALUE...",
     "change settings and exit",                                      TakeSet},
    {"--reset",      "",   MoreNames, Reset,    true,  "[NAME...]",
     "put back the factory values, of all or of the named ones",      TakeNamesVerb},
    {"--dry-run",    "-n", Nothing,   Screen,   false, "",
     "with --set or --reset: only print what would change",           TakeDryRun},
    {"--json",       "",   Nothing,   Screen,   false, "",
     "with --show or --get: print one JSON object",                   TakeJson},
    {"--describe",   "",   MoreNames, Describe, true,  "[NAME...]",
     "print what each setting takes, and its menu question",          TakeNamesVerb},
    {"--mouse",      "",   Nothing,   Screen,   false, "",
     "use the mouse even in GNU screen or with ZOLCFG_NO_MOUSE",      TakeMouse},
    {"--no-mouse",   "",   Nothing,   Screen,   false, "",
     "leave the mouse to the terminal (like ZOLCFG_NO_MOUSE)",        TakeNoMouse},
    {"--no-explode", "",   Nothing,   Screen,   false, "",
     "open and close windows at once (like ZOLCFG_EXPLODE=0)",        TakeNoExplode},
    {"--help",       "-h", Nothing,   Help,     false, "",
     "show this text and exit",                                       TakeFirstWins},
    {"--version",    "",   Nothing,   Version,  false, "",
     "show the version and exit",                                     TakeFirstWins},
};
// clang-format on

// --- Reading one parameter -------------------------------------------------------------

// An option as it was written: its row, the spelling that named it, and the value
// written into the same parameter (after '=', or after a short option at once), if
// any.
struct Spelled {
    const OptionName* Row = nullptr;
    std::string_view Name;
    bool Inline = false;
    std::string_view Value;
};

// The option a parameter that begins with '-' spells; no Row when it spells none.
Spelled SpelledOption(std::string_view p) {
    Spelled s;
    const bool isLong = p[1] == '-';
    const std::size_t equals = isLong ? p.find('=') : std::string_view::npos;
    s.Name = p.substr(0, equals);
    s.Row = FindOption(s.Name);
    if (equals != std::string_view::npos) {
        s.Inline = true;
        s.Value = p.substr(equals + 1);
    }
    // A short option's value may follow it at once (-fPATH).
    if (!s.Row && !isLong)
        for (const OptionName& o : OptionTable)
            if (o.Takes == Path && !o.Short.empty() && p.substr(0, o.Short.size()) == o.Short) {
                s = {&o, o.Short, true, p.substr(o.Short.size())};
                break;
            }
    return s;
}

// The value of an option as its row says it takes one; false after telling why there
// is none, or why the one written is wrong.
bool ReadOptionValue(CommandLineReading& r, const Spelled& s, std::string_view& value) {
    const OptionName& o = *s.Row;
    const bool one = o.Takes == Path || o.Takes == Number || o.Takes == Pairs;
    // -f=PATH would take "=PATH" as the name, which no one means.
    if (s.Name == o.Short && s.Inline && s.Value.substr(0, 1) == "=") {
        r.Fail(std::string(o.Short) + "=PATH is not taken (write " + std::string(o.Short) +
               " PATH or " + std::string(o.Long) + "=PATH)");
        return false;
    }
    if (s.Inline && (one || o.Takes == Names)) {
        value = s.Value;
    } else if (s.Inline) {
        r.Fail(std::string(o.Long) + " takes no value");
        return false;
    } else if (one && r.HasNext()) {
        value = r.Next();
    } else if (one) {
        r.Fail(std::string(o.Long) + (o.Takes == Path     ? " needs a file name"
                                      : o.Takes == Number ? " needs a number"
                                                          : " needs NAME=VALUE"));
        return false;
    }
    return true;
}

// The option a verb's word without dashes means (show for --show, help for --help);
// nullptr for any other word.
const OptionName* OptionOfBareWord(std::string_view word) {
    for (const OptionName& o : OptionTable)
        if (o.Does != Screen && SameIgnoringCase(word, o.Long.substr(2))) return &o;
    return nullptr;
}

// A parameter that is no option: a verb's word without its dashes, a name of the verb
// that takes names, or a DOS-style parameter.
void TakeWord(CommandLineReading& r, std::string_view p) {
    if (!r.OptionsEnded) {
        if (const OptionName* meant = OptionOfBareWord(p)) {
            r.Fail("'" + std::string(p) + "' is not a parameter; did you mean " +
                       std::string(meant->Long) + "?",
                   false);
            return;
        }
        if (r.Namer && LooksLikeName(p)) {
            r.Line.Names.emplace_back(p);
            return;
        }
    }
    r.Dos.push_back(p);
}

void TakeParameter(CommandLineReading& r, std::string_view p) {
    if (r.OptionsEnded || p.size() < 2 || p[0] != '-') {
        TakeWord(r, p);
        return;
    }
    if (p == "--") {
        r.OptionsEnded = true;
        return;
    }
    const Spelled s = SpelledOption(p);
    if (!s.Row) {
        if (p[1] == '-')
            r.Fail("unknown option " + EchoText(s.Name));
        else
            r.Dos.push_back(p);  // a DOS-style parameter such as -m
        return;
    }
    std::string_view value;
    if (ReadOptionValue(r, s, value)) s.Row->Take(r, *s.Row, value);
}

// --- After the last parameter ----------------------------------------------------------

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

// The options that go together, and what the program is to do.
void Decide(CommandLineReading& r) {
    CommandLine& line = r.Line;
    line.DosText = JoinParameters(r.Dos);
    if (line.Partition != 0 && line.Image.empty()) r.Fail("--partition needs --image");
    const OptionName* verb = r.Verbs.empty() ? nullptr : r.Verbs.front();
    const OptionName* other = nullptr;
    for (const OptionName* v : r.Verbs)
        if (v != verb && !other) other = v;
    const CommandAction does = verb ? verb->Does : Screen;
    if (r.First != Screen)
        line.Action = r.First;
    else if (other)
        r.Fail(std::string(verb->Long) + " and " + std::string(other->Long) +
               " cannot be used together");
    else if (does == Get && line.Names.empty())
        r.Fail("--get needs a setting name");
    else if (line.Json && does != Show && does != Get)
        r.Fail("--json goes only with --show or --get");
    else if (line.DryRun && does != Set && does != Reset)
        r.Fail("--dry-run goes only with --set or --reset");
    else if (verb && !r.Dos.empty())
        r.Fail("unexpected parameter " + EchoText(r.Dos.front()) + " with " +
               std::string(verb->Long));
    if (line.Action == Screen) line.Action = !line.Error.empty() ? UsageError : does;
}

}  // namespace

const std::span<const OptionName> OptionTable = Options;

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
    CommandLineReading r(params);
    if (!params.empty() && params[0] == CompleteOption) {
        r.Line.Action = Complete;
        r.Line.Names.assign(params.begin() + 1, params.end());
        return r.Line;
    }
    for (; r.At < params.size(); ++r.At) TakeParameter(r, params[r.At]);
    Decide(r);
    return r.Line;
}
