/*
 * Open windows form a stack in which each entry carries a copy of the whole screen, the cursor and
 * TextAttr as they were before it was drawn. Closing copies all of that back, so windows come off
 * in reverse order, and whatever was written beside a window while it was open disappears with it.
 * Frames, growing steps and boxes all go through DrawFrame.
 */
#include "kit/Windows.h"

#include <algorithm>

#include "kit/Screen.h"
#include "kit/Video.h"

WindowData Windows;

namespace {

// Corners are tested before edges, so each gets its own character. Cells off the screen are
// skipped, which clips a frame that is partly outside.
void DrawFrame(int row, int col, int height, int width, std::uint8_t attr, const BoxChars& box,
               bool clearInside) {
    const int bottom = row + height - 1, right = col + width - 1;
    for (int r = row; r <= bottom; ++r) {
        for (int c = col; c <= right; ++c) {
            Cell* cell = CellAt(r, c);
            if (!cell) continue;
            const bool top = r == row, low = r == bottom, left = c == col, rim = c == right;
            std::uint8_t ch = ' ';
            // clang-format off
            if (top && left) ch = box.UpperLeft;
            else if (top && rim) ch = box.UpperRight;
            else if (low && left) ch = box.LowerLeft;
            else if (low && rim) ch = box.LowerRight;
            else if (top || low) ch = box.Horizontal;
            else if (left || rim) ch = box.Vertical;
            else if (!clearInside) continue;
            // clang-format on
            *cell = Cell{ch, attr};
        }
    }
}

// The steps of the explode effect: a rectangle growing from the window's centre.
int ExplodeSteps(int height) { return std::max(1, (height + 1) / 2); }

// For a window of height 10 and width 40 there are 5 steps; step 1 draws 2 by 8 cells, moved 4
// rows down and 16 columns right of the window's corner.
void DrawExplodeStep(const SavedWindow& w, int step, int steps) {
    // Never larger than the window itself, or a step would leave cells outside it
    // that the final frame does not cover.
    const int h = std::min(w.Height, std::max(2, w.Height * step / steps));
    const int wd = std::min(w.Width, std::max(2, w.Width * step / steps));
    const int row = w.Row + (w.Height - h) / 2;
    const int col = w.Col + (w.Width - wd) / 2;
    DrawFrame(row, col, h, wd, w.Attr, DoubleBoxChars, true);
}

void RestoreBelow(const SavedWindow& w) {
    std::copy(&w.Below[0][0], &w.Below[0][0] + ScreenRows * ScreenCols, &Video.Cells[0][0]);
}

}  // namespace

// Drops open windows without putting back the screen beneath them, and turns ExplodeWindows on
// again.
void ResetWindows() { Windows = WindowData{}; }

int WindowDepth() { return static_cast<int>(Windows.Stack.size()); }

void OpenWindow(int row, int col, int height, int width, std::uint8_t attr,
                std::string_view header) {
    SavedWindow& w = Windows.Stack.emplace_back();
    std::copy(&Video.Cells[0][0], &Video.Cells[0][0] + ScreenRows * ScreenCols, &w.Below[0][0]);
    w.TextAttr = TextAttr;
    w.CursorRow = Video.CursorRow;
    w.CursorCol = Video.CursorCol;
    w.Shape = Video.Shape;
    w.Row = row;
    w.Col = col;
    w.Height = height;
    w.Width = width;
    w.Attr = attr;
    // Kept per window, so changing the setting while it is open does not alter how it closes.
    w.Explode = Windows.ExplodeWindows;

    if (w.Explode) {
        const int steps = ExplodeSteps(height);
        // Stops one step short, as the full-size frame is drawn below in either case. Heights 1
        // and 2 give a single step and therefore no animation.
        for (int s = 1; s < steps; ++s) {
            DrawExplodeStep(w, s, steps);
            Pause(ExplodeStepMs);
        }
    }
    DrawFrame(row, col, height, width, attr, DoubleBoxChars, true);
    // A header wider than the frame's top line is cut to it, as DrawBox cuts its own,
    // so that it never covers the corners or the screen beside the window.
    const int inner = width - 2;
    if (inner > 0 && !header.empty()) {
        if (static_cast<int>(header.size()) > inner)
            header = header.substr(0, static_cast<std::size_t>(inner));
        // In a width of 20 a 5-character header starts at col + 7, and one of the full 18 at col +
        // 1, just inside the corner.
        WriteAt(row, col + (width - static_cast<int>(header.size())) / 2, header, attr);
    }
    Windows.CurrentBoxChars = DoubleBoxChars;
    TextAttr = attr;
}

void CloseWindow() {
    if (Windows.Stack.empty()) return;
    const SavedWindow& w = Windows.Stack.back();
    if (w.Explode) {
        const int steps = ExplodeSteps(w.Height);
        for (int s = steps - 1; s >= 1; --s) {
            // Each frame is smaller than the one before, so the screen below must come back first
            // or the larger frame's rim would stay visible.
            RestoreBelow(w);
            DrawExplodeStep(w, s, steps);
            Pause(ExplodeStepMs);
        }
    }
    RestoreBelow(w);
    TextAttr = w.TextAttr;
    Video.CursorRow = w.CursorRow;
    Video.CursorCol = w.CursorCol;
    Video.Shape = w.Shape;
    // The characters in use before the window opened are not saved; double lines stay current
    // until SetBoxChars is called.
    Windows.CurrentBoxChars = DoubleBoxChars;
    // Must come last, because w refers to the entry removed here.
    Windows.Stack.pop_back();
}

void SetBoxChars(std::uint8_t vertical, std::uint8_t horizontal, std::uint8_t lowerRight,
                 std::uint8_t upperRight, std::uint8_t lowerLeft, std::uint8_t upperLeft) {
    Windows.CurrentBoxChars =
        BoxChars{vertical, horizontal, lowerRight, upperRight, lowerLeft, upperLeft};
}

void DrawBox(int left, int top, int right, int bottom, std::uint8_t frameAttr,
             std::uint8_t headerAttr, std::string_view header) {
    DrawFrame(top, left, bottom - top + 1, right - left + 1, frameAttr, Windows.CurrentBoxChars,
              false);
    const int inner = right - left - 1;
    if (inner <= 0 || header.empty()) return;
    if (static_cast<int>(header.size()) > inner)
        header = header.substr(0, static_cast<std::size_t>(inner));
    const int col = left + 1 + (inner - static_cast<int>(header.size())) / 2;
    WriteAt(top, col, header, headerAttr);
}
