// The US layout of the PC keyboard's main block: the character each key types, without
// and with Shift, by scan code. The one copy of the layout: the BIOS key-word table
// (base/BiosKeys.cpp), Ctrl with a letter (kit/Keys.h), the hot key names
// (dialogs/KeyNames.cpp) and the tests' keyboard are made from it.
#pragma once
#include <cstdint>

// The last scan code of the main block: the space bar.
constexpr std::uint8_t LayoutLastScan = 0x39;

// By scan code, 0 to LayoutLastScan; 0 where the key types nothing (the shift keys,
// Ctrl, Alt, and Tab with Shift). Esc, Backspace, Tab and Enter type their control
// characters.
// clang-format off
constexpr char LayoutPlain[] =
    "\0\x1b"        //  0-1:  none, Esc
    "1234567890-="  //  2-13
    "\b\t"          // 14-15: Backspace, Tab
    "qwertyuiop[]"  // 16-27
    "\r\0"          // 28-29: Enter, Ctrl
    "asdfghjkl;'`"  // 30-41
    "\0"            // 42:    left Shift
    "\\zxcvbnm,./"  // 43-53
    "\0*\0 ";       // 54-57: right Shift, keypad *, Alt, space
constexpr char LayoutShifted[] =
    "\0\x1b"
    "!@#$%^&*()_+"
    "\b\0"
    "QWERTYUIOP{}"
    "\r\0"
    "ASDFGHJKL:\"~"
    "\0"
    "|ZXCVBNM<>?"
    "\0*\0 ";
// clang-format on
static_assert(sizeof LayoutPlain == LayoutLastScan + 2 &&
              sizeof LayoutShifted == sizeof LayoutPlain);

// The character the key of scan code scan types without Shift and with it; 0 for none.
constexpr char PlainCharOf(std::uint8_t scan) {
    return scan <= LayoutLastScan ? LayoutPlain[scan] : '\0';
}
constexpr char ShiftedCharOf(std::uint8_t scan) {
    return scan <= LayoutLastScan ? LayoutShifted[scan] : '\0';
}

// The scan code of the key that types the printable character c (32-126), with or
// without Shift; 0 for any other character.
constexpr std::uint8_t ScanOfTypedChar(char c) {
    if (c < ' ' || c > '~') return 0;
    for (int scan = 0; scan <= LayoutLastScan; ++scan)
        if (LayoutPlain[scan] == c || LayoutShifted[scan] == c)
            return static_cast<std::uint8_t>(scan);
    return 0;
}

// Whether the printable character c is typed with Shift held.
constexpr bool TypedWithShift(char c) { return PlainCharOf(ScanOfTypedChar(c)) != c; }

static_assert(ScanOfTypedChar('1') == 0x02 && ScanOfTypedChar('Z') == 0x2C &&
              ScanOfTypedChar('*') == 0x09 && ScanOfTypedChar(' ') == 0x39);
