// TERM classified by one table of terminal families, the environment's other
// variables read beside it.
#include "host/TerminalProfile.h"

#include <cstdlib>
#include <cstring>

#include "base/Locale.h"

namespace {

// What is known of each family of TERM names. Lines: draws DEC special graphics
// whatever the locale. Mono: shows no colours.
struct TermFamily {
    const char* Name;
    KeyDialect Dialect;
    bool Lines;
    bool Mono;
};
// clang-format off
constexpr TermFamily TermFamilies[] = {
    // name         dialect                    lines  mono
    {"xterm",       KeyDialect::Xterm,         true,  false},
    {"vte",         KeyDialect::Xterm,         true,  false},
    {"gnome",       KeyDialect::Xterm,         true,  false},
    {"konsole",     KeyDialect::Xterm,         true,  false},
    {"kitty",       KeyDialect::Xterm,         true,  false},
    {"rxvt",        KeyDialect::Rxvt,          true,  false},
    {"st",          KeyDialect::St,            true,  false},
    {"stterm",      KeyDialect::Xterm,         true,  false},
    {"tmux",        KeyDialect::Xterm,         true,  false},
    {"screen",      KeyDialect::Xterm,         true,  false},
    {"linux",       KeyDialect::LinuxConsole,  true,  false},
    {"alacritty",   KeyDialect::Xterm,         true,  false},
    {"foot",        KeyDialect::Xterm,         true,  false},
    {"wezterm",     KeyDialect::Xterm,         true,  false},
    {"putty",       KeyDialect::Xterm,         true,  false},
    {"mlterm",      KeyDialect::Xterm,         true,  false},
    {"vt52",        KeyDialect::Xterm,         false, true },
    {"vt100",       KeyDialect::Xterm,         true,  true },
    {"vt102",       KeyDialect::Xterm,         true,  true },
    {"vt220",       KeyDialect::Xterm,         true,  true },
    {"vt320",       KeyDialect::Xterm,         true,  true },
    {"vt420",       KeyDialect::Xterm,         true,  true },
    {"vt520",       KeyDialect::Xterm,         true,  false},
};
// clang-format on

// TERM_PROGRAM values of terminals whose keys are their own though their TERM names an
// xterm (xterm-256color, as both macOS terminals set it).
struct TermProgramRow {
    const char* Name;
    KeyDialect Dialect;
};
constexpr TermProgramRow TermPrograms[] = {
    {"Apple_Terminal", KeyDialect::AppleTerminal},
    {"iTerm.app", KeyDialect::ITerm2},
};

// TERM values of terminals without cursor addressing, which cannot show a screen:
// whole names, as "dumb-emacs-ansi" is another terminal than "dumb".
constexpr const char* UnaddressableTerms[] = {"dumb",     "unknown", "emacs", "network", "lpr",
                                              "glasstty", "tty33",   "tty37", "tty43"};

bool IsSet(const char* v) { return v != nullptr && *v != '\0'; }

bool HasSuffix(const char* s, const char* suffix) {
    const std::size_t n = std::strlen(s), m = std::strlen(suffix);
    return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

// term is family itself or one of its variants.
bool IsFamily(const char* term, const char* family) {
    const std::size_t n = std::strlen(family);
    return std::strncmp(term, family, n) == 0 &&
           (term[n] == '\0' || term[n] == '-' || term[n] == '.');
}

// The dialect TERM_PROGRAM names for a terminal whose TERM says xterm, or dialect.
KeyDialect ProgramDialect(const char* program, KeyDialect dialect) {
    if (dialect != KeyDialect::Xterm || !IsSet(program)) return dialect;
    for (const TermProgramRow& r : TermPrograms)
        if (std::strcmp(program, r.Name) == 0) return r.Dialect;
    return dialect;
}

const TermFamily* FamilyOf(const char* term) {
    for (const TermFamily& f : TermFamilies)
        if (IsFamily(term, f.Name)) return &f;
    return nullptr;
}

bool CanShowScreen(const char* term) {
    if (!IsSet(term)) return false;
    for (const char* t : UnaddressableTerms)
        if (std::strcmp(term, t) == 0) return false;
    return true;
}

// ESCDELAY as ncurses reads it: a number of milliseconds, else the default.
int EscDelayOf(const char* v) {
    if (!IsSet(v) || std::strlen(v) > 5) return DefaultEscDelayMs;
    for (const char* p = v; *p; ++p)
        if (*p < '0' || *p > '9') return DefaultEscDelayMs;
    const int ms = std::atoi(v);
    return ms <= MaxEscDelayMs ? ms : DefaultEscDelayMs;
}

}  // namespace

TerminalEnv TerminalEnvNow() {
    TerminalEnv env;
    env.Term = std::getenv("TERM");
    env.ColorTerm = std::getenv("COLORTERM");
    env.NoColor = std::getenv("NO_COLOR");
    env.LcAll = std::getenv("LC_ALL");
    env.LcCtype = std::getenv("LC_CTYPE");
    env.Lang = std::getenv("LANG");
    env.ForceAscii = std::getenv("ZOLCFG_ASCII");
    env.NoMouse = std::getenv("ZOLCFG_NO_MOUSE");
    env.EscDelay = std::getenv("ESCDELAY");
    env.Sty = std::getenv("STY");
    env.Tmux = std::getenv("TMUX");
    env.Cursor = std::getenv("ZOLCFG_CURSOR");
    env.TermProgram = std::getenv("TERM_PROGRAM");
    return env;
}

TerminalProfile MakeTerminalProfile(const TerminalEnv& env) {
    TerminalProfile p;
    const char* term = IsSet(env.Term) ? env.Term : "";
    const TermFamily* family = FamilyOf(term);
    p.CanShowScreen = CanShowScreen(env.Term);
    p.Utf8 = LocaleIsUtf8(env.LcAll, env.LcCtype, env.Lang);
    p.Dialect =
        ProgramDialect(env.TermProgram, family != nullptr ? family->Dialect : KeyDialect::Xterm);
    p.LinuxConsole = p.Dialect == KeyDialect::LinuxConsole;
    p.KeyboardModes = !p.LinuxConsole;
    p.Innermost = IsSet(env.Sty)    ? (IsSet(env.Tmux) ? Multiplexer::Either : Multiplexer::Screen)
                  : IsSet(env.Tmux) ? Multiplexer::Tmux
                                    : Multiplexer::None;
    p.MouseAllowed = !IsSet(env.NoMouse);
    p.Mouse = MouseFor(p, p.Innermost);
    p.EscDelayMs = EscDelayOf(env.EscDelay);

    FrameOptions& o = p.Frame;
    o.Utf8 = p.Utf8;
    o.LinuxCursor = p.LinuxConsole;
    o.BrightIsBold = p.LinuxConsole;
    o.ShowRestingCursor = env.Cursor != nullptr && std::strcmp(env.Cursor, "show") == 0;
    if (family != nullptr && family->Lines && !IsSet(env.ForceAscii))
        o.Lines = p.LinuxConsole ? LineDrawing::DecShift : LineDrawing::DecG0;
    // A terminal that cannot show the screen is taken to show no colours either.
    const bool mono = !p.CanShowScreen || IsSet(env.NoColor) ||
                      (family != nullptr && family->Mono) || HasSuffix(term, "-mono") ||
                      HasSuffix(term, "-m");
    const bool truecolour = IsSet(env.ColorTerm) && (std::strcmp(env.ColorTerm, "truecolor") == 0 ||
                                                     std::strcmp(env.ColorTerm, "24bit") == 0);
    o.Colours = mono ? ColourMode::Mono : truecolour ? ColourMode::TrueColour : ColourMode::Ansi16;
    return p;
}

Multiplexer MultiplexerOfAnswer(int firstField) {
    return firstField == 83   ? Multiplexer::Screen
           : firstField == 84 ? Multiplexer::Tmux
                              : Multiplexer::None;
}

bool MouseFor(const TerminalProfile& profile, Multiplexer innermost) {
    return profile.MouseAllowed && innermost != Multiplexer::Screen &&
           innermost != Multiplexer::Either;
}
