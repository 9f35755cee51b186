/*
 * Drives the colour dialog with queued keys on a fake host and checks what it draws and what it
 * stores. A test resets the host and normally the configuration block, queues keys, runs
 * ColourDialog and then reads the fake screen or the four colour words. A run that ends with Esc
 * shows the state after closing. With StopWhenKeysRunOut set and no Esc queued, the dialog is left
 * by the KeysRanOut exception instead, so the screen can be examined as it stood while the dialog
 * was open.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/Dialogs.h"
#include "kit/Keys.h"
#include "kit/Screen.h"
#include "kit/Windows.h"
#include "tests/support/FakeHost.h"

namespace {

using Keys = std::vector<KeyWord>;

// The four colour words in the block's order. The defaulted comparison lets one EXPECT_EQ check
// them together, so a key that also changed a neighbouring colour fails the test.
struct Colours {
    std::uint16_t markFore, markBack, helpFore, helpBack;
    bool operator==(const Colours&) const = default;
};

Colours ColoursNow() {
    return {ReadWord(ConfigBlock.MarkFore), ReadWord(ConfigBlock.MarkBack),
            ReadWord(ConfigBlock.HelpFore), ReadWord(ConfigBlock.HelpBack)};
}

// Lets a failed EXPECT_EQ print the colours readably; the factory values come out as "0/7 15/1".
std::ostream& operator<<(std::ostream& os, const Colours& c) {
    return os << c.markFore << "/" << c.markBack << " " << c.helpFore << "/" << c.helpBack;
}

Keys Repeat(KeyWord key, int times) { return Keys(static_cast<std::size_t>(times), key); }

// Takes its left side by value and appends to that copy, so that the tables below can write a run
// of keys followed by Esc.
Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ColourDialog, BlackScreenWithInstructionBoxAndFactorySamples) {
    ResetFakeHost();
    ResetConfigBlock();
    // Something must be on the screen beforehand, or the check that the dialog blacks it out would
    // prove nothing.
    WriteAt(3, 3, "menu", 0x1E);
    StopWhenKeysRunOut = true;
    EXPECT_THROW(ColourDialog(), KeysRanOut);

    EXPECT_EQ(AttrAt(1, 1), 0);
    EXPECT_EQ(AttrAt(25, 1), 0);
    EXPECT_EQ(TextAt(3, 3, 4), "    ");
    EXPECT_TRUE(AttrsAre(3, 2, 8, 0));
    // The instruction box in single vertical, double horizontal lines.
    EXPECT_EQ(TextAt(11, 47, 2), "╒═");
    EXPECT_EQ(TextAt(11, 78, 2), "═╕");
    EXPECT_EQ(TextAt(25, 47, 2), "╘═");
    EXPECT_EQ(TextAt(25, 78, 2), "═╛");
    EXPECT_EQ(TextAt(17, 47, 1), "│");
    EXPECT_EQ(AttrAt(11, 47), 15);
    EXPECT_EQ(AttrAt(25, 79), 15);
    EXPECT_EQ(TextAt(12, 55, 15), " Marking Block ");
    EXPECT_EQ(TextAt(13, 48, 28), " Use up arrow key to change ");
    EXPECT_EQ(TextAt(18, 49, 18), "       Help Window");
    EXPECT_EQ(TextAt(21, 49, 28), "rightarrow key to change the");
    EXPECT_EQ(TextAt(22, 49, 18), "background color. ");
    EXPECT_EQ(TextAt(17, 48, 31), std::string(31, ' '));
    EXPECT_EQ(TextAt(23, 48, 31), std::string(31, ' '));
    EXPECT_TRUE(AttrsAre(21, 49, 28, 15));
    EXPECT_EQ(TextAt(24, 48, 31), "      Press <Esc> to save      ");
    EXPECT_TRUE(AttrsAre(24, 48, 31, 112));
    EXPECT_EQ(AttrAt(24, 47), 15);  // the box's left side
    EXPECT_EQ(AttrAt(24, 79), 15);

    // Factory samples: black on light grey, white on blue.
    EXPECT_EQ(TextAt(9, 6, 41), "  This is a sample of the marking block  ");
    // An attribute is the background times 16 plus the foreground: 7 * 16 + 0 = 112 here, and 1 *
    // 16 + 15 = 31 for the help sample. Only the 39 cells from column 7 to 45 are coloured; the
    // outer blanks at columns 6 and 46 stay black.
    EXPECT_TRUE(AttrsAre(9, 7, 39, 112));
    EXPECT_EQ(AttrAt(9, 6), 0);
    EXPECT_EQ(AttrAt(9, 46), 0);
    EXPECT_EQ(TextAt(4, 10, 32), "╒══════════════════════════════╕");
    EXPECT_EQ(TextAt(5, 10, 32), "│ This is a sample of the help │");
    EXPECT_EQ(TextAt(6, 10, 32), "│ screen colors.               │");
    EXPECT_EQ(TextAt(7, 10, 32), "╘══════════════════════════════╛");
    for (int r = 4; r <= 7; ++r) EXPECT_TRUE(AttrsAre(r, 10, 32, 31)) << "row " << r;
    EXPECT_EQ(AttrAt(5, 42), 0);

    EXPECT_EQ(Video.Shape, CursorShape::Hidden);
    // The explode effect would leave pauses in the host's record. The dialog must do without it
    // and yet leave the shared switch on, which the next line checks.
    EXPECT_TRUE(PauseLengths().empty());  // no explode effect
    EXPECT_TRUE(Windows.ExplodeWindows);  // for every other window
}

TEST(ColourDialog, ArrowScanCodesStepTheirColourAndWrap) {
    // Keypad keys with a digit carry the arrows' scan codes but another character, so they step a
    // colour only if the dialog goes by the scan code.
    const KeyWord pad8 = MakeKeyWord(ScanUp, '8'), pad2 = MakeKeyWord(ScanDown, '2');
    const KeyWord pad4 = MakeKeyWord(ScanLeft, '4'), pad6 = MakeKeyWord(ScanRight, '6');
    struct Case {
        const char* what;
        Keys keys;
        Colours after;
    };
    // Factory: marking 0 on 7, help 15 on 1.
    const Case cases[] = {
        {"Esc first changes nothing", {KeyEsc}, {0, 7, 15, 1}},
        {"Up steps MarkFore", {KeyUp, KeyEsc}, {1, 7, 15, 1}},
        {"Down steps MarkBack, wrapping", {KeyDown, KeyEsc}, {0, 0, 15, 1}},
        {"Left steps HelpFore, wrapping", {KeyLeft, KeyEsc}, {0, 7, 0, 1}},
        {"Right steps HelpBack", {KeyRight, KeyEsc}, {0, 7, 15, 2}},
        {"keypad digits step too", {pad8, pad2, pad4, pad6, KeyEsc}, {1, 0, 0, 2}},
        {"sixteen Ups come round", Repeat(KeyUp, 16) + Keys{KeyEsc}, {0, 7, 15, 1}},
        {"eight Downs come round", Repeat(KeyDown, 8) + Keys{KeyEsc}, {0, 7, 15, 1}},
        {"sixteen Lefts come round", Repeat(KeyLeft, 16) + Keys{KeyEsc}, {0, 7, 15, 1}},
        {"eight Rights come round", Repeat(KeyRight, 8) + Keys{KeyEsc}, {0, 7, 15, 1}},
        {"other keys ignored",
         {KeyEnter, MakeKeyWord(45, 'x'), KeyF1, KeyPgDn, KeyCtrlBreak, KeyHome, KeyEsc},
         {0, 7, 15, 1}},
        {"any key of scan code 1 ends", {KeyUp, MakeKeyWord(ScanEsc, 0), KeyUp}, {1, 7, 15, 1}},
    };
    // Foregrounds run from 0 to 15 and backgrounds from 0 to 7, hence the full rounds of 16 and 8
    // steps. In the last case an Up is queued behind the key that ends the dialog; MarkFore stays
    // 1 and not 2, so that key was not acted on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetFakeHost();
        ResetConfigBlock();
        for (KeyWord k : c.keys) QueueKey(k);
        ColourDialog();
        EXPECT_EQ(ColoursNow(), c.after);
        // Keys the dialog has no use for are passed over silently, without a bell.
        EXPECT_EQ(BellCount(), 0);
    }
}

// The hidden cursor rests on the first letter of the sample the last arrow key
// changed, for braille displays and screen readers that follow it; the focus before
// the dialog comes back with the menu.
TEST(ColourDialog, TheCursorRestsOnTheSampleBeingChanged) {
    const std::string mark = "This is a sample of the marking block";
    const std::string help = "This is a sample of the help";
    struct Case {
        const char* Name;
        Keys Typed;
        const std::string& Sample;
    };
    // Rows hold references to the two strings above, which must outlive the table. The Typed lists
    // have no Esc: closing the dialog would put the focus back before it could be checked.
    const Case cases[] = {
        {"at the start, the marking block's", {}, mark},
        {"Up: the marking block's", {KeyUp}, mark},
        {"Left: the help window's", {KeyLeft}, help},
        {"Right: the help window's", {KeyUp, KeyRight}, help},
        {"Down: the marking block's again", {KeyLeft, KeyDown}, mark},
        {"another key leaves it", {KeyRight, KeyF1, KeyEnter}, help},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetFakeHost();
        ResetConfigBlock();
        for (KeyWord k : c.Typed) QueueKey(k);
        StopWhenKeysRunOut = true;
        EXPECT_THROW(ColourDialog(), KeysRanOut);
        EXPECT_EQ(Video.Shape, CursorShape::Hidden);
        // Screen positions count from 1, so the focus must be a real position before text is read
        // from there.
        ASSERT_GE(Video.FocusRow, 1);
        ASSERT_GE(Video.FocusCol, 1);
        // Reading the whole sample from the focus position proves that the cursor is on its first
        // letter, without fixing the row and column here.
        EXPECT_EQ(TextAt(Video.FocusRow, Video.FocusCol, static_cast<int>(c.Sample.size())),
                  c.Sample);
    }
    ResetFakeHost();
    ResetConfigBlock();
    // A focus set before the dialog opens, then moved by Left to the help sample, must be back at
    // row 8, column 6 after Esc.
    SetFocus(8, 6);
    QueueKeys({KeyLeft, KeyEsc});
    ColourDialog();
    EXPECT_EQ(Video.FocusRow, 8);
    EXPECT_EQ(Video.FocusCol, 6);
}

TEST(ColourDialog, OnlyTheColourWordsChange) {
    ResetFakeHost();
    ResetConfigBlock();
    QueueKeys({KeyUp, KeyDown, KeyLeft, KeyRight, KeyEsc});
    ColourDialog();
    // Starts from a copy of the factory block and changes just the low bytes of the four words;
    // their high bytes are 0 before and after. MarkBack wraps from 7 to 0 and HelpFore from 15 to
    // 0. Comparing the whole block then shows any stray write.
    std::array<std::uint8_t, ConfigBlockSize> expected = FactoryBlock;
    expected[99] = 1;   // MarkFore
    expected[101] = 0;  // MarkBack
    expected[103] = 0;  // HelpFore
    expected[105] = 2;  // HelpBack
    EXPECT_EQ(0, std::memcmp(BlockBytes(), expected.data(), ConfigBlockSize));
}

TEST(ColourDialog, SamplesFollowEachStep) {
    ResetFakeHost();
    ResetConfigBlock();
    StopWhenKeysRunOut = true;
    QueueKeys({KeyUp, KeyRight, KeyRight});
    EXPECT_THROW(ColourDialog(), KeysRanOut);
    // One Up makes the marking block 1 on 7, which is 0x71; two Rights make the help window 15 on
    // 3, which is 0x3F.
    EXPECT_TRUE(AttrsAre(9, 7, 39, 0x71));
    for (int r = 4; r <= 7; ++r) EXPECT_TRUE(AttrsAre(r, 10, 32, 0x3F)) << "row " << r;
}

TEST(ColourDialog, ValuesOutOfRangeShowTheirLowBitsAndWrapAtTheFirstStep) {
    ResetFakeHost();
    ResetConfigBlock();
    WriteWord(ConfigBlock.MarkFore, 200);     // low bits 8
    WriteWord(ConfigBlock.MarkBack, 0x0123);  // low bits 3
    WriteWord(ConfigBlock.HelpFore, 0xFFFF);  // low bits 15
    WriteWord(ConfigBlock.HelpBack, 9);       // low bits 9: a blinking background
    StopWhenKeysRunOut = true;
    EXPECT_THROW(ColourDialog(), KeysRanOut);
    // Each colour gives its low four bits: 8 on 3 is 0x38, and 15 on 9 is 0x9F. The background 9
    // is not cut down to 1, so its top bit sets the blink bit.
    EXPECT_TRUE(AttrsAre(9, 7, 39, 0x38));
    EXPECT_TRUE(AttrsAre(5, 10, 32, 0x9F));

    // The words are written again for a second run, this time with one step for each colour. Every
    // one of them is at or past its highest value, so the first step takes it to 0 and not to the
    // next number.
    ResetFakeHost();
    WriteWord(ConfigBlock.MarkFore, 200);
    WriteWord(ConfigBlock.MarkBack, 0x0123);
    WriteWord(ConfigBlock.HelpFore, 0xFFFF);
    WriteWord(ConfigBlock.HelpBack, 9);
    QueueKeys({KeyUp, KeyDown, KeyLeft, KeyRight, KeyEsc});
    ColourDialog();
    EXPECT_EQ(ColoursNow(), (Colours{0, 0, 0, 0}));

    ResetFakeHost();
    // The run before left MarkFore at 0, so the odd value has to be put back first. Merely opening
    // and closing the dialog must not bring it into range.
    WriteWord(ConfigBlock.MarkFore, 200);
    QueueKeys({KeyDown, KeyEsc});  // stepping another colour leaves it as loaded
    ColourDialog();
    EXPECT_EQ(ReadWord(ConfigBlock.MarkFore), 200);
}

TEST(ColourDialog, ClosingBringsTheScreenBackAtOnceWithTheCursorHidden) {
    ResetFakeHost();
    ResetConfigBlock();
    // Each row gets its own letter and its own attribute, so a row restored in the wrong place or
    // with the wrong colours is noticed.
    for (int r = 1; r <= ScreenRows; ++r)
        WriteAt(r, 1, std::string(ScreenCols, static_cast<char>('a' + r)),
                static_cast<std::uint8_t>(r));
    // A copy of the whole screen memory, taken before the dialog draws over it.
    const VideoMemory before = Video;
    QueueKeys({KeyUp, KeyEsc});
    ColourDialog();
    for (int r = 1; r <= ScreenRows; ++r) {
        EXPECT_EQ(RowText(r), RowText(before, r));
        EXPECT_TRUE(AttrsAre(r, 1, ScreenCols, static_cast<std::uint8_t>(r)));
    }
    EXPECT_EQ(Video.Shape, CursorShape::Hidden);
    EXPECT_EQ(WindowDepth(), 0);
    EXPECT_TRUE(PauseLengths().empty());
    // The instruction box has single vertical lines, while the box characters are state shared by
    // the windows; closing must leave the double ones current.
    EXPECT_EQ(Windows.CurrentBoxChars.Vertical, DoubleBoxChars.Vertical);
}

}  // namespace
