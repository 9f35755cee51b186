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
    const char* ForceAscii = nullptr;  // ZOLCFG_ASCII: set and not empty, no line graphics
    const char* NoMouse = nullptr;     // ZOLCFG_NO_MOUSE: set and not empty, no mouse reports
    const char* EscDelay = nullptr;    // ESCDELAY: the Esc wait in milliseconds
    const char* Sty = nullptr;         // STY: set by GNU screen in its windows
    const char* Tmux = nullptr;        // TMUX: set by tmux in its panes
    const char* Cursor = nullptr;      // ZOLCFG_CURSOR: "show" shows the resting cursor
};

// The variables of this process's environment.
TerminalEnv TerminalEnvNow();

// The Esc wait without ESCDELAY, and the longest one ESCDELAY may set.
constexpr int DefaultEscDelayMs = 50;
constexpr int MaxEscDelayMs = 2000;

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
    // Mouse reports are asked for (unless HostUseMouse says otherwise): not with
    // ZOLCFG_NO_MOUSE, nor right inside GNU screen (STY set, and no tmux inside it:
    // TMUX), which holds a lone Esc back until the next key while a mouse mode is on.
    bool Mouse = true;
    int EscDelayMs = DefaultEscDelayMs;
};

TerminalProfile MakeTerminalProfile(const TerminalEnv& env);
