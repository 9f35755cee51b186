#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "kit/Screen.h"
#include "tests/support/FakeHost.h"

namespace {

TEST(Screen, ColourAttrKeepsForegroundToFourBits) {
    struct Case {
        int fore, back;
        std::uint8_t attr;
    };
    const Case cases[] = {
        {14, 0, 0x0E}, {0, 7, 0x70}, {15, 1, 0x1F}, {16, 0, 0x00}, {31, 2, 0x2F}, {7, 15, 0xF7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fore << " on " << c.back);
        EXPECT_EQ(ColourAttr(c.fore, c.back), c.attr);
    }
}

TEST(Screen, WritesGoWhereToldInTheirAttributeAndLeaveTheCursor) {
    ResetFakeHost();
    GotoRowCol(2, 2);
    WriteAt(3, 10, "abc", 0x1E);
    WriteText("xyz", 4, 11, 0x2F);  // text first, then row and column
    EXPECT_EQ(TextAt(3, 9, 5), " abc ");
    EXPECT_TRUE(AttrsAre(3, 10, 3, 0x1E));
    EXPECT_EQ(AttrAt(3, 13), 7);
    EXPECT_EQ(TextAt(4, 11, 3), "xyz");
    EXPECT_TRUE(AttrsAre(4, 11, 3, 0x2F));
    EXPECT_EQ(Video.CursorRow, 2);
    EXPECT_EQ(Video.CursorCol, 2);
}

TEST(Screen, WritesPastTheEdgeAreCut) {
    struct Case {
        int row, col;
        std::string_view text;
        int changedCells;  // how many cells of the screen end up written
    };
    const Case cases[] = {
        {1, 78, "abcde", 3},    {25, 80, "xy", 1},
        {1, 0, "abc", 2},       {1, -5, "abc", 0},
        {0, 1, "abc", 0},       {26, 1, "abc", 0},
        {-3, 1, "abc", 0},      {1, INT_MAX, "abc", 0},
        {1, INT_MIN, "abc", 0}, {5, 1, std::string_view("0123456789", 10), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " col " << c.col);
        ResetFakeHost();
        const VideoMemory before = Video;
        WriteAt(c.row, c.col, c.text, 0x4F);
        int changed = 0;
        for (int r = 0; r < ScreenRows; ++r)
            for (int k = 0; k < ScreenCols; ++k)
                changed += !(Video.Cells[r][k] == before.Cells[r][k]);
        EXPECT_EQ(changed, c.changedCells);
    }
    ResetFakeHost();
    WriteAt(1, 78, "abcde", 0x4F);
    EXPECT_EQ(TextAt(1, 78, 3), "abc");
    EXPECT_EQ(TextAt(2, 1, 2), "  ");  // nothing wraps onto the next row
}

TEST(Screen, ClearScreenBlanksInTextAttrAndHomesTheCursor) {
    ResetFakeHost();
    WriteAt(7, 7, "junk", 0x4F);
    GotoRowCol(10, 20);
    TextAttr = 0x1E;
    ClearScreen();
    for (int r = 1; r <= ScreenRows; ++r) {
        EXPECT_EQ(RowText(r), std::string(ScreenCols, ' '));
        EXPECT_TRUE(AttrsAre(r, 1, ScreenCols, 0x1E));
    }
    EXPECT_EQ(Video.CursorRow, 1);
    EXPECT_EQ(Video.CursorCol, 1);
}

TEST(Screen, RecolourKeepsCharactersAndStopsAtTheEdge) {
    ResetFakeHost();
    WriteAt(12, 29, "26 ", 0x70);
    Recolour(3, 12, 29, 0x0E);
    EXPECT_EQ(TextAt(12, 29, 3), "26 ");
    EXPECT_TRUE(AttrsAre(12, 29, 3, 0x0E));
    EXPECT_EQ(AttrAt(12, 32), 7);

    Recolour(5, 3, 78, 0x0E);
    EXPECT_TRUE(AttrsAre(3, 78, 3, 0x0E));
    EXPECT_EQ(AttrAt(4, 1), 7);
}

TEST(Screen, FormatNumberFillsTheFirstRunOfHashes) {
    struct Case {
        std::string_view mask;
        long value;
        std::string_view out;
    };
    const Case cases[] = {
        {"Column: ##", 5, "Column:  5"},
        {"Column: ##", 15, "Column: 15"},
        {"Row: ##", 0, "Row:  0"},
        {"Width: ##", 99, "Width: 99"},
        {"Width: ##", 100, "Width: **"},
        {"Width: ##", 65535, "Width: **"},
        {"##-##", 7, " 7-##"},  // only the first run
        {"no hashes", 7, "no hashes"},
        {"###", -5, " -5"},
        {"#", 10, "*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mask << " " << c.value);
        EXPECT_EQ(FormatNumber(c.mask, c.value), c.out);
    }
}

TEST(Screen, CursorShapes) {
    ResetFakeHost();
    EXPECT_EQ(Video.Shape, CursorShape::Underline);
    HideTextCursor();
    EXPECT_EQ(Video.Shape, CursorShape::Hidden);
    ShowTextCursor();
    EXPECT_EQ(Video.Shape, CursorShape::Underline);
}

TEST(Screen, PauseAndBellGoThroughTheHost) {
    ResetFakeHost();
    Pause(1000);
    Bell();
    EXPECT_EQ(PauseLengths(), std::vector<int>{1000});
    EXPECT_EQ(FakeNowMs, 1000u);
    EXPECT_EQ(BellCount(), 1);
}

}  // namespace
