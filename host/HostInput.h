// Terminal input to BIOS keystrokes: a pure decoder over bytes and time, used only by
// the terminal back-end. Keys are the PC keyboard's (base/BiosKeys.h), and their
// words the BIOS key-word table's (INT 16h function 0).
#pragma once
#include <cstdint>

#include "base/BiosKeys.h"
#include "base/KeyStroke.h"
#include "base/MouseEvent.h"

// Terminal modifier bits as the xterm and kitty parameter carries them (value - 1).
constexpr std::uint8_t ModShift = 1;
constexpr std::uint8_t ModAlt = 2;
constexpr std::uint8_t ModCtrl = 4;

// Whose key sequences the terminal speaks, where terminals disagree about the same
// bytes (the terminal profile, host/TerminalProfile.h, says from TERM and TERM_PROGRAM).
enum class KeyDialect : std::uint8_t {
    Xterm,          // xterm and the terminals that follow it (VTE, Konsole, kitty, ...)
    Rxvt,           // rxvt and rxvt-unicode: Shift+F3-F10 as 25~-34~, rxvt arrows
    LinuxConsole,   // TERM=linux: the kbd keymaps' Shift+F1-F8 as 25~-34~
    St,             // st: editing keys as editing commands (CSI P for Delete)
    AppleTerminal,  // macOS Terminal: Shift+F5-F12 as 25~-34~, Ctrl+Left/Right as CSI 5 D/C
    ITerm2,         // iTerm2: Option, where it is Meta, as modifier bit 8 (CSI 1;9 D)
};

// The Linux console's shift state (TIOCLINUX subcode 6, KG_* bits of the kernel).
constexpr std::uint8_t ConsoleShift = 0x01;
constexpr std::uint8_t ConsoleAltGr = 0x02;
constexpr std::uint8_t ConsoleCtrl = 0x04;
constexpr std::uint8_t ConsoleAlt = 0x08;

// One string of the Linux console's keymap: the key that sends it and the console
// shift state (the keymap table, ConsoleShift ... ConsoleAlt) under which it does.
// The same string may come from two keys: with the kernel's built-in keymap, F11
// and Shift+F1 both send ESC [ 2 3 ~, and only the shift state tells them apart.
constexpr int ConsoleStringMax = 15;
struct ConsoleKeyString {
    std::uint8_t Bytes[ConsoleStringMax];
    std::uint8_t Length;
    PcKey Key;
    std::uint8_t Table;
};

struct DecodeOptions {
    bool Utf8 = true;                      // the locale's input is UTF-8
    std::uint8_t EraseChar = 0x7F;         // termios VERASE: which of 0x7F/0x08 is Backspace
    std::uint8_t LockBits = ShiftNumLock;  // Num/Caps/Scroll lock bits of the shift byte
    KeyDialect Dialect = KeyDialect::Xterm;
    // A bare LF (0x0A) is the Enter key: tmux and Alacritty send it for the keypad's
    // Enter. Off, it is Ctrl+J, as the byte says; a Ctrl+J that the terminal reports as
    // such (modifyOtherKeys, kitty) stays Ctrl+J either way.
    bool LineFeedIsEnter = false;
    // Linux console only. Its keymap's strings, when the console could be asked (they
    // take precedence over the dialect's numbering), and its shift state at the time
    // the bytes were read, or -1 when it is not known. The console's bytes carry no
    // modifiers; with the shift state, letters, Tab, Enter, Backspace, the function
    // keys and the cursor and editing keys get theirs.
    const ConsoleKeyString* ConsoleKeys = nullptr;
    int ConsoleKeyCount = 0;
    int ConsoleShiftState = -1;
};

// The modifier keys one by one, as kitty's report of all keys names them (flag 8): each
// a bit of the set of modifier keys held.
constexpr std::uint8_t HeldLeftShift = 0x01;
constexpr std::uint8_t HeldRightShift = 0x02;
constexpr std::uint8_t HeldLeftCtrl = 0x04;
constexpr std::uint8_t HeldRightCtrl = 0x08;
constexpr std::uint8_t HeldLeftAlt = 0x10;
constexpr std::uint8_t HeldRightAlt = 0x20;

struct InputEvent {
    enum Kind : std::uint8_t {
        Nothing,         // bytes consumed, nothing to report (dropped key, stray reply)
        Key,             // Stroke holds a keystroke for the type-ahead queue
        KittyFlags,      // reply to the kitty keyboard query: Value holds the flags
        DeviceAttrs,     // primary device attributes reply (ends a probe)
        SecondaryAttrs,  // secondary device attributes reply: Value holds its first field
        Mouse,           // Report holds a mouse report, in the terminal's cells
        ModifierDown,    // a modifier key went down (or repeats): Value holds its HeldKey bit
        ModifierUp,      // a modifier key went up: Value holds its HeldKey bit
    } What = Nothing;
    KeyStroke Stroke{};
    MouseEvent Report{};
    int Value = 0;
};

