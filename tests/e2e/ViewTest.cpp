// Terminals of other sizes than 80x25, end to end: at 24 and 22 rows the view onto
// the 80x25 screen follows what shows, so every screen is whole and usable; below
// that a notice, and keys typed while it is up are thrown away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "tests/e2e/ProgramFacts.h"
#include "tests/e2e/PtyScreen.h"
#include "tests/e2e/TargetFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Fixture : TargetFixture {
    Fixture() : TargetFixture(9000, 4000, 31337) {}
};

bool Start(PtySession& s, const Fixture& f, int rows) {
    PtyOptions o;
    o.Rows = rows;
    o.WorkDir = f.Dir;
    o.Env = {"COLORTERM=truecolor"};
    return StartAtTheMenu(s, o);
}

bool BackAtTheMenu(PtySession& s) {
    return WaitForText(s, TitleTextRow, TitleTextCol, TitleText) && WaitForText(s, 8, 6, "Hot key");
}

// Waits until a dialog's text has gone from the screen: the dialog has closed.
bool Gone(PtySession& s, int row, int col, const std::string& text) {
    return WaitUntil(s, [&](const PtySession& p) {
        return ScreenText(p, row, col, static_cast<int>(text.size())) != text;
    });
}

// The status window of Get or Save, from its text until it has closed again.
void StatusWindow(PtySession& s, const char* keys, const char* text) {
    SendBytes(s, keys);
    ASSERT_TRUE(WaitForFrame(s, {{15, 20, "╔"}, {17, 27, text}, {19, 59, "╝"}})) << ScreenDump(s);
    ASSERT_TRUE(Gone(s, 17, 27, text)) << ScreenDump(s);
}

std::uint16_t Word(const Bytes& file, std::size_t at) { return Le16(file.data() + at); }

}  // namespace

TEST(View, EveryScreenIsWholeAndUsableAt24And22Rows) {
    for (const int rows : {24, 22}) {
        SCOPED_TRACE(testing::Message() << "80x" << rows);
        Fixture f;
        PtySession s;
        ASSERT_TRUE(Start(s, f, rows)) << ScreenDump(s);
        // The menu uses rows 1 to 13: the view stands at the top.
        EXPECT_EQ(ScreenText(s, TitleTextRow, TitleTextCol, static_cast<int>(TitleText.size())),
                  TitleText);
        EXPECT_EQ(ScreenText(s, HelpRow, 1, static_cast<int>(HotKeyHelp.size())), HotKeyHelp);

        // The hot key dialog, rows 15 to 21.
        SendBytes(s, "h");
        ASSERT_TRUE(
            WaitForFrame(s, {{15, 20, "╔"}, {17, 36, "Enter your new Hot Key..."}, {21, 20, "╚"}}))
            << ScreenDump(s);
        SendBytes(s, "\x1bz");
        ASSERT_TRUE(WaitForText(s, 19, 26, "Your choice is <Alt>Z")) << ScreenDump(s);
        SendBytes(s, "y");
        ASSERT_TRUE(Gone(s, 17, 36, "Enter your new Hot Key...")) << ScreenDump(s);

        // The colour dialog's boxes fill rows 4 to 25 under a black window: the view
        // moves down to show them whole, and back up when the dialog closes.
        const int top = 25 - rows;
        SendBytes(s, "c");
        ASSERT_TRUE(WaitForFrame(s, {{4 - top, 10, "╒"},
                                     {12 - top, 56, "Marking Block"},
                                     {24 - top, 54, "Press <Esc> to save"},
                                     {25 - top, 47, "╘"}}))
            << ScreenDump(s);
        SendBytes(s, "\x1b[A\x1b[A");  // Up twice: the marking block's foreground to green
        ASSERT_TRUE(WaitUntil(s, [&](const PtySession& p) {
            return CellOf(p, 9 - top, 8).Fore.Rgb == 0x00AA00;
        })) << "the sample did not follow the keys";
        SendBytes(s, "\x1b");
        ASSERT_TRUE(BackAtTheMenu(s)) << ScreenDump(s);

        // The marker dialog, its fields and their cursor.
        SendBytes(s, "m");
        ASSERT_TRUE(WaitForText(s, 12, 21, "Column: 5   Row: 15")) << ScreenDump(s);
        SendBytes(s, "12\r7\r40");
        ASSERT_TRUE(WaitForText(s, 12, 49, "40")) << ScreenDump(s);
        EXPECT_TRUE(WaitUntil(s, [](const PtySession& p) { return p.CursorVisible; }))
            << "no cursor in the field";
        SendBytes(s, "\x1b");
        ASSERT_TRUE(Gone(s, 12, 21, "Column:")) << ScreenDump(s);

        // A yes/no question, its cursor on its row.
        SendBytes(s, "s");
        ASSERT_TRUE(WaitForText(s, 17, 23, "Want to display results on screen? [Y]"))
            << ScreenDump(s);
        // The cursor goes to its place at the end of the frame.
        int cursorRow = 0, cursorCol = 0;
        WaitUntil(s, [&](const PtySession& p) {
            CursorPosition(p, cursorRow, cursorCol);
            return cursorRow == 17;
        });
        EXPECT_EQ(cursorRow, 17);
        SendBytes(s, "n");
        ASSERT_TRUE(Gone(s, 17, 23, "Want to display")) << ScreenDump(s);

        StatusWindow(s, "fs", "Patching the ZOL.EXE file");
        StatusWindow(s, "fg", "Reading the ZOL.EXE defaults");
        SendBytes(s, ExitKeys);
        ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
        EXPECT_EQ(ExitCode(s), 0);

        const Bytes file = f.File();
        ASSERT_EQ(file.size(), f.Original.size());
        EXPECT_EQ(Word(file, f.BlockAt + 99), 2);    // MarkFore
        EXPECT_EQ(Word(file, f.BlockAt + 109), 12);  // MarkCol
        EXPECT_EQ(Word(file, f.BlockAt + 111), 7);   // MarkRow
        EXPECT_EQ(Word(file, f.BlockAt + 115), 40);  // MarkWidth
        EXPECT_EQ(file[f.BlockAt + 117], 1);         // SoundNotify: sound
    }
}

