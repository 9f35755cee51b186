#include <gtest/gtest.h>

#include "kit/Screen.h"
#include "kit/Windows.h"
#include "tests/support/FakeHost.h"

TEST(Windows, CloseRestoresWhatWasBelow) {
    ResetFakeHost();
    WriteAt(5, 10, "under", ColourAttr(7, 1));
    const VideoMemory before = Video;
    OpenWindow(4, 8, 5, 20, ColourAttr(14, 0), "Title");
    EXPECT_EQ(TextAt(4, 8, 20), "╔══════Title═══════╗");
    EXPECT_EQ(TextAt(5, 8, 20), "║                  ║");
    CloseWindow();
    EXPECT_EQ(RowText(5), RowText(before, 5));
    EXPECT_EQ(AttrAt(5, 10), ColourAttr(7, 1));
    EXPECT_EQ(WindowDepth(), 0);
}

namespace {

// Fills the screen with a pattern so that anything a window fails to put back shows.
void FillPattern() {
    for (int r = 1; r <= ScreenRows; ++r)
        for (int c = 1; c <= ScreenCols; ++c)
            *CellAt(r, c) = Cell{static_cast<std::uint8_t>('a' + (r + c) % 26),
                                 static_cast<std::uint8_t>((r * 7 + c) & 0x7F)};
}

bool SameCells(const VideoMemory& a, const VideoMemory& b) {
    for (int r = 0; r < ScreenRows; ++r)
        for (int c = 0; c < ScreenCols; ++c)
            if (!(a.Cells[r][c] == b.Cells[r][c])) return false;
    return true;
}

}  // namespace

TEST(Windows, OpenDrawsFrameHeaderAndClearedInsideInItsAttribute) {
    ResetFakeHost();
    FillPattern();
    OpenWindow(15, 20, 5, 44, 0x0E, "[ Sounds or Window ]");
    EXPECT_EQ(TextAt(15, 20, 1), "╔");
    EXPECT_EQ(TextAt(15, 63, 1), "╗");
    EXPECT_EQ(TextAt(19, 20, 1), "╚");
    EXPECT_EQ(TextAt(19, 63, 1), "╝");
    EXPECT_EQ(TextAt(17, 20, 1), "║");
    EXPECT_EQ(TextAt(15, 32, 20), "[ Sounds or Window ]");
    EXPECT_EQ(TextAt(15, 31, 1), "═");
    EXPECT_EQ(TextAt(16, 21, 42), std::string(42, ' '));
    for (int r = 15; r <= 19; ++r) EXPECT_TRUE(AttrsAre(r, 20, 44, 0x0E)) << "row " << r;
    EXPECT_NE(AttrAt(16, 19), 0x0E);  // the pattern around it stays
    EXPECT_NE(AttrAt(14, 20), 0x0E);
    EXPECT_EQ(TextAttr, 0x0E);
}

TEST(Windows, OpenCentresItsHeaderAndCutsOneWiderThanTheTopLine) {
    struct Case {
        int width;
        std::string_view header;
        std::string_view topLine;  // from the window's column to two cells beyond it
    };
    // clang-format off
    const Case cases[] = {
        {8, "AB", "╔══AB══╗xx"},
        {8, "ABC", "╔═ABC══╗xx"},
        {8, "ABCDEF", "╔ABCDEF╗xx"},
        {8, "ABCDEFGHIJ", "╔ABCDEF╗xx"},  // cut to the inner width
        {3, "ABC", "╔A╗xxxxxxx"},
        {2, "ABC", "╔╗xxxxxxxx"},  // no room: no header
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.header << " in " << c.width);
        ResetFakeHost();
        Windows.ExplodeWindows = false;
        WriteAt(4, 10, "xxxxxxxxxx", 0x07);
        OpenWindow(4, 10, 3, c.width, 0x1E, c.header);
        EXPECT_EQ(TextAt(4, 10, 10), c.topLine);
        EXPECT_TRUE(AttrsAre(4, 10, c.width, 0x1E));
        EXPECT_EQ(AttrAt(4, 10 + c.width), 0x07);
    }
}

