// Stacked framed windows that save the screen below them, and box drawing.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "kit/Video.h"

constexpr int ExplodeStepMs = 15;

// Saves the screen below, draws a double-line frame with the header centred on the
// top line, clears the inside; all in attr. Becomes the top window, and TextAttr
// becomes attr until it closes.
void OpenWindow(int row, int col, int height, int width, std::uint8_t attr,
                std::string_view header);
// Removes the top window: the screen below, the text attribute and the cursor of
// its opening come back. Does nothing when no window is open.
void CloseWindow();
// How many windows are open.
int WindowDepth();

// Box characters, in the argument order of SetBoxChars.
struct BoxChars {
    std::uint8_t Vertical, Horizontal, LowerRight, UpperRight, LowerLeft, UpperLeft;
};
constexpr BoxChars StartBoxChars{179, 205, 190, 184, 212, 213};   // │ ═ ╛ ╕ ╘ ╒
constexpr BoxChars DoubleBoxChars{186, 205, 188, 187, 200, 201};  // ║ ═ ╝ ╗ ╚ ╔

// What a window saved when it opened, to put back when it closes.
struct SavedWindow {
    Cell Below[ScreenRows][ScreenCols];
    std::uint8_t TextAttr;
    int CursorRow, CursorCol;
    CursorShape Shape;
    int Row, Col, Height, Width;
    std::uint8_t Attr;
    bool Explode;
};

// The window support's state: the open windows and its two settings.
struct WindowData {
    std::vector<SavedWindow> Stack;  // the top window last
    // While on (from start-up) a window grows from its centre in ExplodeStepMs steps
    // when it opens and shrinks when it closes.
    bool ExplodeWindows = true;
    BoxChars CurrentBoxChars = StartBoxChars;  // what DrawBox draws with
};
extern WindowData Windows;

void SetBoxChars(std::uint8_t vertical, std::uint8_t horizontal, std::uint8_t lowerRight,
                 std::uint8_t upperRight, std::uint8_t lowerLeft, std::uint8_t upperLeft);
// Frame only, in the current box characters; the header is cut to the inner width
// and centred on the top line. The inside is left as it is.
void DrawBox(int left, int top, int right, int bottom, std::uint8_t frameAttr,
             std::uint8_t headerAttr, std::string_view header);

// Puts the window stack and box characters in their start-up state.
void ResetWindows();
