// Video memory to terminal bytes: the pure half of the terminal back-end's output.
// BuildFrame compares what the terminal shows with what video memory holds and
// encodes only the difference; the back-end sends the result with one write.
// Nothing here touches a file descriptor or the environment, so tests drive it
// with plain screens and read the bytes back.
#pragma once
#include <cstdint>
#include <string>

#include "base/TextScreen.h"

enum class ColourMode : std::uint8_t {
    TrueColour,  // the sixteen CGA colours as exact 24-bit colours
    Ansi16,      // the terminal's sixteen colours (SGR 30-37, 90-97, 40-47, 100-107)
    Mono,        // as a monochrome adapter shows attributes: bold, reverse, underline
};

// How the line characters are drawn when the glyphs are not UTF-8.
enum class LineDrawing : std::uint8_t {
    Ascii,     // the ASCII stand-ins: + = - |
    DecG0,     // DEC special graphics designated into G0: ESC ( 0, back with ESC ( B
    DecShift,  // DEC special graphics in G1, shifted in with SO and out with SI: the
               // Linux console, whose UTF-8 mode ignores a designation into G0
};

struct FrameOptions {
    ColourMode Colours = ColourMode::Ansi16;
    bool Utf8 = true;                        // glyphs as UTF-8; otherwise printable ASCII stand-ins
    bool LinuxCursor = false;                // the Linux console: cursor shape through CSI ? n c
    LineDrawing Lines = LineDrawing::Ascii;  // without UTF-8: how lines are drawn
    // The Linux console: SGR 90-97 also turn bold on, and bold stays on through
    // SGR 30-37 until SGR 22 (or 0), so a dark foreground after a bright one needs 22.
    bool BrightIsBold = false;
    // ZOLCFG_CURSOR=show: the terminal's cursor is shown where it rests while the
    // screen's is hidden (on the selection), for those who follow it by eye.
    bool ShowRestingCursor = false;
};

// Which rows of the screen the terminal shows: Rows rows from screen row Top + 1,
// on the terminal's rows 1 to Rows.
struct FrameView {
    int Top = 0;
    int Rows = ScreenRows;
    bool operator==(const FrameView&) const = default;
};

// What the terminal shows, as far as our own output has put it there.
struct TerminalView {
    bool Known = false;  // false: nothing is known; the next frame clears and draws all
    VideoMemory Screen;  // the 80x25 cells last sent (valid when Known)
    int Attr = -1;       // the attribute the terminal's SGR state stands for; -1 unknown
    int Row = 0;         // where the terminal's cursor is, 1-based; 0 when unknown
    int Col = 0;
    int Visible = -1;  // cursor shown 1, hidden 0, unknown -1
    int Shape = -1;    // last cursor shape sent (CursorShape value), -1 unknown
    FrameView View;    // the rows of the screen the terminal shows (valid when Known)
};

// The CGA palette, red-green-blue as 0xRRGGBB by colour number.
extern const std::uint32_t CgaPalette[16];

// Appends to out the bytes that turn the terminal from shown into next and updates
// shown to match. An unknown view, or one onto other rows than view, gives a complete
// frame (clear, every cell of the view); a known one only the changed cells, each in
// its whole phrase (words one blank apart), and the blanks that keep two runs of words
// apart where the frame jumps (a screen reader hears the text in the order it is
// written), then the cursor
// (hidden while it stands outside the view). While the screen's cursor is
// hidden, the terminal's rests on the focus cell (VideoMemory::FocusRow), moved there
// by the shortest sequence from where the drawing left it. Every character goes through the
// code page 437 glyph tables, so no byte of video memory reaches the terminal raw;
// a frame that switches to DEC line graphics switches back before it ends.
void BuildFrame(TerminalView& shown, const VideoMemory& next, const FrameOptions& options,
                std::string& out, FrameView view = {});

// Whether a cell shows anything in the given colour mode: a glyph drawn in a colour
// other than its background's, or a background other than black (in monochrome: a
// glyph so drawn, reverse video or an underline).
bool CellShows(Cell cell, ColourMode mode);

// The view onto the screen for a terminal of rows rows: rows 1 to rows, unless a cell
// that shows or the shown cursor lies below them; then the view moves down just far
// enough, but never past the first row that shows anything.
FrameView ChooseView(const VideoMemory& screen, int rows, ColourMode mode);

// What switches the terminal back to its ASCII set from the line graphics of options
// (empty when there are none): for the text that gives the terminal back.
const char* LineDrawingOff(const FrameOptions& options);

// The SGR sequence that sets attribute attr from the state of attribute from (-1:
// unknown, so everything is set).
void AppendAttr(int from, std::uint8_t attr, const FrameOptions& options, std::string& out);
