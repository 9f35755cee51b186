// The 80x25 text screen as a colour adapter holds it: one character byte (code page
// 437) and one attribute byte per cell, and a cursor with a shape. The kit draws on
// one of these (kit/Video.h); the host shows it on the terminal.
// Rows and columns are 1-based everywhere, as the program's operations use them.
#pragma once
#include <cstdint>

enum class CursorShape : std::uint8_t { Hidden, Underline, Block };

struct Cell {
    std::uint8_t Char;
    std::uint8_t Attr;
    bool operator==(const Cell&) const = default;
};

constexpr int ScreenRows = 25;
constexpr int ScreenCols = 80;

struct VideoMemory {
    Cell Cells[ScreenRows][ScreenCols];
    int CursorRow, CursorCol;  // 1-based
    CursorShape Shape;
    // Where the selection is (the highlighted menu item), 1-based; 0 for none. No part
    // of the adapter's memory: it tells the terminal where to leave its cursor while
    // the cursor is hidden, for the tools that read what the cursor rests on.
    int FocusRow = 0, FocusCol = 0;
};
