// Capturing a hot key: one keystroke with the shift keys held at the moment it is
// taken, reduced to the scan code of its base key.
#pragma once
#include "config/ConfigBlock.h"

// Reads exactly one keystroke. With at least one of Ctrl, Alt or either Shift held,
// stores shift * 256 + base scan code in hotKeyCode; without, leaves it as it was.
// The lock bits of the shift byte never count as held.
void CaptureHotKey(WordRef hotKeyCode);
