// A BIOS-like keyboard service: a type-ahead queue of key words and the shift-state
// byte. The host back-end (or a test) puts keystrokes in; WaitKey takes them out.
#pragma once
#include <cstdint>

// High byte the scan code (or extended key code), low byte the character (0 for
// extended keys), as INT 16h function 0 delivers it.
using KeyWord = std::uint16_t;

constexpr std::uint8_t ShiftRight = 0x01;
constexpr std::uint8_t ShiftLeft = 0x02;
constexpr std::uint8_t ShiftCtrl = 0x04;
constexpr std::uint8_t ShiftAlt = 0x08;
constexpr std::uint8_t ShiftScrollLock = 0x10;
constexpr std::uint8_t ShiftNumLock = 0x20;
constexpr std::uint8_t ShiftCapsLock = 0x40;
constexpr std::uint8_t ShiftInsert = 0x80;

// One keystroke with the shift-state byte that goes with it.
struct KeyStroke {
    KeyWord Key;
    std::uint8_t Shift;
    bool operator==(const KeyStroke&) const = default;
};

constexpr KeyWord MakeKeyWord(std::uint8_t scan, std::uint8_t ch) {
    return static_cast<KeyWord>(scan << 8 | ch);
}
constexpr std::uint8_t ScanOf(KeyWord key) { return static_cast<std::uint8_t>(key >> 8); }
constexpr std::uint8_t CharOf(KeyWord key) { return static_cast<std::uint8_t>(key & 0xFF); }

// The shift-state byte (0040:0017): set to a keystroke's shift byte when WaitKey
// takes that keystroke from the queue.
extern std::uint8_t ShiftState;

// How many keystrokes the type-ahead queue holds; further ones are dropped, as a
// full BIOS buffer drops them.
constexpr int TypeAheadSize = 256;

void ResetKeyboard();
bool PushKey(KeyStroke stroke);  // false when the queue is full
bool KeyReady();
int QueuedKeys();

// Waits for a keystroke (blocking in the host) and returns its key word.
KeyWord WaitKey();
