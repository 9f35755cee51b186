// Capturing a hot key: one keystroke with the shift keys held at the moment it is
// taken, reduced to the scan code of its base key (dialogs/HotKeyCapture.cpp); and a
// hot key by its name, as the command line takes it (dialogs/HotKeyNames.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "config/ConfigBlock.h"

// Reads exactly one keystroke. With at least one of Ctrl, Alt or either Shift held,
// stores shift * 256 + base scan code in hotKeyCode; without, leaves it as it was.
// The lock bits of the shift byte never count as held.
void CaptureHotKey(WordRef hotKeyCode);

// Whether CaptureHotKey could store code: its shift bits are some of Ctrl, Alt and
// either Shift and nothing else, and a keystroke that the keyboard service (INT 16h
// function 0) delivers with them held reduces to its scan code.
bool CapturableHotKey(std::uint16_t code);

// The code of the hot key that text names, read without regard to case and blanks at
// either end: the name the dialog shows ("<Ctrl><F1>", "<Alt>Z") or keys joined by
// '+' ("Ctrl+F1", "Alt+Z", "Shift+Tab", "Ctrl+Alt+F1"; Shift is the left one).
// Only a key the hot key dialog could capture, each shift key named once; false when
// text names none, with whyNot (when given) set for a shift key named twice and left
// alone otherwise.
bool HotKeyOfName(std::string_view text, std::uint16_t& code, std::string* whyNot = nullptr);

// The name of a code as keys joined by '+', shift keys first in the order the dialog
// names them ("Ctrl+Alt+F1", "Shift+Tab", "RShift+Z"), which HotKeyOfName reads back
// to the code: for the command line's completion.
std::string JoinedHotKeyName(std::uint16_t code);
