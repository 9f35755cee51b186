// Frame encoding: changed cells to cursor moves, SGR sequences and glyphs.
//
// A worked example: on a known screen whose last drawn cell was grey on black (0x07),
// where only row 2, columns 10-11 changed to "ZO" in attribute 0x0E, the 16-colour
// frame is
//     ESC [ 2 ; 1 0 H      one move to the first changed cell (a relative move, such
//                          as ESC [ 9 C, where the cursor's place is known and it is
//                          shorter)
//     ESC [ 9 3 m          yellow (CGA 14 = ANSI bright 3); the background stays
//     Z O                  both glyphs; the second cell is adjacent, so no move
// and nothing else while the cursor stays hidden.
#include "host/HostOutput.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/CodePage.h"

// clang-format off
// colour:            0         1         2         3         4         5         6         7
const std::uint32_t CgaPalette[16] = {
    /*  0 */ 0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    /*  8 */ 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// ANSI colour number of each CGA colour 0-7: CGA counts blue, green, red in its bits,
// ANSI red, green, blue.
// CGA colour:                        black blue green cyan red magenta brown grey
constexpr int AnsiOfCga[8] = {          0,    4,    2,   6,  1,      5,    3,   7 };

// clang-format on
static_assert(std::size(CgaPalette) == 16);

namespace {

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

void AppendMove(std::string& out, int row, int col) {
    out += "\x1b[";
    AppendNumber(out, row);
    out += ';';
    AppendNumber(out, col);
    out += 'H';
}

// One relative move of n cells: ESC [ n and the final (CUU A, CUD B, CUF C, CUB D);
// the count is left out for one cell.
std::string RelativeMove(int n, char final) {
    return "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + final;
}

// The shortest move from (fromRow, fromCol) to (row, col) on the terminal's rows: a
// relative move where the cursor's place is known and it is shorter than a move by
// position. CSI sequences only, as every other byte of a frame.
void AppendShortMove(std::string& out, int fromRow, int fromCol, int row, int col) {
    std::string way;
    if (fromRow != 0 && fromCol != 0 && (row == fromRow || col == fromCol)) {
        if (row < fromRow) way = RelativeMove(fromRow - row, 'A');
        if (row > fromRow) way = RelativeMove(row - fromRow, 'B');
        if (col < fromCol) way = RelativeMove(fromCol - col, 'D');
        if (col > fromCol) way = RelativeMove(col - fromCol, 'C');
    }
    std::string byPosition;
    AppendMove(byPosition, row, col);
    out += !way.empty() && way.size() < byPosition.size() ? way : byPosition;
}

int ForeOf(std::uint8_t attr) { return attr & 0x0F; }
// The blink bit makes the background bright: 16 backgrounds, as the CGA shows them
// with blinking switched off.
int BackOf(std::uint8_t attr) { return (attr >> 4 & 0x07) | (attr & 0x80 ? 8 : 0); }

void AppendRgb(std::string& out, int selector, std::uint32_t rgb) {
    AppendNumber(out, selector);
    out += ";2;";
    AppendNumber(out, static_cast<int>(rgb >> 16 & 0xFF));
    out += ';';
    AppendNumber(out, static_cast<int>(rgb >> 8 & 0xFF));
    out += ';';
    AppendNumber(out, static_cast<int>(rgb & 0xFF));
}

void AppendFore(std::string& out, int fore, ColourMode mode) {
    if (mode == ColourMode::TrueColour)
        AppendRgb(out, 38, CgaPalette[fore]);
    else
        AppendNumber(out, (fore & 8 ? 90 : 30) + AnsiOfCga[fore & 7]);
}

void AppendBack(std::string& out, int back, ColourMode mode) {
    if (mode == ColourMode::TrueColour)
        AppendRgb(out, 48, CgaPalette[back]);
    else
        AppendNumber(out, (back & 8 ? 100 : 40) + AnsiOfCga[back & 7]);
}

// Monochrome: the intensity bit is bold, any background stands out as reverse video,
// foreground 1 on black is underlined (the adapter's underline attribute).
struct MonoStyle {
    bool Bold, Reverse, Underline;
    bool operator==(const MonoStyle&) const = default;
};

MonoStyle MonoOf(std::uint8_t attr) {
    const bool reverse = (attr >> 4 & 0x07) != 0;
    return MonoStyle{(attr & 0x08) != 0, reverse, !reverse && (attr & 0x07) == 1};
}

// The bytes that switch to DEC line graphics and back, for each way of drawing lines.
struct LineSwitch {
    const char* Setup;  // sent with every complete frame
    const char* On;
    const char* Off;
};
// By LineDrawing value.
// clang-format off
// LineDrawing:       Setup     On        Off
constexpr LineSwitch LineSwitches[] = {
    /* Ascii    */ {  "",       "",       ""       },
    /* DecG0    */ {  "",       "\x1b(0", "\x1b(B" },
    /* DecShift */ {  "\x1b)0", "\x0e",   "\x0f"   },
};
// clang-format on

const LineSwitch& LineSwitchOf(const FrameOptions& options) {
    return LineSwitches[options.Utf8 ? 0 : static_cast<int>(options.Lines)];
}

bool IsBlankGlyph(std::uint8_t ch) { return ch == 0 || ch == ' ' || ch == 255; }

// A glyph where DEC line graphics are in use: its line character, switching to the
// line set first, or its ASCII stand-in, switching back only where the sets differ
// (below 0x5F both are ASCII: blanks, capitals and digits need no switch).
void AppendDecGlyph(std::string& out, std::uint8_t ch, const LineSwitch& lines, bool& inDec) {
    const char line = GlyphDec(ch);
    const char ascii = GlyphAscii(ch);
    if (line != '\0' && !inDec) {
        out += lines.On;
        inDec = true;
    } else if (line == '\0' && inDec && ascii >= 0x5F) {
        out += lines.Off;
        inDec = false;
    }
    out += line != '\0' ? line : ascii;
}

// Where a complete frame begins: the default colours for the clear, so a larger
// terminal stays blank around us.
constexpr char ClearAll[] = "\x1b[0m\x1b[2J";

}  // namespace

void AppendAttr(int from, std::uint8_t attr, const FrameOptions& options, std::string& out) {
    if (from == attr) return;
    if (options.Colours == ColourMode::Mono) {
        const MonoStyle style = MonoOf(attr);
        if (from >= 0 && MonoOf(static_cast<std::uint8_t>(from)) == style) return;
        out += "\x1b[0";
        if (style.Bold) out += ";1";
        if (style.Underline) out += ";4";
        if (style.Reverse) out += ";7";
        out += 'm';
        return;
    }
    const bool all = from < 0;
    const auto old = static_cast<std::uint8_t>(from);
    const bool fore = all || ForeOf(old) != ForeOf(attr);
    const bool back = all || BackOf(old) != BackOf(attr);
    out += "\x1b[";
    if (all) out += "0;";
    if (fore && !all && options.BrightIsBold && options.Colours == ColourMode::Ansi16 &&
        (ForeOf(old) & 8) != 0 && (ForeOf(attr) & 8) == 0)
        out += "22;";
    if (fore) AppendFore(out, ForeOf(attr), options.Colours);
    if (fore && back) out += ';';
    if (back) AppendBack(out, BackOf(attr), options.Colours);
    out += 'm';
}

void BuildFrame(TerminalView& shown, const VideoMemory& next, const FrameOptions& options,
                std::string& out, FrameView view) {
    const bool full = !shown.Known || shown.View != view;
    const LineSwitch& lines = LineSwitchOf(options);
    if (full) {
        out += ClearAll;
        out += lines.Setup;
        shown.Attr = -1;
        shown.Row = shown.Col = 0;
        shown.View = view;
    }
    // Where the terminal's cursor goes: the screen's cursor, or, while that is hidden,
    // the focus; shown only with the screen's, unless it is to be shown resting too.
    const bool hidden = next.Shape == CursorShape::Hidden;
    const bool onFocus = hidden && next.FocusRow >= 1 && next.FocusCol >= 1;
    const CursorShape shape =
        hidden && options.ShowRestingCursor ? CursorShape::Underline : next.Shape;
    const int cursorRow =
        std::clamp(onFocus ? next.FocusRow : next.CursorRow, 1, ScreenRows) - view.Top;
    const int cursorCol = std::clamp(onFocus ? next.FocusCol : next.CursorCol, 1, ScreenCols);
    const bool inView = cursorRow >= 1 && cursorRow <= view.Rows;
    // A cursor on a row the view does not show cannot be shown.
    const bool wantVisible = shape != CursorShape::Hidden && inView;
    // Hide before drawing, so a cursor on its way out does not wander over the cells.
    if (!wantVisible && shown.Visible != 0) {
        out += "\x1b[?25l";
        shown.Visible = 0;
    }
    const bool dec = lines.On[0] != '\0';
    const bool mono = options.Colours == ColourMode::Mono;
    bool inDec = false;
    for (int r = view.Top; r < view.Top + view.Rows; ++r) {
        const int termRow = r - view.Top + 1;
        if (!full && std::memcmp(shown.Screen.Cells[r], next.Cells[r], sizeof next.Cells[r]) == 0)
            continue;  // most rows of most frames: nothing changed
        for (int c = 0; c < ScreenCols; ++c) {
            const Cell cell = next.Cells[r][c];
            if (!full && shown.Screen.Cells[r][c] == cell) continue;
            if (shown.Row != termRow || shown.Col != c + 1)
                AppendShortMove(out, shown.Row, shown.Col, termRow, c + 1);
            if (shown.Attr != cell.Attr) {
                AppendAttr(shown.Attr, cell.Attr, options, out);
                shown.Attr = cell.Attr;
            }
            // A glyph in its background's colour does not show on a colour screen;
            // monochrome would show it in the terminal's own colours, so it gets a blank.
            const std::uint8_t ch =
                mono && ForeOf(cell.Attr) == BackOf(cell.Attr) ? std::uint8_t{' '} : cell.Char;
            if (options.Utf8)
                out += GlyphUtf8(ch);
            else if (!dec)
                out += GlyphAscii(ch);
            else
                AppendDecGlyph(out, ch, lines, inDec);
            shown.Row = termRow;
            shown.Col = c + 2;
            // After the last column the terminal waits to wrap; where its cursor
            // stands then differs between terminals, so treat it as unknown.
            if (shown.Col > ScreenCols) shown.Row = shown.Col = 0;
        }
    }
    if (inDec) out += lines.Off;
    std::copy(&next.Cells[0][0], &next.Cells[0][0] + ScreenRows * ScreenCols,
              &shown.Screen.Cells[0][0]);
    shown.Screen.CursorRow = next.CursorRow;
    shown.Screen.CursorCol = next.CursorCol;
    shown.Screen.Shape = next.Shape;
    shown.Screen.FocusRow = next.FocusRow;
    shown.Screen.FocusCol = next.FocusCol;
    shown.Known = true;
    if (!wantVisible) {
        // Hidden, it rests on the focus; without one, where the drawing left it.
        if (onFocus && inView && (shown.Row != cursorRow || shown.Col != cursorCol)) {
            AppendShortMove(out, shown.Row, shown.Col, cursorRow, cursorCol);
            shown.Row = cursorRow;
            shown.Col = cursorCol;
        }
        return;
    }
    if (shown.Row != cursorRow || shown.Col != cursorCol) {
        if (onFocus)
            AppendShortMove(out, shown.Row, shown.Col, cursorRow, cursorCol);
        else
            AppendMove(out, cursorRow, cursorCol);
        shown.Row = cursorRow;
        shown.Col = cursorCol;
    }
    if (shown.Shape != static_cast<int>(shape)) {
        const bool block = shape == CursorShape::Block;
        if (options.LinuxCursor)
            out += block ? "\x1b[?6c" : "\x1b[?2c";
        else
            out += block ? "\x1b[1 q" : "\x1b[3 q";
        shown.Shape = static_cast<int>(shape);
    }
    if (shown.Visible != 1) {
        out += "\x1b[?25h";
        shown.Visible = 1;
    }
}

bool CellShows(Cell cell, ColourMode mode) {
    const bool ink = !IsBlankGlyph(cell.Char) && ForeOf(cell.Attr) != BackOf(cell.Attr);
    if (mode == ColourMode::Mono) {
        const MonoStyle style = MonoOf(cell.Attr);
        return ink || style.Reverse || style.Underline;
    }
    return ink || BackOf(cell.Attr) != 0;
}

FrameView ChooseView(const VideoMemory& screen, int rows, ColourMode mode) {
    FrameView view;
    view.Rows = std::clamp(rows, 1, ScreenRows);
    if (view.Rows == ScreenRows) return view;
    int first = 0, last = 0;  // 1-based rows that show something; 0: none
    for (int r = 1; r <= ScreenRows; ++r) {
        const Cell* row = screen.Cells[r - 1];
        if (std::none_of(row, row + ScreenCols, [&](Cell c) { return CellShows(c, mode); }))
            continue;
        if (first == 0) first = r;
        last = r;
    }
    if (screen.Shape != CursorShape::Hidden) {
        const int cursor = std::clamp(screen.CursorRow, 1, ScreenRows);
        first = first == 0 ? cursor : std::min(first, cursor);
        last = std::max(last, cursor);
    }
    if (last > view.Rows) view.Top = std::min(last - view.Rows, first - 1);
    return view;
}

const char* LineDrawingOff(const FrameOptions& options) { return LineSwitchOf(options).Off; }
