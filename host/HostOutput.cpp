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
#include <utility>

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

namespace {

// --- One frame, step by step --------------------------------------------------------
// A frame is planned as spans of cells to write, then written span by span, then the
// cursor is put where it rests. Screen readers (Speakup on the console) speak the
// text in the order it arrives and hear nothing where the cursor jumps, so a phrase
// is written whole or not at all, and two runs of text that a jump would glue are
// kept apart by a blank that is there on the screen anyway.

// Where the terminal's cursor goes: the screen's cursor, or, while that is hidden, the
// focus; shown only with the screen's, unless it is to be shown resting too.
struct CursorPlan {
    int Row, Col;  // on the terminal's rows
    bool OnFocus;  // resting on the focus (the screen's cursor is hidden)
    bool InView;
    bool Visible;
    CursorShape Shape;
};

CursorPlan PlanCursor(const VideoMemory& next, const FrameOptions& options, FrameView view) {
    CursorPlan plan{};
    const bool hidden = next.Shape == CursorShape::Hidden;
    plan.OnFocus = hidden && next.FocusRow >= 1 && next.FocusCol >= 1;
    plan.Shape = hidden && options.ShowRestingCursor ? CursorShape::Underline : next.Shape;
    plan.Row = std::clamp(plan.OnFocus ? next.FocusRow : next.CursorRow, 1, ScreenRows) - view.Top;
    plan.Col = std::clamp(plan.OnFocus ? next.FocusCol : next.CursorCol, 1, ScreenCols);
    plan.InView = plan.Row >= 1 && plan.Row <= view.Rows;
    // A cursor on a row the view does not show cannot be shown.
    plan.Visible = plan.Shape != CursorShape::Hidden && plan.InView;
    return plan;
}

// The terminal as the bytes so far leave it.
struct Pen {
    int Row = 0, Col = 0;  // 1-based on the terminal; 0 when unknown
    int Attr = -1;         // -1 unknown
    bool InDec = false;    // DEC line graphics switched in
    bool InWord = false;   // a letter of a word was written since the last blank
};

// What every cell of a frame is written with.
struct Writer {
    const FrameOptions& Options;
    const LineSwitch& Lines;
};

// The character a cell goes out as: a glyph in its background's colour does not show
// on a colour screen, and monochrome would show it in the terminal's own colours, so
// there it is a blank.
std::uint8_t SentChar(Cell cell, ColourMode mode) {
    return mode == ColourMode::Mono && ForeOf(cell.Attr) == BackOf(cell.Attr) ? std::uint8_t{' '}
                                                                              : cell.Char;
}

bool SentBlank(Cell cell, ColourMode mode) { return IsBlankGlyph(SentChar(cell, mode)); }

// The lines, corners, shades and blocks of code page 437: frames, which readers leave
// unsaid, so they are no part of a word and keep no two words apart.
bool IsLineGlyph(std::uint8_t ch) { return ch >= 0xB0 && ch <= 0xDF; }

// What a cell is to a reader: a blank between words, a frame's line, or part of a word.
enum class Reads : std::uint8_t { Blank, Line, Word };

Reads ReadsAs(Cell cell, ColourMode mode) {
    const std::uint8_t ch = SentChar(cell, mode);
    return IsBlankGlyph(ch) ? Reads::Blank : IsLineGlyph(ch) ? Reads::Line : Reads::Word;
}

void MoveTo(Pen& pen, int row, int col, std::string& out) {
    if (pen.Row == row && pen.Col == col) return;
    AppendShortMove(out, pen.Row, pen.Col, row, col);
    pen.Row = row;
    pen.Col = col;
}

void WriteCell(Pen& pen, Cell cell, const Writer& w, std::string& out) {
    if (pen.Attr != cell.Attr) {
        AppendAttr(pen.Attr, cell.Attr, w.Options, out);
        pen.Attr = cell.Attr;
    }
    const std::uint8_t ch = SentChar(cell, w.Options.Colours);
    if (w.Options.Utf8)
        out += GlyphUtf8(ch);
    else if (w.Lines.On[0] == '\0')
        out += GlyphAscii(ch);
    else
        AppendDecGlyph(out, ch, w.Lines, pen.InDec);
    if (IsBlankGlyph(ch))
        pen.InWord = false;
    else if (!IsLineGlyph(ch))
        pen.InWord = true;
    // After the last column the terminal waits to wrap; where its cursor stands then
    // differs between terminals, so it is unknown.
    if (++pen.Col > ScreenCols) pen.Row = pen.Col = 0;
}

// Cells From to To - 1 (0-based columns) of screen row Row, shown on terminal row
// Row - view top + 1.
struct Span {
    int Row, From, To;
};
// The most spans a frame can have: every row of words one blank apart.
constexpr int MaxSpans = ScreenRows * (ScreenCols / 2 + 1);

void WriteCells(Pen& pen, const Cell* row, int termRow, int from, int to, const Writer& w,
                std::string& out) {
    MoveTo(pen, termRow, from + 1, out);
    for (int c = from; c < to; ++c) WriteCell(pen, row[c], w, out);
}

// The changed cells of a row as spans grown to whole phrases, words one blank apart
// (a line of help, a question, a menu item): a reader hears a phrase whole, not the
// words of it that happen to differ from what stood there before. Changed cells side
// by side are one span; two blanks or more, or a frame's line, end a phrase.
int ChangedPhrases(const Cell* was, const Cell* now, int row, ColourMode mode, Span* spans) {
    int n = 0;
    const auto word = [&](int c) {
        return c >= 0 && c < ScreenCols && ReadsAs(now[c], mode) == Reads::Word;
    };
    const auto inPhrase = [&](int c) {
        return word(c) || (word(c - 1) && word(c + 1) && ReadsAs(now[c], mode) == Reads::Blank);
    };
    for (int c = 0; c < ScreenCols;) {
        if (was[c] == now[c]) {
            ++c;
            continue;
        }
        int from = c;
        while (from > 0 && inPhrase(from) && inPhrase(from - 1)) --from;
        int to = c + 1;
        while (to < ScreenCols && (was[to] != now[to] || (inPhrase(to) && inPhrase(to - 1)))) ++to;
        if (n > 0 && spans[n - 1].Row == row && spans[n - 1].To >= from)
            spans[n - 1].To = to;
        else
            spans[n++] = Span{row, from, to};
        c = to;
    }
    return n;
}

// All the spans of a frame: every cell of the view for a complete frame, else the
// changed phrases of each row.
int PlanSpans(const TerminalView& shown, const VideoMemory& next, bool full, FrameView view,
              ColourMode mode, Span* spans) {
    int n = 0;
    for (int r = view.Top; r < view.Top + view.Rows; ++r) {
        if (full)
            spans[n++] = Span{r, 0, ScreenCols};
        else if (std::memcmp(shown.Screen.Cells[r], next.Cells[r], sizeof next.Cells[r]) != 0)
            n += ChangedPhrases(shown.Screen.Cells[r], next.Cells[r], r, mode, spans + n);
        // most rows of most frames: nothing changed
    }
    return n;
}

// From the end of one span to the start of the next, the cheapest way that keeps
// their words apart: write the cells between (same row, short gaps), or jump, after
// a blank of the screen written behind the last word or before the next one when
// both ends are ink. Each way is tried on a copy of the pen and the shortest kept.
void Bridge(Pen& pen, const VideoMemory& next, FrameView view, const Span& from, const Span& to,
            const Writer& w, std::string& out) {
    const Cell* toRow = next.Cells[to.Row];
    const int termRow = to.Row - view.Top + 1;
    const ColourMode mode = w.Options.Colours;
    // A word written last and one that the next span begins with, frames' lines
    // between them unsaid, would be heard as one.
    int first = to.From;
    while (first < to.To && ReadsAs(toRow[first], mode) == Reads::Line) ++first;
    const bool glued = pen.InWord && first < to.To && ReadsAs(toRow[first], mode) == Reads::Word;
    std::string best;
    Pen bestPen;
    std::size_t bestCost = 0;
    bool found = false;
    const auto consider = [&](std::string way, const Pen& after) {
        // Priced up to the next span's first attribute, which each way leaves differently.
        std::string attr;
        AppendAttr(after.Attr, toRow[to.From].Attr, w.Options, attr);
        if (found && way.size() + attr.size() >= bestCost) return;
        found = true;
        bestCost = way.size() + attr.size();
        best = std::move(way);
        bestPen = after;
    };
    constexpr int LongestGapWritten = 16;  // past this a jump is always shorter
    if (from.Row == to.Row && to.From - from.To <= LongestGapWritten) {
        Pen p = pen;
        std::string way;
        WriteCells(p, toRow, termRow, from.To, to.From, w, way);
        consider(way, p);
    }
    if (!glued) {
        Pen p = pen;
        std::string way;
        MoveTo(p, termRow, to.From + 1, way);
        consider(way, p);
    }
    const Cell* fromRow = next.Cells[from.Row];
    if (glued && from.To < ScreenCols && SentBlank(fromRow[from.To], mode)) {
        Pen p = pen;
        std::string way;
        WriteCells(p, fromRow, from.Row - view.Top + 1, from.To, from.To + 1, w, way);
        MoveTo(p, termRow, to.From + 1, way);
        consider(way, p);
    }
    if (glued && to.From > 0 && SentBlank(toRow[to.From - 1], mode) &&
        (from.Row != to.Row || to.From - 1 > from.To)) {
        Pen p = pen;
        std::string way;
        WriteCells(p, toRow, termRow, to.From - 1, to.From, w, way);
        consider(way, p);
    }
    if (!found) {  // two words at the screen's edges, nothing between to write: a jump
        bestPen = pen;
        MoveTo(bestPen, termRow, to.From + 1, best);
    }
    out += best;
    pen = bestPen;
}

// Hides, moves and shapes the terminal's cursor as planned, after the drawing.
void PlaceCursor(Pen& pen, TerminalView& shown, const CursorPlan& plan, const FrameOptions& options,
                 std::string& out) {
    if (!plan.Visible) {
        // Hidden, it rests on the focus; without one, where the drawing left it.
        if (plan.OnFocus && plan.InView) MoveTo(pen, plan.Row, plan.Col, out);
        return;
    }
    if (pen.Row != plan.Row || pen.Col != plan.Col) {
        if (plan.OnFocus)
            AppendShortMove(out, pen.Row, pen.Col, plan.Row, plan.Col);
        else
            AppendMove(out, plan.Row, plan.Col);
        pen.Row = plan.Row;
        pen.Col = plan.Col;
    }
    if (shown.Shape != static_cast<int>(plan.Shape)) {
        const bool block = plan.Shape == CursorShape::Block;
        if (options.LinuxCursor)
            out += block ? "\x1b[?6c" : "\x1b[?2c";
        else
            out += block ? "\x1b[1 q" : "\x1b[3 q";
        shown.Shape = static_cast<int>(plan.Shape);
    }
    if (shown.Visible != 1) {
        out += "\x1b[?25h";
        shown.Visible = 1;
    }
}

void Remember(TerminalView& shown, const VideoMemory& next) {
    std::copy(&next.Cells[0][0], &next.Cells[0][0] + ScreenRows * ScreenCols,
              &shown.Screen.Cells[0][0]);
    shown.Screen.CursorRow = next.CursorRow;
    shown.Screen.CursorCol = next.CursorCol;
    shown.Screen.Shape = next.Shape;
    shown.Screen.FocusRow = next.FocusRow;
    shown.Screen.FocusCol = next.FocusCol;
    shown.Known = true;
}

}  // namespace