// Where the bytes before stopped when a mouse report may go on in the next ones: a
// report that the Esc wait cut (what is left of it is dropped when it comes, even
// after another wait), or an ESC or ESC [ that the wait ended, with which a report may
// have begun. A report's rest is told apart from keys by its form: after ESC [ < only
// digits and ';' up to the final M or m, after ESC [ M exactly the rest of its three
// bytes. Any other byte ends the tail and is read as what it is.
struct MouseTail {
    enum Kind : std::uint8_t {
        None,
        AfterEsc,  // a lone ESC, given as the Esc key: '[' may follow
        AfterCsi,  // ESC [ alone: '<' or (but not in st) 'M' may follow
        Sgr,       // inside ESC [ < ...
        X10,       // inside ESC [ M
    } What = None;
    // Sgr: how many more bytes the report may have; X10: how many are still to come.
    std::uint8_t Left = 0;
};

// Decodes one event from the front of bytes[0..count). Returns the bytes consumed
// (at least 1), or 0 when the bytes so far begin a longer sequence and more may
// come. With timedOut (the Esc wait passed with no further byte) it never returns 0
// when count > 0: a lone ESC is the Esc key, an unfinished sequence is consumed.
// tail is what the calls before left of a cut mouse report, and is updated for the
// next call; a mouse report cut or malformed gives nothing, nor do the rest of its
// bytes. The caller keeps one tail for the whole input.
int DecodeInput(const std::uint8_t* bytes, int count, bool timedOut, const DecodeOptions& options,
                MouseTail& tail, InputEvent& out);
// The same for bytes that follow nothing cut (a tail of None).
int DecodeInput(const std::uint8_t* bytes, int count, bool timedOut, const DecodeOptions& options,
                InputEvent& out);

// The keystroke that key with terminal modifiers mods gives under the BIOS
// rules (precedence Alt, Ctrl, Shift; function 0 drops what it does not deliver:
// returns false then). Num Lock in options.LockBits swaps the keypad's digit and
// cursor words; Caps Lock is not applied, since a letter's case is what the terminal
// typed and arrives in mods as Shift.
bool TranslateKey(PcKey key, std::uint8_t mods, const DecodeOptions& options, KeyStroke& out);

// The shift byte of a keystroke with the sides of Shift as the modifier keys held say
// (bit 0 right Shift, bit 1 left Shift, as the BIOS keeps them). Whether Shift, Ctrl and
// Alt are held at all is what the key's own report said: a terminal reports a key's
// modifiers exactly, while a modifier key's press may come before the report of keys
// was asked for, or not at all. A Shift the held keys do not explain stays left Shift.
std::uint8_t ShiftWithHeldKeys(std::uint8_t shift, std::uint8_t held);

// The one decode loop: decodes bytes[0..len) of a buffer of capacity bytes event by
// event and hands each to act(event, offset it began at); returns how many bytes it
// used. An unfinished sequence at the end stays for more bytes, unless timedOut (the Esc
// wait has passed) or it fills the buffer by itself and so cannot wait for more.
// Async-signal-safe when act is, as the decoder is pure.
template <typename Act>
int DecodeBytes(const std::uint8_t* bytes, int len, int capacity, bool timedOut,
                const DecodeOptions& options, MouseTail& tail, Act act) {
    int at = 0;
    while (at < len) {
        InputEvent ev;
        int n = DecodeInput(bytes + at, len - at, false, options, tail, ev);
        if (n == 0 && (timedOut || (at == 0 && len >= capacity)))
            n = DecodeInput(bytes + at, len - at, true, options, tail, ev);
        if (n == 0) break;
        if (n < 0 || n > len - at) n = len - at;
        act(ev, at);
        at += n;
    }
    return at;
}

// How long after the last byte the rest of a mouse report that the Esc wait cut is
// still looked for: a second is far more than a link delays a report's rest, and after
// it the first bytes typed are keys again whatever they are.
constexpr int CutReportWaitMs = 1000;
// Whether bytes that come at nowMs, after the last ones at lastByteMs, are too late to
// be the rest of a cut report (the caller then clears its MouseTail).
bool CutReportOver(std::uint64_t lastByteMs, std::uint64_t nowMs);
// What is left at nowMs of the Esc wait of escDelayMs after the last byte at lastByteMs:
// 0 when it has passed.
int EscWaitLeft(std::uint64_t lastByteMs, std::uint64_t nowMs, int escDelayMs);
