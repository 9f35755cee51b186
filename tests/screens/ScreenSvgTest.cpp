#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/Video.h"
#include "tests/support/ScreenSvg.h"

namespace {

struct Put {
    int Row, Col;  // 1-based
    const char* Text;
    std::uint8_t Attr;
};

VideoMemory ScreenWith(const std::vector<Put>& puts) {
    VideoMemory s{};
    for (auto& row : s.Cells)
        for (Cell& c : row) c = Cell{' ', 7};
    s.CursorRow = s.CursorCol = 1;
    s.Shape = CursorShape::Hidden;
    for (const Put& p : puts)
        for (int i = 0; p.Text[i]; ++i)
            s.Cells[p.Row - 1][p.Col - 1 + i] = Cell{static_cast<std::uint8_t>(p.Text[i]), p.Attr};
    return s;
}

int Count(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(ScreenSvg, CellsBecomeRectanglesAndTexts) {
    struct SvgCase {
        const char* Name;
        std::vector<Put> Puts;
        std::vector<std::string> Has;
        std::vector<std::string> HasNot;
    };
    const std::vector<SvgCase> cases = {
        {"yellow on blue at row 2, column 3",
         {{2, 3, "Hi", 0x1E}},
         {"<rect x=\"18\" y=\"16\" width=\"18\" height=\"16\" fill=\"#0000AA\"/>",
          "<text x=\"18\" y=\"28\" fill=\"#FFFF55\" textLength=\"18\">Hi</text>"},
         {}},
        {"the blink bit gives a bright background",
         {{1, 1, "x", 0xC0}},
         {"fill=\"#FF5555\"/>", "fill=\"#000000\" textLength=\"9\">x</text>"},
         {}},
        {"every colour of the palette",
         {{1, 1, "0", 0x08},
          {1, 2, "1", 0x19},
          {1, 3, "2", 0x2A},
          {1, 4, "3", 0x3B},
          {1, 5, "4", 0x4C},
          {1, 6, "5", 0x5D},
          {1, 7, "6", 0x6E},
          {1, 8, "7", 0x7F}},
         {"#0000AA\"/>", "#00AA00\"/>", "#00AAAA\"/>", "#AA0000\"/>", "#AA00AA\"/>", "#AA5500\"/>",
          "#AAAAAA\"/>", "#555555\" textLength=\"9\">0<", "#5555FF\" textLength=\"9\">1<",
          "#55FF55\" textLength=\"9\">2<", "#55FFFF\" textLength=\"9\">3<",
          "#FF5555\" textLength=\"9\">4<", "#FF55FF\" textLength=\"9\">5<",
          "#FFFF55\" textLength=\"9\">6<", "#FFFFFF\" textLength=\"9\">7<"},
         {}},
        {"markup characters are escaped",
         {{1, 1, "<a&b>", 7}},
         {">&lt;a&amp;b&gt;</text>"},
         {"<a&b>"}},
        {"code page 437 glyphs", {{1, 1, "\xC9\xCD\xBB\x01", 7}}, {">╔═╗☺</text>"}, {}},
        {"blanks of another colour stay inside a run",
         {{1, 1, "ab", 7}, {1, 3, "  ", 0x1F}, {1, 5, "c", 7}},
         {"textLength=\"45\">ab  c</text>"},
         {}},
        {"a new foreground starts a new run",
         {{1, 1, "ab", 7}, {1, 3, "c", 0x0E}},
         {"<text x=\"0\" y=\"12\" fill=\"#AAAAAA\" textLength=\"18\">ab</text>",
          "<text x=\"18\" y=\"12\" fill=\"#FFFF55\" textLength=\"9\">c</text>"},
         {}},
        {"trailing blanks are no part of a run",
         {{3, 78, "z  ", 7}},
         {"textLength=\"9\">z</text>"},
         {"z </text>"}},
    };
    for (const SvgCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string svg = ScreenSvg(ScreenWith(c.Puts), "t");
        for (const std::string& s : c.Has) EXPECT_NE(svg.find(s), std::string::npos) << s;
        for (const std::string& s : c.HasNot) EXPECT_EQ(svg.find(s), std::string::npos) << s;
    }
}

TEST(ScreenSvg, BlankScreenIsOnlyTheCanvas) {
    const std::string svg = ScreenSvg(ScreenWith({}), "Empty <screen>");
    EXPECT_EQ(Count(svg, "<text"), 0);
    EXPECT_EQ(Count(svg, "<rect"), 1);  // the black canvas
    EXPECT_NE(svg.find("width=\"720\" height=\"400\" viewBox=\"0 0 720 400\""), std::string::npos);
    EXPECT_NE(svg.find("<title>Empty &lt;screen&gt;</title>"), std::string::npos);
    EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
}

TEST(ScreenSvg, CursorByShape) {
    VideoMemory s = ScreenWith({{5, 10, "7", 0x0E}});
    s.CursorRow = 5;
    s.CursorCol = 10;
    const struct {
        CursorShape Shape;
        const char* Rect;  // empty: no cursor drawn
    } cases[] = {
        {CursorShape::Hidden, ""},
        {CursorShape::Underline,
         "<rect x=\"81\" y=\"78\" width=\"9\" height=\"2\" fill=\"#FFFF55\"/>"},
        {CursorShape::Block,
         "<rect x=\"81\" y=\"64\" width=\"9\" height=\"16\" fill=\"#FFFF55\"/>"},
    };
    for (const auto& c : cases) {
        s.Shape = c.Shape;
        const std::string svg = ScreenSvg(s, "c");
        if (*c.Rect == '\0')
            EXPECT_EQ(svg.find("fill-opacity"), std::string::npos);
        else
            EXPECT_NE(svg.find(c.Rect), std::string::npos) << c.Rect;
    }
    s.Shape = CursorShape::Underline;
    s.CursorRow = 26;  // off the screen: nothing, and no read outside the cells
    EXPECT_EQ(ScreenSvg(s, "c").find("fill-opacity"), std::string::npos);
}

TEST(ScreenSvg, SameScreenSameBytes) {
    const VideoMemory a = ScreenWith({{1, 1, "same", 0x1E}});
    VideoMemory b = a;
    EXPECT_EQ(ScreenSvg(a, "x"), ScreenSvg(b, "x"));
    b.Cells[24][79].Attr = 0x17;  // the last cell's background only
    EXPECT_NE(ScreenSvg(a, "x"), ScreenSvg(b, "x"));
}
