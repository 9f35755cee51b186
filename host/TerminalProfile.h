// The terminal as TERM and the environment describe it, made once at start: what the
// input decoder, the frame encoder and the back-end's modes need to know of it. The
// one place TERM is classified, by one rule: a family's name stands alone or before
// "-" or "." ("xterm", "xterm-256color", "screen.xterm-256color"), and a variant named
// "-m" or "-mono" shows no colours.
#pragma once

#include "host/HostInput.h"
#include "host/HostOutput.h"

// What the environment says about the terminal. Null pointers stand for unset
// variables.
struct TerminalEnv {
    const char* Term = nullptr;       // TERM
    const char* ColorTerm = nullptr;  // COLORTERM
    const char* NoColor = nullptr;    // NO_COLOR
    const char* LcAll = nullptr;      // LC_ALL, LC_CTYPE, LANG: the first one set decides
    const char* LcCtype = nullptr;
    const char* Lang = nullptr;
    const char* ForceAscii = nullptr;   // ZOLCFG_ASCII: set and not empty, no line graphics
    const char* NoMouse = nullptr;      // ZOLCFG_NO_MOUSE: set and not empty, no mouse reports
    const char* EscDelay = nullptr;     // ESCDELAY: the Esc wait in milliseconds
    const char* Sty = nullptr;          // STY: set by GNU screen in its windows
    const char* Tmux = nullptr;         // TMUX: set by tmux in its panes
    const char* Cursor = nullptr;       // ZOLCFG_CURSOR: "show" shows the resting cursor
    const char* TermProgram = nullptr;  // TERM_PROGRAM: set by macOS terminals, tmux
};

// The variables of this process's environment.
TerminalEnv TerminalEnvNow();

// The Esc wait without ESCDELAY, and the longest one ESCDELAY may set.
constexpr int DefaultEscDelayMs = 50;
constexpr int MaxEscDelayMs = 2000;

// The terminal multiplexer that zolcfg talks to directly, where one stands between it
// and the terminal.
enum class Multiplexer : std::uint8_t {
    None,    // none, or none that says so
    Screen,  // GNU screen
    Tmux,
    // STY and TMUX are both set: one runs inside the other (each passes its variable on
    // to what it runs), and only the innermost's own answer tells which.
    Either,
};

struct TerminalProfile {
    // TERM names a terminal that can show the screen: one with cursor addressing.
    // Unset or empty is not, nor are the few names (whole names) of terminals known to
    // have none (dumb and its like); every other name is taken at its word.
    bool CanShowScreen = false;
    bool Utf8 = false;                       // the locale's input and glyphs are UTF-8
    KeyDialect Dialect = KeyDialect::Xterm;  // whose key sequences it sends
    FrameOptions Frame;                      // colours, glyphs, lines and cursor style
    // TERM names the Linux console: its keymap and shift state are asked for (where the
    // terminal is a console that answers), and the keyboard modes are left alone.
    bool LinuxConsole = false;
    bool KeyboardModes = true;  // modifyOtherKeys, metaSendsEscape, the kitty probe
    // The multiplexer as STY and TMUX say, until the innermost one answers for itself.
    Multiplexer Innermost = Multiplexer::None;
    bool MouseAllowed = true;  // no ZOLCFG_NO_MOUSE
    // Mouse reports are asked for from the start (unless HostUseMouse says otherwise):
    // MouseFor the multiplexer the environment names.
    bool Mouse = true;
    int EscDelayMs = DefaultEscDelayMs;
};

TerminalProfile MakeTerminalProfile(const TerminalEnv& env);

// The multiplexer that answered the secondary device attributes query (CSI > c) with
// this first field: GNU screen answers 83, tmux 84; any other answer is no multiplexer's.
Multiplexer MultiplexerOfAnswer(int firstField);

// Whether mouse reports are asked for where innermost is the multiplexer zolcfg talks
// to (where the choice is left to the profile): not with ZOLCFG_NO_MOUSE, nor right
// inside GNU screen, which holds a lone Esc back until the next key while a mouse mode
// is on, nor while it is not known whether screen is the innermost.
bool MouseFor(const TerminalProfile& profile, Multiplexer innermost);
