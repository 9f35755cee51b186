// Key naming: the display name of a hot key code ("<Alt>Z"), and the scan code of
// the key that types a character, used to reduce a keystroke to its base key.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The name of a code whose high byte holds the shift keys (only the low four bits
// count: 4 Ctrl, 8 Alt, 2 left Shift, 1 right Shift, named in that order) and whose
// low byte is the scan code. Never longer than 38 characters.
std::string MakeHotKeyName(std::uint16_t hotKeyCode);

// The scan code of the US-layout key that types character ch; 0 where none does.
std::uint8_t ScanCodeOfChar(std::uint8_t ch);
