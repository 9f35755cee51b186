// Named BIOS key words (INT 16h function 0) that the kit and the program act on.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/KeyLayout.h"
#include "kit/Keyboard.h"

constexpr KeyWord KeyEsc = 0x011B;
constexpr KeyWord KeyEnter = 0x1C0D;
constexpr KeyWord KeyCtrlEnter = 0x1C0A;
constexpr KeyWord KeyBackspace = 0x0E08;
constexpr KeyWord KeyCtrlBackspace = 0x0E7F;
constexpr KeyWord KeyTab = 0x0F09;
constexpr KeyWord KeyShiftTab = 0x0F00;
constexpr KeyWord KeyCtrlBreak = 0x0000;
constexpr KeyWord KeyF1 = 0x3B00;
constexpr KeyWord KeyHome = 0x4700;
constexpr KeyWord KeyUp = 0x4800;
constexpr KeyWord KeyPgUp = 0x4900;
constexpr KeyWord KeyLeft = 0x4B00;
constexpr KeyWord KeyRight = 0x4D00;
constexpr KeyWord KeyEnd = 0x4F00;
constexpr KeyWord KeyDown = 0x5000;
constexpr KeyWord KeyPgDn = 0x5100;
constexpr KeyWord KeyIns = 0x5200;
constexpr KeyWord KeyDel = 0x5300;
constexpr KeyWord KeyCtrlLeft = 0x7300;
constexpr KeyWord KeyCtrlRight = 0x7400;
constexpr KeyWord KeyCtrlEnd = 0x7500;
constexpr KeyWord KeyCtrlPgDn = 0x7600;
constexpr KeyWord KeyCtrlHome = 0x7700;
constexpr KeyWord KeyCtrlPgUp = 0x8400;

// Scan codes of the keys the dialogs compare by scan code alone.
constexpr std::uint8_t ScanEsc = 1;
constexpr std::uint8_t ScanBackspace = 14;
constexpr std::uint8_t ScanTab = 15;
constexpr std::uint8_t ScanEnter = 28;
constexpr std::uint8_t ScanUp = 72;
constexpr std::uint8_t ScanLeft = 75;
constexpr std::uint8_t ScanRight = 77;
constexpr std::uint8_t ScanDown = 80;
constexpr std::uint8_t ScanPgDn = 81;

// Every key word the keyboard service (INT 16h function 0) delivers for some key of
// the PC keyboard held with the shift keys of shift (ShiftLeft or ShiftRight, ShiftCtrl,
// ShiftAlt; either Shift gives the same words), with Num Lock off and on.
std::vector<KeyWord> DeliveredKeys(std::uint8_t shift);

// Ctrl with a letter (either case): the letter's scan code and its control
// character. Only letters make such a key: any other character does not compile
// where a constant is needed, and stops the program where it is not.
constexpr KeyWord CtrlKey(char letter) {
    const int i = (letter | 0x20) - 'a';  // 0..25 for A..Z and a..z only
    if (i < 0 || i >= 26) std::abort();
    return MakeKeyWord(ScanOfTypedChar(static_cast<char>('a' + i)),
                       static_cast<std::uint8_t>(i + 1));
}
