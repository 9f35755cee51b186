/*
 * Drives the marker defaults dialog with scripted keys on a fake host and checks the screen, the
 * bell and the config block bytes it leaves. A test that looks at the open dialog sets
 * StopWhenKeysRunOut, so that MarkerDialog throws KeysRanOut once it wants a key that was not
 * queued, and Video then holds the picture of that moment. The others queue a script ending the
 * dialog and compare the whole block with FactoryWith. Block and host are global state, so a test
 * resets them before it sets up its own values and keys.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "dialogs/Dialogs.h"
#include "kit/Keys.h"
#include "kit/Screen.h"
#include "kit/Windows.h"
#include "tests/support/FakeHost.h"
#include "tests/support/ReservedBytes.h"

namespace {

using Keys = std::vector<KeyWord>;

// The scan code is the same for every character, so only the character byte tells these keys
// apart.
KeyWord Ch(char ch) { return MakeKeyWord(0x1E, static_cast<std::uint8_t>(ch)); }

// Worked out on each call because DialogFore is a variable, not a constant.
std::uint8_t DialogAttr() { return ColourAttr(DialogFore, 0); }

std::array<std::uint8_t, ConfigBlockSize> BlockNow() {
    std::array<std::uint8_t, ConfigBlockSize> b{};
    std::memcpy(b.data(), BlockBytes(), ConfigBlockSize);
    return b;
}

// The factory block with the three marker words replaced.
std::array<std::uint8_t, ConfigBlockSize> FactoryWith(std::uint16_t col, std::uint16_t row,
                                                      std::uint16_t width) {
    std::array<std::uint8_t, ConfigBlockSize> b = FactoryBlock;
    // Stores a word low byte first: 1234 is 0x04D2, so 0xD2 goes to at and 0x04 to at + 1.
    const auto put = [&b](std::size_t at, std::uint16_t v) {
        b[at] = static_cast<std::uint8_t>(v & 0xFF);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put(109, col);
    put(111, row);
    put(115, width);
    return b;
}

TEST(MarkerDialog, WindowMasksHintAndFirstFieldInPlace) {
    ResetFakeHost();
    ResetConfigBlock();
    StopWhenKeysRunOut = true;
    // With no key queued the dialog draws itself, asks for its first key and throws, which leaves
    // its window on the screen.
    EXPECT_THROW(MarkerDialog(), KeysRanOut);
    EXPECT_EQ(TextAt(10, 18, 1), "╔");
    EXPECT_EQ(TextAt(14, 53, 1), "╝");
    EXPECT_EQ(TextAt(10, 22, 26), "═[ Marker Block Defaults ]");
    EXPECT_EQ(TextAt(14, 24, 23), "═[ Press Esc to save ]═");
    // Field 1 being edited: its value left-aligned in 112; the others through their masks.
    EXPECT_EQ(TextAt(12, 19, 33), "  Column: 5   Row: 15  Width: 26 ");
    // The row splits into columns 21-28, 29-31 and 32-52: only the three cells of the field being
    // edited carry attribute 112.
    EXPECT_TRUE(AttrsAre(12, 21, 8, DialogAttr()));
    EXPECT_TRUE(AttrsAre(12, 29, 3, 112));
    EXPECT_TRUE(AttrsAre(12, 32, 21, DialogAttr()));
    EXPECT_EQ(Video.CursorRow, 12);
    EXPECT_EQ(Video.CursorCol, 29);
    EXPECT_EQ(Video.Shape, CursorShape::Underline);
}

// A refused value rings once and keeps the field, and the next digit replaces its text: after "-5"
// and Enter, typing 4 gives 4. In "Right then a digit" the cursor steps over the 1 of 15 and the 9
// lands on the 5, which gives 19.
TEST(MarkerDialog, KeysMoveBetweenFieldsAndStoreWords) {
    const KeyWord ctrlBreak = KeyCtrlBreak;
    struct Case {
        const char* what;
        Keys keys;
        std::uint16_t col, row, width;
        int bells;
    };
    // clang-format off
    const Case cases[] = {
        {"Esc first changes nothing",     {KeyEsc},                                    5, 15, 26, 0},
        {"Ctrl-Break ends too",           {ctrlBreak},                                 5, 15, 26, 0},
        {"typing replaces, Esc stores",   {Ch('7'), KeyEsc},                           7, 15, 26, 0},
        {"Enter goes to the row",         {KeyEnter, Ch('9'), KeyEsc},                 5,  9, 26, 0},
        {"Down goes to the row",          {KeyDown, Ch('9'), KeyEsc},                  5,  9, 26, 0},
        {"PgDn acts like Down",           {KeyPgDn, Ch('9'), KeyEsc},                  5,  9, 26, 0},
        {"Ctrl-M acts like Down",         {CtrlKey('M'), Ch('9'), KeyEsc},             5,  9, 26, 0},
        {"Up from the column wraps",      {KeyUp, Ch('3'), Ch('0'), KeyEsc},           5, 15, 30, 0},
        {"Up twice reaches the row",      {KeyUp, KeyUp, Ch('6'), KeyEsc},             5,  6, 26, 0},
        {"Enter from the width wraps",    {KeyEnter, KeyEnter, KeyEnter, Ch('1'), KeyEsc}, 1, 15, 26, 0},
        {"Down from the width wraps",     {KeyDown, KeyDown, KeyDown, Ch('2'), KeyEsc},    2, 15, 26, 0},
        {"all three in turn",             {Ch('1'), KeyEnter, Ch('2'), KeyEnter, Ch('3'), KeyEsc}, 1, 2, 3, 0},
        {"Right then a digit",            {KeyEnter, KeyRight, Ch('9'), KeyEsc},       5, 19, 26, 0},
        {"hexadecimal",                   {Ch('$'), Ch('F'), KeyEsc},                 15, 15, 26, 0},
        {"zero accepted",                 {Ch('0'), KeyEsc},                           0, 15, 26, 0},
        {"negative refused, same field",  {Ch('-'), Ch('5'), KeyEnter, Ch('4'), KeyEsc},   4, 15, 26, 1},
        {"letters refused on Esc",        {Ch('a'), Ch('b'), KeyEsc, Ch('8'), KeyEsc},     8, 15, 26, 1},
        {"empty refused",                 {CtrlKey('Y'), KeyDown, Ch('4'), KeyDown, KeyEsc}, 4, 15, 26, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetFakeHost();
        ResetConfigBlock();
        for (KeyWord k : c.keys) QueueKey(k);
        MarkerDialog();
        // Comparing the whole block also catches a key that changes a byte outside the three
        // words.
        EXPECT_EQ(BlockNow(), FactoryWith(c.col, c.row, c.width));
        EXPECT_EQ(BellCount(), c.bells);
        // A key left over would mean that the dialog ended too early.
        EXPECT_EQ(QueuedKeys(), 0);
    }
}

TEST(MarkerDialog, LeftFieldGoesBackToDialogColoursKeepingItsText) {
    ResetFakeHost();
    ResetConfigBlock();
    StopWhenKeysRunOut = true;
    QueueKeys({Ch('7'), KeyEnter});
    EXPECT_THROW(MarkerDialog(), KeysRanOut);
    EXPECT_EQ(TextAt(12, 29, 3), "7  ");
    EXPECT_TRUE(AttrsAre(12, 29, 3, DialogAttr()));
    EXPECT_EQ(TextAt(12, 38, 3), "15 ");
    EXPECT_TRUE(AttrsAre(12, 38, 3, 112));
    EXPECT_EQ(Video.CursorCol, 38);
}

TEST(MarkerDialog, ValuesOfHundredAndMoreShowStarsAndKeepTwoDigits) {
    ResetFakeHost();
    ResetConfigBlock();
    WriteWord(ConfigBlock.MarkRow, 150);
    WriteWord(ConfigBlock.MarkWidth, 1234);
    StopWhenKeysRunOut = true;
    EXPECT_THROW(MarkerDialog(), KeysRanOut);
    // The masks have two places, so 150 and 1234 cannot be shown and come out as stars.
    EXPECT_EQ(TextAt(12, 33, 18), "Row: **  Width: **");

    ResetFakeHost();
    WriteWord(ConfigBlock.MarkRow, 150);
    WriteWord(ConfigBlock.MarkWidth, 1234);
    // Passing through a field stores what its editor holds, two digits at most: 150 becomes 15 and
    // 1234 becomes 12. The 15 equals the factory row, but here it comes from the 150 written
    // above.
    QueueKeys({KeyEnter, KeyEnter, KeyEsc});
    MarkerDialog();
    EXPECT_EQ(BlockNow(), FactoryWith(5, 15, 12));
}

TEST(MarkerDialog, ClosingRestoresTheScreenAndKeepsOtherBytes) {
    ResetFakeHost();
    ResetConfigBlock();
    // A value that depends on the offset shows bytes that moved as well as bytes that were lost.
    for (const std::size_t at : ReservedOffsets())
        BlockBytes()[at] = static_cast<std::uint8_t>(0xAB + at);
    // Each row gets its own letter and attribute, so a row put back in the wrong place is noticed.
    for (int r = 1; r <= ScreenRows; ++r)
        WriteAt(r, 1, std::string(ScreenCols, static_cast<char>('a' + r)),
                static_cast<std::uint8_t>(r));
    GotoRowCol(3, 3);
    const VideoMemory before = Video;
    QueueKeys({Ch('9'), Ch('9'), KeyDown, Ch('9'), Ch('9'), KeyDown, Ch('9'), Ch('9'), KeyEsc});
    MarkerDialog();
    auto expected = FactoryWith(99, 99, 99);
    for (const std::size_t at : ReservedOffsets())
        expected[at] = static_cast<std::uint8_t>(0xAB + at);
    EXPECT_EQ(BlockNow(), expected);
    for (int r = 1; r <= ScreenRows; ++r) {
        EXPECT_EQ(RowText(r), RowText(before, r));
        EXPECT_TRUE(AttrsAre(r, 1, ScreenCols, static_cast<std::uint8_t>(r)));
    }
    EXPECT_EQ(Video.Shape, CursorShape::Hidden);
    EXPECT_EQ(WindowDepth(), 0);
}

}  // namespace