TEST(Windows, StackedWindowsCloseTopFirstAndGiveBackAttrAndCursor) {
    ResetFakeHost();
    FillPattern();
    const VideoMemory bare = Video;
    GotoRowCol(3, 4);
    OpenWindow(2, 2, 10, 30, 0x1F, "A");
    const VideoMemory withA = Video;
    GotoRowCol(6, 7);
    HideTextCursor();
    OpenWindow(5, 10, 10, 30, 0x4E, "B");
    EXPECT_EQ(WindowDepth(), 2);
    EXPECT_EQ(TextAttr, 0x4E);
    GotoRowCol(20, 20);
    SetCursorShape(CursorShape::Block);

    CloseWindow();
    EXPECT_EQ(WindowDepth(), 1);
    EXPECT_TRUE(SameCells(Video, withA));
    EXPECT_EQ(TextAttr, 0x1F);
    EXPECT_EQ(Video.CursorRow, 6);
    EXPECT_EQ(Video.CursorCol, 7);
    EXPECT_EQ(Video.Shape, CursorShape::Hidden);

    CloseWindow();
    EXPECT_EQ(WindowDepth(), 0);
    EXPECT_TRUE(SameCells(Video, bare));
    EXPECT_EQ(TextAttr, 7);
    EXPECT_EQ(Video.CursorRow, 3);
    EXPECT_EQ(Video.CursorCol, 4);
    EXPECT_EQ(Video.Shape, CursorShape::Underline);

    CloseWindow();  // nothing left to close: no change
    EXPECT_TRUE(SameCells(Video, bare));
    EXPECT_EQ(WindowDepth(), 0);
}

TEST(Windows, WindowPartlyOffTheScreenIsCutAndRestored) {
    ResetFakeHost();
    FillPattern();
    const VideoMemory before = Video;
    OpenWindow(20, 70, 10, 20, 0x0E, "Header");
    EXPECT_EQ(TextAt(20, 70, 1), "╔");
    EXPECT_TRUE(AttrsAre(25, 70, 11, 0x0E));
    CloseWindow();
    EXPECT_TRUE(SameCells(Video, before));
}

TEST(Windows, BoxCharactersStartSingleVerticalAndWindowsResetThemToDouble) {
    ResetFakeHost();
    EXPECT_EQ(Windows.CurrentBoxChars.Vertical, 179);
    EXPECT_EQ(Windows.CurrentBoxChars.Horizontal, 205);
    EXPECT_EQ(Windows.CurrentBoxChars.LowerRight, 190);
    EXPECT_EQ(Windows.CurrentBoxChars.UpperRight, 184);
    EXPECT_EQ(Windows.CurrentBoxChars.LowerLeft, 212);
    EXPECT_EQ(Windows.CurrentBoxChars.UpperLeft, 213);
    DrawBox(2, 2, 5, 4, 0x0F, 0x0F, "");
    EXPECT_EQ(TextAt(2, 2, 4), "╒══╕");
    EXPECT_EQ(TextAt(3, 2, 4), "│  │");
    EXPECT_EQ(TextAt(4, 2, 4), "╘══╛");

    OpenWindow(10, 10, 5, 10, 0x0E, "");
    DrawBox(11, 11, 14, 13, 0x0E, 0x0E, "");
    EXPECT_EQ(TextAt(11, 11, 4), "╔══╗");
    EXPECT_EQ(TextAt(13, 11, 4), "╚══╝");

    SetBoxChars('|', '-', 'd', 'c', 'b', 'a');  // argument order as the kit takes it
    DrawBox(11, 11, 14, 13, 0x0E, 0x0E, "");
    EXPECT_EQ(TextAt(11, 11, 4), "a--c");
    EXPECT_EQ(TextAt(12, 11, 4), "|  |");
    EXPECT_EQ(TextAt(13, 11, 4), "b--d");

    CloseWindow();
    EXPECT_EQ(Windows.CurrentBoxChars.Vertical, 186);
    EXPECT_EQ(Windows.CurrentBoxChars.UpperLeft, 201);
}

