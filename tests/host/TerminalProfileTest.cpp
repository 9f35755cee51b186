// The terminal profile: TERM classified once for the decoder, the frame encoder and
// the back-end's modes, and the environment's other variables beside it.
#include <gtest/gtest.h>

#include "host/TerminalProfile.h"

namespace {

std::string Name(const char* v) { return v == nullptr ? "(unset)" : '"' + std::string(v) + '"'; }

// What TERM alone decides, in a C locale: whose keys, how lines are drawn, colours or
// none, the Linux console (its cursor, its bold, no keyboard modes) and whether the
// screen can be shown at all.
struct TermCase {
    const char* Term;
    KeyDialect Dialect;
    LineDrawing Lines;
    bool Mono;
    bool Console;
    bool Shows;
};

using enum KeyDialect;
using enum LineDrawing;
// clang-format off
constexpr TermCase TermCases[] = {
    // TERM                       dialect       lines     mono   console shows
    {"xterm",                     Xterm,        DecG0,    false, false,  true },
    {"xterm-256color",            Xterm,        DecG0,    false, false,  true },
    {"xterm-kitty",               Xterm,        DecG0,    false, false,  true },
    {"vte-256color",              Xterm,        DecG0,    false, false,  true },
    {"foot",                      Xterm,        DecG0,    false, false,  true },
    {"rxvt",                      Rxvt,         DecG0,    false, false,  true },
    {"rxvt-unicode-256color",     Rxvt,         DecG0,    false, false,  true },
    {"st",                        St,           DecG0,    false, false,  true },
    {"st-256color",               St,           DecG0,    false, false,  true },
    {"stterm",                    Xterm,        DecG0,    false, false,  true },
    {"tmux-256color",             Xterm,        DecG0,    false, false,  true },
    {"screen",                    Xterm,        DecG0,    false, false,  true },
    {"screen.xterm-256color",     Xterm,        DecG0,    false, false,  true },
    {"screen.linux",              Xterm,        DecG0,    false, false,  true },
    {"linux",                     LinuxConsole, DecShift, false, true,   true },
    {"linux-16color",             LinuxConsole, DecShift, false, true,   true },
    {"linux-m",                   LinuxConsole, DecShift, true,  true,   true },
    {"xterm-mono",                Xterm,        DecG0,    true,  false,  true },
    {"vt100",                     Xterm,        DecG0,    true,  false,  true },
    {"vt100-nav",                 Xterm,        DecG0,    true,  false,  true },
    {"vt520",                     Xterm,        DecG0,    false, false,  true },
    {"vt52",                      Xterm,        Ascii,    true,  false,  true },
    // A family's name must stand alone or before - or .
    {"linuxx",                    Xterm,        Ascii,    false, false,  true },
    {"stx",                       Xterm,        Ascii,    false, false,  true },
    {"xtermish",                  Xterm,        Ascii,    false, false,  true },
    {"ansi",                      Xterm,        Ascii,    false, false,  true },
    {"some-new-terminal",         Xterm,        Ascii,    false, false,  true },
    {"dumb-emacs-ansi",           Xterm,        Ascii,    false, false,  true },
    // No cursor addressing, named whole: these cannot show the screen.
    {"dumb",                      Xterm,        Ascii,    true,  false,  false},
    {"unknown",                   Xterm,        Ascii,    true,  false,  false},
    {"emacs",                     Xterm,        Ascii,    true,  false,  false},
    {"network",                   Xterm,        Ascii,    true,  false,  false},
    {"lpr",                       Xterm,        Ascii,    true,  false,  false},
    {"glasstty",                  Xterm,        Ascii,    true,  false,  false},
    {"tty33",                     Xterm,        Ascii,    true,  false,  false},
    {"",                          Xterm,        Ascii,    true,  false,  false},
    {nullptr,                     Xterm,        Ascii,    true,  false,  false},
};
// clang-format on

TEST(TerminalProfile, TermDecidesTheDialectLinesColoursAndConsole) {
    for (const TermCase& c : TermCases) {
        SCOPED_TRACE("TERM=" + Name(c.Term));
        TerminalEnv env;
        env.Term = c.Term;
        env.Lang = "C";
        const TerminalProfile p = MakeTerminalProfile(env);
        EXPECT_EQ(int(p.Dialect), int(c.Dialect));
        EXPECT_EQ(int(p.Frame.Lines), int(c.Lines));
        EXPECT_EQ(int(p.Frame.Colours), int(c.Mono ? ColourMode::Mono : ColourMode::Ansi16));
        EXPECT_EQ(p.LinuxConsole, c.Console);
        EXPECT_EQ(p.Frame.LinuxCursor, c.Console);
        EXPECT_EQ(p.Frame.BrightIsBold, c.Console);  // the Linux console's bright is bold
        EXPECT_EQ(p.KeyboardModes, !c.Console);
        EXPECT_EQ(p.CanShowScreen, c.Shows);
        EXPECT_FALSE(p.Utf8);
        EXPECT_FALSE(p.Frame.Utf8);
        // In a UTF-8 locale the glyphs are UTF-8 whatever the line setting.
        env.Lang = "C.UTF-8";
        EXPECT_TRUE(MakeTerminalProfile(env).Utf8);
        EXPECT_TRUE(MakeTerminalProfile(env).Frame.Utf8);
    }
}

TEST(TerminalProfile, TermProgramNamesTheMacOsTerminalsKeys) {
    // Both set TERM to xterm-256color; tmux sets TERM_PROGRAM to itself in its panes.
    const struct {
        const char* Term;
        const char* Program;
        KeyDialect Dialect;
    } cases[] = {
        {"xterm-256color", "Apple_Terminal", AppleTerminal},
        {"xterm-256color", "iTerm.app", ITerm2},
        {"screen.xterm-256color", "iTerm.app", ITerm2},  // screen passes the keys on
        {"tmux-256color", "tmux", Xterm},
        {"xterm-256color", "vscode", Xterm},
        {"xterm-256color", "", Xterm},
        {"xterm-256color", nullptr, Xterm},
        {"rxvt-unicode", "Apple_Terminal", Rxvt},  // a TERM of its own decides
        {"linux", "iTerm.app", LinuxConsole},
    };
    for (const auto& c : cases) {
        TerminalEnv env;
        env.Term = c.Term;
        env.TermProgram = c.Program;
        EXPECT_EQ(int(MakeTerminalProfile(env).Dialect), int(c.Dialect))
            << "TERM=" << c.Term << " TERM_PROGRAM=" << Name(c.Program);
    }
}

TEST(TerminalProfile, TheEnvironmentChoosesColoursGlyphsAndLines) {
    struct Case {
        TerminalEnv Env;
        ColourMode Colours;
        bool Utf8;
        LineDrawing Lines;
    };
    using enum ColourMode;
    const Case cases[] = {
        {{"xterm-256color", "truecolor", nullptr, nullptr, nullptr, "en_US.UTF-8"},
         TrueColour,
         true,
         DecG0},
        {{"xterm-256color", "24bit", nullptr, nullptr, nullptr, "C.utf8"}, TrueColour, true, DecG0},
        {{"xterm-256color", nullptr, nullptr, nullptr, nullptr, "en_US.UTF-8"},
         Ansi16,
         true,
         DecG0},
        {{"screen", "yes", nullptr, nullptr, nullptr, nullptr}, Ansi16, false, DecG0},
        // NO_COLOR wins over everything, but only when it has a value.
        {{"xterm-256color", "truecolor", "1", nullptr, nullptr, nullptr}, Mono, false, DecG0},
        {{"xterm-256color", nullptr, "", nullptr, nullptr, nullptr}, Ansi16, false, DecG0},
        {{"linux", nullptr, nullptr, nullptr, nullptr, "C.UTF-8"}, Ansi16, true, DecShift},
        // LC_ALL, then LC_CTYPE, then LANG; an empty one counts as unset.
        {{"xterm", nullptr, nullptr, "C", "C.UTF-8", "en_US.UTF-8"}, Ansi16, false, DecG0},
        {{"xterm", nullptr, nullptr, "", "de_DE.utf8", "C"}, Ansi16, true, DecG0},
        {{"xterm", nullptr, nullptr, nullptr, nullptr, "de_DE.ISO-8859-1"}, Ansi16, false, DecG0},
        // ZOLCFG_ASCII turns the line graphics off, but only when it has a value.
        {{"xterm-256color", nullptr, nullptr, nullptr, nullptr, "C", "1"}, Ansi16, false, Ascii},
        {{"linux", nullptr, nullptr, nullptr, nullptr, "C", "yes"}, Ansi16, false, Ascii},
        {{"xterm-256color", nullptr, nullptr, nullptr, nullptr, "C", ""}, Ansi16, false, DecG0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("TERM=" + Name(c.Env.Term) + " COLORTERM=" + Name(c.Env.ColorTerm) +
                     " NO_COLOR=" + Name(c.Env.NoColor) + " LC_ALL=" + Name(c.Env.LcAll) +
                     " LC_CTYPE=" + Name(c.Env.LcCtype) + " LANG=" + Name(c.Env.Lang) +
                     " ZOLCFG_ASCII=" + Name(c.Env.ForceAscii));
        const TerminalProfile p = MakeTerminalProfile(c.Env);
        EXPECT_EQ(int(p.Frame.Colours), int(c.Colours));
        EXPECT_EQ(p.Utf8, c.Utf8);
        EXPECT_EQ(p.Frame.Utf8, c.Utf8);
        EXPECT_EQ(int(p.Frame.Lines), int(c.Lines));
    }
}

TEST(TerminalProfile, TheMouseAndTheEscWaitFollowTheirVariables) {
    // Right inside GNU screen (STY) no mouse mode, as screen then holds a lone Esc back;
    // with TMUX as well, one multiplexer runs inside the other and only the innermost's
    // answer tells which: until it comes, no mouse mode either.
    const struct {
        const char* Term;
        const char* NoMouse;
        const char* Sty;
        const char* Tmux;
        bool Mouse;
    } mice[] = {
        {"xterm", nullptr, nullptr, nullptr, true},
        {"xterm", "", nullptr, nullptr, true},
        {"xterm", "1", nullptr, nullptr, false},
        {"xterm", "no", nullptr, nullptr, false},
        {"screen", nullptr, "1234.pts-0.host", nullptr, false},
        {"screen.xterm-256color", nullptr, "1234.pts-0.host", "", false},
        {"tmux-256color", nullptr, "1234.pts-0.host", "/tmp/tmux-0/default,99,0", false},
        {"screen", nullptr, "", nullptr, true},
        {"tmux", nullptr, nullptr, "/tmp/tmux-0/default,99,0", true},
        {"tmux", "1", nullptr, "/tmp/tmux-0/default,99,0", false},
    };
    for (const auto& c : mice) {
        TerminalEnv env;
        env.Term = c.Term;
        env.NoMouse = c.NoMouse;
        env.Sty = c.Sty;
        env.Tmux = c.Tmux;
        EXPECT_EQ(MakeTerminalProfile(env).Mouse, c.Mouse)
            << "TERM=" << c.Term << " ZOLCFG_NO_MOUSE=" << Name(c.NoMouse) << " STY=" << Name(c.Sty)
            << " TMUX=" << Name(c.Tmux);
    }
    // The innermost multiplexer's own answer, with what the environment says.
    const struct {
        const char* Sty;
        const char* Tmux;
        const char* NoMouse;
        int Answer;  // the first field of the secondary device attributes
        bool Mouse;
    } answers[] = {
        {"1.pts-0.h", "/tmp/tmux-0/default,9,0", nullptr, 83, false},  // screen inside tmux
        {"1.pts-0.h", "/tmp/tmux-0/default,9,0", nullptr, 84, true},   // tmux inside screen
        {nullptr, "/tmp/tmux-0/default,9,0", nullptr, 83, false},      // screen over ssh in tmux
        {nullptr, nullptr, nullptr, 83, false},                        // screen over ssh
        {"1.pts-0.h", nullptr, nullptr, 84, true},                     // tmux over ssh in screen
        {"1.pts-0.h", nullptr, nullptr, 41, true},                     // a terminal's own answer
        {"1.pts-0.h", "/tmp/tmux-0/default,9,0", "1", 84, false},      // ZOLCFG_NO_MOUSE
    };
    for (const auto& c : answers) {
        TerminalEnv env;
        env.Term = "screen";
        env.Sty = c.Sty;
        env.Tmux = c.Tmux;
        env.NoMouse = c.NoMouse;
        EXPECT_EQ(MouseFor(MakeTerminalProfile(env), MultiplexerOfAnswer(c.Answer)), c.Mouse)
            << "STY=" << Name(c.Sty) << " TMUX=" << Name(c.Tmux)
            << " ZOLCFG_NO_MOUSE=" << Name(c.NoMouse) << ", answer " << c.Answer;
    }
    // A whole number of milliseconds up to the longest wait; anything else is the default.
    const struct {
        const char* EscDelay;
        int Ms;
    } waits[] = {
        {nullptr, DefaultEscDelayMs},
        {"", DefaultEscDelayMs},
        {"0", 0},
        {"25", 25},
        {"2000", MaxEscDelayMs},
        {"02000", MaxEscDelayMs},
        {"2001", DefaultEscDelayMs},
        {"123456", DefaultEscDelayMs},
        {"-5", DefaultEscDelayMs},
        {"10ms", DefaultEscDelayMs},
    };
    for (const auto& c : waits) {
        TerminalEnv env;
        env.Term = "xterm";
        env.EscDelay = c.EscDelay;
        EXPECT_EQ(MakeTerminalProfile(env).EscDelayMs, c.Ms) << "ESCDELAY=" << Name(c.EscDelay);
    }
}

}  // namespace
