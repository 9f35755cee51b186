/*
 * Holds the one screen memory the kit draws on; CellAt checks bounds and turns 1-based positions
 * into 0-based indices.
 */
#include "kit/Video.h"

VideoMemory Video;

void ResetVideo() {
    for (auto& row : Video.Cells)
        for (auto& cell : row) cell = Cell{' ', 7};
    Video.CursorRow = 1;
    Video.CursorCol = 1;
    Video.Shape = CursorShape::Underline;
    Video.FocusRow = Video.FocusCol = 0;
}

Cell* CellAt(int row, int col) {
    if (row < 1 || row > ScreenRows || col < 1 || col > ScreenCols) return nullptr;
    return &Video.Cells[row - 1][col - 1];
}