TEST(Windows, DrawBoxLeavesTheInsideAndCentresACutHeader) {
    struct Case {
        std::string_view header;
        std::string_view topLine;
        int headerCol;  // 0: no header drawn
    };
    // clang-format off
    const Case cases[] = {
        {"", "╒══════╕", 0},
        {"AB", "╒══AB══╕", 13},
        {"ABC", "╒═ABC══╕", 12},
        {"ABCDEF", "╒ABCDEF╕", 11},
        {"ABCDEFGHIJ", "╒ABCDEF╕", 11},  // cut to the inner width
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        ResetFakeHost();
        FillPattern();
        const VideoMemory before = Video;
        DrawBox(10, 4, 17, 7, 0x1F, 0x4E, c.header);
        EXPECT_EQ(TextAt(4, 10, 8), c.topLine);
        EXPECT_EQ(TextAt(7, 10, 8), "╘══════╛");
        EXPECT_EQ(AttrAt(4, 10), 0x1F);
        EXPECT_EQ(AttrAt(5, 17), 0x1F);
        if (c.headerCol != 0) {
            EXPECT_EQ(AttrAt(4, c.headerCol), 0x4E);
            EXPECT_EQ(AttrAt(4, c.headerCol - 1), 0x1F);
        }
        for (int r = 5; r <= 6; ++r)
            for (int col = 11; col <= 16; ++col)
                EXPECT_EQ(Video.Cells[r - 1][col - 1], before.Cells[r - 1][col - 1])
                    << "inside at " << r << "," << col;
    }
}

TEST(Windows, ExplodeGrowsAndShrinksIn15MsSteps) {
    ResetFakeHost();
    FillPattern();
    const VideoMemory before = Video;
    OpenWindow(5, 10, 9, 30, 0x0E, "X");
    const std::vector<int> opening = PauseLengths();
    ASSERT_FALSE(opening.empty());
    for (int ms : opening) EXPECT_EQ(ms, ExplodeStepMs);
    EXPECT_EQ(FakeNowMs, ExplodeStepMs * opening.size());

    // During the first step the frame is smaller than the window: the window's own
    // corner still shows what was below, and a corner stands further in.
    const VideoMemory& first = Timeline.front().Screen;
    EXPECT_EQ(first.Cells[4][9], before.Cells[4][9]);
    bool innerCorner = false;
    for (int r = 6; r <= 12; ++r)
        for (int c = 11; c <= 38; ++c) innerCorner |= first.Cells[r - 1][c - 1].Char == 201;
    EXPECT_TRUE(innerCorner);

    Timeline.clear();
    CloseWindow();
    const std::vector<int> closing = PauseLengths();
    EXPECT_EQ(closing.size(), opening.size());
    for (int ms : closing) EXPECT_EQ(ms, ExplodeStepMs);
    // While it shrinks, the window's corner already shows what was below.
    ASSERT_FALSE(Timeline.empty());
    EXPECT_EQ(Timeline.back().Screen.Cells[4][9], before.Cells[4][9]);
    EXPECT_TRUE(SameCells(Video, before));
}

TEST(Windows, WithoutExplodeAWindowOpensAndClosesInOneStep) {
    ResetFakeHost();
    Windows.ExplodeWindows = false;
    OpenWindow(1, 1, 25, 80, 0, "");
    // The window keeps the setting of its opening, so turning it on again at once
    // still closes this one in one step.
    Windows.ExplodeWindows = true;
    CloseWindow();
    EXPECT_TRUE(PauseLengths().empty());
    EXPECT_EQ(FakeNowMs, 0u);
}

TEST(Windows, ExplodeStepsStayInsideANarrowWindow) {
    ResetFakeHost();
    FillPattern();
    const VideoMemory before = Video;
    OpenWindow(5, 10, 9, 1, 0x0E, "");
    EXPECT_FALSE(PauseLengths().empty());
    for (int r = 5; r <= 13; ++r) {
        EXPECT_EQ(Video.Cells[r - 1][10], before.Cells[r - 1][10]) << "row " << r;
        EXPECT_EQ(Video.Cells[r - 1][8], before.Cells[r - 1][8]) << "row " << r;
    }
}
