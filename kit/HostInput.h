// Terminal input to BIOS keystrokes: a pure decoder over bytes and time, used only by
// the terminal back-end. Tables mirror the BIOS key-word table (INT 16h function 0).
#pragma once
#include <cstdint>

#include "kit/Keyboard.h"

// Terminal modifier bits as the xterm and kitty parameter carries them (value - 1).
constexpr std::uint8_t ModShift = 1;
constexpr std::uint8_t ModAlt = 2;
constexpr std::uint8_t ModCtrl = 4;

struct DecodeOptions {
    bool Utf8 = true;                  // the locale's input is UTF-8
    std::uint8_t EraseChar = 0x7F;     // termios VERASE: which of 0x7F/0x08 is Backspace
    std::uint8_t LockBits = ShiftNumLock;  // Num/Caps/Scroll lock bits of the shift byte
};

struct InputEvent {
    enum Kind : std::uint8_t {
        Nothing,      // bytes consumed, nothing to report (dropped key, stray reply)
        Key,          // Stroke holds a keystroke for the type-ahead queue
        KittyFlags,   // reply to the kitty keyboard query: Value holds the flags
        DeviceAttrs,  // primary device attributes reply (ends a probe)
    } What = Nothing;
    KeyStroke Stroke{};
    int Value = 0;
    // For keys whose bytes carry no modifiers (the Linux console): the key and the
    // modifiers the bytes said, so the back-end can translate again with the
    // console's own shift state. KeyId is 0 for keys that cannot be retranslated.
    int KeyId = 0;
    std::uint8_t Mods = 0;
};

// Decodes one event from the front of bytes[0..count). Returns the bytes consumed
// (at least 1), or 0 when the bytes so far begin a longer sequence and more may
// come. With timedOut (the Esc wait passed with no further byte) it never returns 0
// when count > 0: a lone ESC is the Esc key, an unfinished sequence is consumed.
int DecodeInput(const std::uint8_t* bytes, int count, bool timedOut, const DecodeOptions& options,
                InputEvent& out);

// The keystroke that key KeyId with terminal modifiers mods gives under the BIOS
// rules (precedence Alt, Ctrl, Shift; function 0 drops what it does not deliver:
// returns false then).
bool TranslateKey(int keyId, std::uint8_t mods, const DecodeOptions& options, KeyStroke& out);
