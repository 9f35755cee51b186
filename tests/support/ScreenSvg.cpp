#include "tests/support/ScreenSvg.h"

#include <cstdint>
#include <cstdio>

#include "base/CodePage.h"
#include "host/HostOutput.h"

namespace {

// Baseline of the glyphs within a cell, and the font that fills a cell best.
constexpr int Baseline = 12;
constexpr int FontSize = 15;  // an advance of 9 pixels in the usual monospace fonts
constexpr const char* FontFamily = "DejaVu Sans Mono, Consolas, Menlo, monospace";

int ForeOf(std::uint8_t attr) { return attr & 0x0F; }
// As the terminal back-end shows it: the blink bit makes the background bright.
int BackOf(std::uint8_t attr) { return (attr >> 4 & 0x07) | (attr & 0x80 ? 8 : 0); }

std::string Colour(int cga) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(CgaPalette[cga]));
    return text;
}

void AppendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
}

// Codes whose glyph is empty: a run of text may pass over them whatever their colour.
bool IsBlank(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; }

void AppendRect(std::string& out, int x, int y, int w, int h, int cga) {
    out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
           std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" fill=\"" + Colour(cga) +
           "\"/>\n";
}

// Background: per row, one rectangle per run of one colour; black is the canvas.
void AppendBackgrounds(std::string& out, const VideoMemory& screen) {
    for (int r = 0; r < ScreenRows; ++r) {
        for (int c = 0; c < ScreenCols;) {
            const int back = BackOf(screen.Cells[r][c].Attr);
            int end = c + 1;
            while (end < ScreenCols && BackOf(screen.Cells[r][end].Attr) == back) ++end;
            if (back != 0)
                AppendRect(out, c * SvgCellWidth, r * SvgCellHeight, (end - c) * SvgCellWidth,
                           SvgCellHeight, back);
            c = end;
        }
    }
}

// Text: per row, one element per run of one foreground colour, blanks of any colour
// included inside a run. textLength pins the run to its cells whatever the font.
void AppendTexts(std::string& out, const VideoMemory& screen) {
    for (int r = 0; r < ScreenRows; ++r) {
        const Cell* row = screen.Cells[r];
        for (int c = 0; c < ScreenCols;) {
            if (IsBlank(row[c].Char)) {
                ++c;
                continue;
            }
            const int fore = ForeOf(row[c].Attr);
            int end = c + 1;  // one past the last non-blank cell of the run
            for (int i = c + 1; i < ScreenCols; ++i) {
                if (IsBlank(row[i].Char)) continue;
                if (ForeOf(row[i].Attr) != fore) break;
                end = i + 1;
            }
            out += "<text x=\"" + std::to_string(c * SvgCellWidth) + "\" y=\"" +
                   std::to_string(r * SvgCellHeight + Baseline) + "\" fill=\"" + Colour(fore) +
                   "\" textLength=\"" + std::to_string((end - c) * SvgCellWidth) + "\">";
            for (int i = c; i < end; ++i) AppendEscaped(out, GlyphUtf8(row[i].Char));
            out += "</text>\n";
            c = end;
        }
    }
}

// The cursor in the foreground colour of its cell: two lines at the bottom for the
// normal shape, the whole cell for the block.
void AppendCursor(std::string& out, const VideoMemory& screen) {
    if (screen.Shape == CursorShape::Hidden) return;
    const int r = screen.CursorRow - 1, c = screen.CursorCol - 1;
    if (r < 0 || r >= ScreenRows || c < 0 || c >= ScreenCols) return;
    const int fore = ForeOf(screen.Cells[r][c].Attr);
    const int height = screen.Shape == CursorShape::Block ? SvgCellHeight : 2;
    out += "<g fill-opacity=\"0.7\">\n";
    AppendRect(out, c * SvgCellWidth, (r + 1) * SvgCellHeight - height, SvgCellWidth, height, fore);
    out += "</g>\n";
}

}  // namespace

std::string ScreenSvg(const VideoMemory& screen, std::string_view title) {
    const std::string w = std::to_string(ScreenCols * SvgCellWidth);
    const std::string h = std::to_string(ScreenRows * SvgCellHeight);
    std::string out;
    out.reserve(16384);
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
           "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
    out += "<title>";
    AppendEscaped(out, title);
    out += "</title>\n";
    out += "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"" + Colour(0) + "\"/>\n";
    out += "<g shape-rendering=\"crispEdges\">\n";
    AppendBackgrounds(out, screen);
    out += "</g>\n";
    out += std::string("<g font-family=\"") + FontFamily + "\" font-size=\"" +
           std::to_string(FontSize) + "\" xml:space=\"preserve\">\n";
    AppendTexts(out, screen);
    out += "</g>\n";
    AppendCursor(out, screen);
    out += "</svg>\n";
    return out;
}
