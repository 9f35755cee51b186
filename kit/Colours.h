// Colours shared by the program's windows.
#pragma once
#include <cstdint>

// Foreground of every dialog window and dialog text, always on black: 14 (yellow),
// or 15 (white) with the monochrome switch.
extern std::uint8_t DialogFore;
