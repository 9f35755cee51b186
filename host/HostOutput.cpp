// Frame encoding: changed cells to cursor moves, SGR sequences and glyphs.
//
// A worked example: on a known screen whose last drawn cell was grey on black (0x07),
// where only row 2, columns 10-11 changed to "ZO" in attribute 0x0E, the 16-colour
// frame is
//     ESC [ 2 ; 1 0 H      one move to the first changed cell
//     ESC [ 9 3 m          yellow (CGA 14 = ANSI bright 3); the background stays
//     Z O                  both glyphs; the second cell is adjacent, so no move
// and nothing else while the cursor stays hidden.
#include "host/HostOutput.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "host/CodePage.h"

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

// TERM values of terminals that show no colours (besides "dumb" and "*-mono", "*-m").
constexpr const char* MonoTerms[] = { "vt52", "vt100", "vt102", "vt220", "vt320", "vt420" };
// clang-format on
static_assert(std::size(CgaPalette) == 16);

namespace {

void AppendNumber(std::string& out, int n) {
    out += std::to_string(n);
}

void AppendMove(std::string& out, int row, int col) {
    out += "\x1b[";
    AppendNumber(out, row);
    out += ';';
    AppendNumber(out, col);
    out += 'H';
}

int ForeOf(std::uint8_t attr) {
    return attr & 0x0F;
}
// The blink bit makes the background bright: 16 backgrounds, as the CGA shows them
// with blinking switched off.
int BackOf(std::uint8_t attr) {
    return (attr >> 4 & 0x07) | (attr & 0x80 ? 8 : 0);
}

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

bool HasPrefix(const char* s, const char* prefix) {
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

bool HasSuffix(const char* s, const char* suffix) {
    const std::size_t n = std::strlen(s), m = std::strlen(suffix);
    return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

bool IsSet(const char* v) {
    return v != nullptr && *v != '\0';
}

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
    if (fore) AppendFore(out, ForeOf(attr), options.Colours);
    if (fore && back) out += ';';
    if (back) AppendBack(out, BackOf(attr), options.Colours);
    out += 'm';
}

void BuildFrame(TerminalView& shown, const VideoMemory& next, const FrameOptions& options,
                std::string& out) {
    const bool full = !shown.Known;
    if (full) {
        // Default colours for the clear, so a larger terminal stays blank around us.
        out += "\x1b[0m\x1b[2J";
        shown.Attr = -1;
        shown.Row = shown.Col = 0;
    }
    const bool wantVisible = next.Shape != CursorShape::Hidden;
    // Hide before drawing, so a cursor on its way out does not wander over the cells.
    if (!wantVisible && shown.Visible != 0) {
        out += "\x1b[?25l";
        shown.Visible = 0;
    }
    for (int r = 0; r < ScreenRows; ++r) {
        for (int c = 0; c < ScreenCols; ++c) {
            const Cell cell = next.Cells[r][c];
            if (!full && shown.Screen.Cells[r][c] == cell) continue;
            if (shown.Row != r + 1 || shown.Col != c + 1) AppendMove(out, r + 1, c + 1);
            if (shown.Attr != cell.Attr) {
                AppendAttr(shown.Attr, cell.Attr, options, out);
                shown.Attr = cell.Attr;
            }
            if (options.Utf8)
                out += GlyphUtf8(cell.Char);
            else
                out += GlyphAscii(cell.Char);
            shown.Row = r + 1;
            shown.Col = c + 2;
            // After the last column the terminal waits to wrap; where its cursor
            // stands then differs between terminals, so treat it as unknown.
            if (shown.Col > ScreenCols) shown.Row = shown.Col = 0;
        }
    }
    std::copy(&next.Cells[0][0], &next.Cells[0][0] + ScreenRows * ScreenCols,
              &shown.Screen.Cells[0][0]);
    shown.Screen.CursorRow = next.CursorRow;
    shown.Screen.CursorCol = next.CursorCol;
    shown.Screen.Shape = next.Shape;
    shown.Known = true;
    if (!wantVisible) return;
    const int row = std::clamp(next.CursorRow, 1, ScreenRows);
    const int col = std::clamp(next.CursorCol, 1, ScreenCols);
    if (shown.Row != row || shown.Col != col) {
        AppendMove(out, row, col);
        shown.Row = row;
        shown.Col = col;
    }
    if (shown.Shape != static_cast<int>(next.Shape)) {
        const bool block = next.Shape == CursorShape::Block;
        if (options.LinuxCursor)
            out += block ? "\x1b[?6c" : "\x1b[?2c";
        else
            out += block ? "\x1b[1 q" : "\x1b[3 q";
        shown.Shape = static_cast<int>(next.Shape);
    }
    if (shown.Visible != 1) {
        out += "\x1b[?25h";
        shown.Visible = 1;
    }
}

bool LocaleIsUtf8(const TerminalEnv& env) {
    const char* v = IsSet(env.LcAll) ? env.LcAll : IsSet(env.LcCtype) ? env.LcCtype : env.Lang;
    if (!IsSet(v)) return false;
    std::string s(v);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) {
        return static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    });
    return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
}

FrameOptions ChooseFrameOptions(const TerminalEnv& env) {
    FrameOptions o;
    o.Utf8 = LocaleIsUtf8(env);
    const char* term = IsSet(env.Term) ? env.Term : "dumb";
    o.LinuxCursor = std::strcmp(term, "linux") == 0 || HasPrefix(term, "linux-");
    bool mono = IsSet(env.NoColor) || std::strcmp(term, "dumb") == 0 || HasSuffix(term, "-mono") ||
                HasSuffix(term, "-m");
    for (const char* t : MonoTerms) mono = mono || std::strcmp(term, t) == 0;
    const bool truecolour = IsSet(env.ColorTerm) && (std::strcmp(env.ColorTerm, "truecolor") == 0 ||
                                                     std::strcmp(env.ColorTerm, "24bit") == 0);
    o.Colours = mono ? ColourMode::Mono : truecolour ? ColourMode::TrueColour : ColourMode::Ansi16;
    return o;
}
