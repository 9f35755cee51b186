// Direct screen operations over Video: writes, colours, the cursor, pauses, the bell.
// Texts are code page 437 bytes. Positions are absolute and 1-based, row first.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/Video.h"

// The current text attribute: what ClearScreen blanks with. Set at start-up from
// the cell under the cursor; windows change it and give it back when they close.
extern std::uint8_t TextAttr;

// back*16 + (fore mod 16), as a byte.
std::uint8_t ColourAttr(int fore, int back);

// Direct writes; no wrapping, cut at the screen's edge; the cursor does not move.
void WriteText(std::string_view text, int row, int col, std::uint8_t attr);
void WriteAt(int row, int col, std::string_view text, std::uint8_t attr);

// Blanks the screen in TextAttr; cursor to the top left.
void ClearScreen();

// Sets the attribute of count cells from (row, col); the characters stay.
void Recolour(int count, int row, int col, std::uint8_t attr);

// The first run of '#' in mask takes value right-aligned and blank-filled, or all
// '*' when it does not fit.
std::string FormatNumber(std::string_view mask, long value);

void HideTextCursor();
void ShowTextCursor();  // normal underline cursor
void SetCursorShape(CursorShape shape);
void GotoRowCol(int row, int col);
// The selection (the highlighted item) begins at (row, col): while the cursor is hidden
// the terminal leaves its own there, where screen readers and braille displays look.
// 0, 0: no selection.
void SetFocus(int row, int col);

// Waits ms milliseconds through the host's clock; keys typed meanwhile stay queued.
void Pause(int ms);
// Puts what the screen holds on the terminal now. Pauses and key waits do it by
// themselves; work that keeps the program busy without either calls it first.
void ShowScreen();
// Character 7 to standard output.
void Bell();
