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

// The code of the hot key that text names, read without regard to case and blanks at
// either end: the name the dialog shows ("<Ctrl><F1>", "<Alt>Z") or keys joined by
// '+' ("Ctrl+F1", "Alt+Z", "Shift+Tab", "Ctrl+Alt+F1"; Shift is the left one).
// Only a key the hot key dialog could capture; false when text names none.
bool HotKeyOfName(std::string_view text, std::uint16_t& code);
