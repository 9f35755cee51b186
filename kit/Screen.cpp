/*
 * Cell, cursor and focus changes go only into the shared Video memory; ShowScreen, Pause and Bell
 * are what call the host. Writes to cells are clipped at the screen's edges, whereas cursor and
 * focus positions are stored unchecked.
 */
#include "kit/Screen.h"

#include "host/Host.h"

std::uint8_t TextAttr = 7;

std::uint8_t ColourAttr(int fore, int back) {
    return static_cast<std::uint8_t>(back * 16 + (fore & 15));
}

void WriteAt(int row, int col, std::string_view text, std::uint8_t attr) {
    if (row < 1 || row > ScreenRows) return;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Text may start left of the screen: at col -1 the first two characters are skipped and
        // the third lands in column 1. At col 79 only two characters fit before the loop ends.
        const long c = col + static_cast<long>(i);
        if (c > ScreenCols) break;
        if (c < 1) continue;
        Video.Cells[row - 1][c - 1] = Cell{static_cast<std::uint8_t>(text[i]), attr};
    }
}

void WriteText(std::string_view text, int row, int col, std::uint8_t attr) {
    WriteAt(row, col, text, attr);
}

void ClearScreen() {
    for (auto& row : Video.Cells)
        for (auto& cell : row) cell = Cell{' ', TextAttr};
    Video.CursorRow = 1;
    Video.CursorCol = 1;
}

void Recolour(int count, int row, int col, std::uint8_t attr) {
    for (int i = 0; i < count; ++i)
        if (Cell* cell = CellAt(row, col + i)) cell->Attr = attr;
}

// A minus sign takes up a place too. Mask "[###]" gives "[ 42]" for 42 and "[***]" for 1234 or
// -123; a mask without '#' comes back unchanged.
std::string FormatNumber(std::string_view mask, long value) {
    std::string out(mask);
    const auto first = out.find('#');
    if (first == std::string::npos) return out;
    auto last = out.find_first_not_of('#', first);
    if (last == std::string::npos) last = out.size();
    const std::size_t width = last - first;
    const std::string digits = std::to_string(value);
    if (digits.size() > width) {
        out.replace(first, width, std::string(width, '*'));
    } else {
        out.replace(first, width, std::string(width - digits.size(), ' ') + digits);
    }
    return out;
}

void SetCursorShape(CursorShape shape) { Video.Shape = shape; }
void HideTextCursor() { Video.Shape = CursorShape::Hidden; }
void ShowTextCursor() { Video.Shape = CursorShape::Underline; }

void GotoRowCol(int row, int col) {
    Video.CursorRow = row;
    Video.CursorCol = col;
}

void SetFocus(int row, int col) {
    Video.FocusRow = row;
    Video.FocusCol = col;
}

void Pause(int ms) { HostSleep(ms); }

void ShowScreen() { HostPresent(); }

void Bell() { HostBell(); }