void BuildFrame(TerminalView& shown, const VideoMemory& next, const FrameOptions& options,
                std::string& out, FrameView view) {
    const bool full = !shown.Known || shown.View != view;
    const Writer w{options, LineSwitchOf(options)};
    if (full) {
        out += ClearAll;
        out += w.Lines.Setup;
        shown.Attr = -1;
        shown.Row = shown.Col = 0;
        shown.View = view;
    }
    const CursorPlan plan = PlanCursor(next, options, view);
    // Hide before drawing, so a cursor on its way out does not wander over the cells.
    if (!plan.Visible && shown.Visible != 0) {
        out += "\x1b[?25l";
        shown.Visible = 0;
    }
    Span spans[MaxSpans];
    const int count = PlanSpans(shown, next, full, view, options.Colours, spans);
    Pen pen;
    pen.Row = shown.Row;
    pen.Col = shown.Col;
    pen.Attr = shown.Attr;
    for (int i = 0; i < count; ++i) {
        const Span& s = spans[i];
        if (i > 0) Bridge(pen, next, view, spans[i - 1], s, w, out);
        WriteCells(pen, next.Cells[s.Row], s.Row - view.Top + 1, s.From, s.To, w, out);
    }
    if (pen.InDec) out += w.Lines.Off;
    Remember(shown, next);
    PlaceCursor(pen, shown, plan, options, out);
    shown.Row = pen.Row;
    shown.Col = pen.Col;
    shown.Attr = pen.Attr;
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
