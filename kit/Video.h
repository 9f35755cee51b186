// The emulated 80x25 text screen every kit operation draws on: one character byte
// (code page 437) and one attribute byte per cell, and a cursor with a shape.
// Rows and columns are 1-based everywhere, as the program's operations use them.
#pragma once
#include <cstdint>

#include "base/TextScreen.h"

extern VideoMemory Video;

// Blank screen in attribute 7, cursor top left with the normal shape, as DOS
// left the screen for a program that starts.
void ResetVideo();

// The cell at (row, col), or nullptr off the screen.
Cell* CellAt(int row, int col);