TEST(View, AResizeInTheMiddleOfADialogMovesTheView) {
    Fixture f;
    PtySession s;
    ASSERT_TRUE(Start(s, f, 25)) << ScreenDump(s);
    SendBytes(s, "c");
    ASSERT_TRUE(WaitForText(s, 12, 56, "Marking Block")) << ScreenDump(s);
    struct Step {
        int Rows;
        int MarkingBlockRow;  // 0: the notice instead
    };
    for (const Step& step : {Step{22, 9}, Step{24, 11}, Step{21, 0}, Step{25, 12}, Step{22, 9}}) {
        SCOPED_TRACE(testing::Message() << "80x" << step.Rows);
        ResizeTerminal(s, step.Rows, 80);
        if (step.MarkingBlockRow == 0)
            ASSERT_TRUE(WaitForText(s, 1, 1, "zolcfg needs a terminal of at least 80x22"))
                << ScreenDump(s);
        else
            ASSERT_TRUE(WaitForText(s, step.MarkingBlockRow, 56, "Marking Block")) << ScreenDump(s);
    }
    // Still the dialog, still working; closing it brings the view back to the top.
    SendBytes(s, "\x1b[A\x1b[A");
    ASSERT_TRUE(WaitUntil(s, [](const PtySession& p) {
        return CellOf(p, 6, 8).Fore.Rgb == 0x00AA00;
    })) << ScreenDump(s);
    SendBytes(s, "\x1b");
    ASSERT_TRUE(BackAtTheMenu(s)) << ScreenDump(s);
    SendBytes(s, ExitDroppingChanges);
    ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
    EXPECT_EQ(ExitCode(s), 0);
    EXPECT_EQ(f.File(), f.Original);
}

TEST(View, KeysTypedWhileTheScreenIsHiddenNeverRun) {
    Fixture f;
    PtySession s;
    ASSERT_TRUE(Start(s, f, 25)) << ScreenDump(s);
    ResizeTerminal(s, 20, 70);
    ASSERT_TRUE(WaitForText(s, 2, 1, "Keys are ignored until then.")) << ScreenDump(s);
    // Files, Save; Enter on the bar would open the hot key dialog; half a key sequence.
    SendBytes(s, "fs\r\x1b[");
    ResizeTerminal(s, 25, 80);
    ASSERT_TRUE(BackAtTheMenu(s)) << ScreenDump(s);
    EXPECT_EQ(ScreenText(s, HelpRow, 1, static_cast<int>(HotKeyHelp.size())), HotKeyHelp);

    // A key typed once the screen is back does run, and shows that nothing ran before
    // it: the bar moves from "Hot key" to "Colors", with no pull-down open.
    SendBytes(s, "\x1b[C");
    ASSERT_TRUE(WaitForText(s, HelpRow, 1, ColorsHelp)) << ScreenDump(s);
    for (int row = 10; row <= 25; ++row)
        EXPECT_EQ(ScreenRow(s, row).find_first_not_of(' '), std::string::npos) << ScreenDump(s);
    EXPECT_EQ(f.File(), f.Original) << "a key typed while the screen was hidden saved the file";

    SendBytes(s, ExitKeys);
    ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
    EXPECT_EQ(ExitCode(s), 0);
    EXPECT_EQ(f.File(), f.Original);
}
