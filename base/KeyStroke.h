// A keystroke as the BIOS keyboard service (INT 16h function 0) delivers it, with
// the shift-state byte that goes with it. The host decodes terminal input into
// these; the kit's type-ahead queue (kit/Keyboard.h) holds them.
#pragma once
#include <cstdint>

// High byte the scan code (or extended key code), low byte the character (0 for
// extended keys), as INT 16h function 0 delivers it.
using KeyWord = std::uint16_t;

// The bits of the shift-state byte (0040:0017).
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
