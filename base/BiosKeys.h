// The PC keyboard as the BIOS keyboard service sees it: its keys, and the key word
// INT 16h function 0 delivers for each with the shift keys held. The terminal's
// decoder (host/HostInput.h) names keys by these; the kit lists what can be
// delivered (kit/Keys.h).
#pragma once
#include <cstdint>

#include "base/KeyStroke.h"

// The keys of the PC keyboard, one per row of the BIOS key-word table, in scan-code order.
// The separate (gray) cursor keys are keys of their own, apart from the keypad keys.
// clang-format off
enum class PcKey : std::uint8_t {
    None,
    Esc, D1, D2, D3, D4, D5, D6, D7, D8, D9, D0, Minus, Equals, Backspace, Tab,
    Q, W, E, R, T, Y, U, I, O, P, LeftBracket, RightBracket, Enter,
    A, S, D, F, G, H, J, K, L, Semicolon, Quote, Backquote, Backslash,
    Z, X, C, V, B, N, M, Comma, Period, Slash, KpStar, Space,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10,
    KpHome, KpUp, KpPgUp, KpMinus, KpLeft, Kp5, KpRight, KpPlus, KpEnd, KpDown, KpPgDn,
    KpIns, KpDel, Key102, F11, F12,
    Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del,
    KpSlash, KpEnter, PrintScreen, Pause,
    Count
};
// clang-format on

// The key word function 0 delivers for key under the shift-state byte shift: its
// Shift (either), Ctrl and Alt bits with the precedence Alt, Ctrl, Shift; Num Lock
// swaps the keypad's digit and cursor words, Caps Lock the letters' cases. False when
// function 0 delivers nothing for it.
bool BiosKeyWord(PcKey key, std::uint8_t shift, KeyWord& word);

// A key of the letters A to Z.
bool IsLetterKey(PcKey key);

// The key that types a printable character (32-126) on the US layout, and whether
// Shift is held for it.
struct TypedKey {
    PcKey Key;
    bool Shifted;
};
TypedKey KeyTypingChar(std::uint8_t c);
