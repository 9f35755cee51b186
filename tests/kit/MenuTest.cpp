/*
 * Drives menus through a fake host: keys and mouse events are queued, ChooseMenuItem reads them,
 * and the checks look at the returned key, the ending key and the cells left in Video.
 * BuildTestMenu makes the usual test menu and Choose runs one choice on it, stopping with
 * KeysRanOut when the queue is empty, so that a choice can be examined halfway. The menu stays on
 * screen between calls, so a second Choose goes on where the first stopped. The fake host is
 * global state, so tests call ResetFakeHost before they draw or queue anything.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/Keys.h"
#include "kit/Menu.h"
#include "kit/Screen.h"
#include "tests/support/FakeHost.h"

namespace {

// Distinct colours per use, so a colour taken from the wrong slot shows.
constexpr MenuColourSet TestColours = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
// The codes go top left, bottom left, top right, bottom right, then the horizontal and the
// vertical line.
constexpr MenuFrameChars TestBarFrame = {201, 200, 187, 188, 205, 186};  // ╔ ╚ ╗ ╝ ═ ║
// Both top corners are T-pieces because a pull-down's top line lies on the bar's bottom line and
// has to join it.
constexpr MenuFrameChars TestSubFrame = {203, 200, 203, 188, 205, 186};  // ╦ ╚ ╦ ╝ ═ ║

// A plain typed letter: the scan code is borrowed from CtrlKey and the low byte is the character
// itself, so Letter('c') is scan 46 with 'c'. CtrlKey stops the program on a non-letter, so a key
// such as '*' has to be made with MakeKeyWord directly.
constexpr KeyWord Letter(char c) {
    return MakeKeyWord(ScanOf(CtrlKey(c)), static_cast<std::uint8_t>(c));
}

// A bar on rows 4-6 from column 3, help row 2:
//   Alpha (1) | Beta (2): One 21, Two 22, Three 23, Four 24 (hot letter u) |
//   Gamma (3): Xray 31, Yank 32 | Delta (4)
MenuHandle BuildTestMenu(std::string_view selectKeys = "", MenuDisplayRoutine display = nullptr) {
    // The order of the calls gives the menu its structure: a level opened after an item becomes
    // that item's pull-down, and items go to the innermost level still open. Gamma must therefore
    // come after the CloseMenuLevel that ends Beta's pull-down.
    const MenuHandle menu = CreateMenu(selectKeys, display);
    OpenMenuLevel(3, 4, 2, MenuOrientation::Across, TestBarFrame, TestColours, "");
    // An item's place counts from its level's corner, in columns on an across level and in rows on
    // a down level: Alpha at 2 on a bar from column 3 starts at column 5, and One at 1 below a top
    // line on row 6 is on row 7. The next number is the hot letter's place, counted from 1.
    AddMenuItem("Alpha", 2, 1, 1, "First item help");
    AddMenuItem("Beta", 9, 1, 2, "Second item help, the longest one");
    OpenMenuLevel(10, 6, 2, MenuOrientation::Down, TestSubFrame, TestColours, "");
    AddMenuItem("One", 1, 1, 21, "one");
    AddMenuItem("Two", 2, 1, 22, "two");
    AddMenuItem("Three", 3, 1, 23, "three");
    AddMenuItem("Four", 4, 3, 24, "four");
    CloseMenuLevel();
    AddMenuItem("Gamma", 15, 1, 3, "Third");
    OpenMenuLevel(16, 6, 2, MenuOrientation::Down, TestSubFrame, TestColours, "");
    AddMenuItem("Xray", 1, 1, 31, "x");
    AddMenuItem("Yank", 2, 1, 32, "y");
    CloseMenuLevel();
    AddMenuItem("Delta", 22, 1, 4, "Fourth");
    CloseMenuLevel();
    // Puts the highlights on the first items, from which the tests count their key presses: one
    // Right reaches Beta.
    RewindMenu(menu);
    return menu;
}

struct Outcome {
    bool Waiting;  // the keys ran out before a choice ended
    std::int32_t Key;
    std::uint8_t End;
};

// Runs one choice with the given keys and catches the KeysRanOut that ends it when they are used
// up, leaving the menu drawn. An empty list is useful too: it draws the menu, or lets the choice
// read input queued beforehand.
Outcome Choose(MenuHandle menu, const std::vector<KeyWord>& keys) {
    for (KeyWord k : keys) QueueKey(k);
    StopWhenKeysRunOut = true;
    // Neither -1 nor FFh is a result that a test expects, so a value that was not filled in shows.
    Outcome out{false, -1, 0xFF};
    try {
        out.Key = ChooseMenuItem(menu, out.End);
    } catch (const KeysRanOut&) {
        out.Waiting = true;
    }
    return out;
}

}  // namespace

TEST(Menu, DrawsBarWithItemsColoursAndHelpLine) {
    ResetFakeHost();
    const MenuHandle menu = BuildTestMenu();
    ASSERT_TRUE(Choose(menu, {}).Waiting);

    // Right edge two columns past the last item (Delta ends at 29), bottom two rows
    // below the top.
    EXPECT_EQ(TextAt(4, 1, 33), "  ╔" + Repeat("═", 27) + "╗  ");
    EXPECT_EQ(TextAt(5, 1, 33), "  ║ Alpha  Beta  Gamma  Delta ║  ");
    EXPECT_EQ(TextAt(6, 1, 33), "  ╚" + Repeat("═", 27) + "╝  ");
    EXPECT_TRUE(AttrsAre(4, 3, 29, 0x01));
    EXPECT_TRUE(AttrsAre(6, 3, 29, 0x01));
    EXPECT_EQ(AttrAt(5, 3), 0x01);
    EXPECT_EQ(AttrAt(5, 31), 0x01);
    EXPECT_EQ(AttrAt(5, 4), 0x03) << "the empty inside";
    EXPECT_EQ(AttrAt(5, 32), 0x07) << "nothing right of the frame";

    EXPECT_TRUE(AttrsAre(5, 5, 5, 0x04)) << "Alpha highlighted, hot letter included";
    EXPECT_EQ(AttrAt(5, 12), 0x05) << "Beta's hot letter";
    EXPECT_TRUE(AttrsAre(5, 13, 3, 0x03));
    EXPECT_EQ(AttrAt(5, 10), 0x03) << "no blanks are added around an across item";

    EXPECT_EQ(RowText(2), Padded("First item help"));
    EXPECT_TRUE(AttrsAre(2, 1, ScreenCols, 0x06));
    EXPECT_EQ(RowText(3), Padded("")) << "the help row is the only row above the bar drawn";
    // The choice was cut short by KeysRanOut, so the cursor has not been put back yet.
    EXPECT_EQ(Video.Shape, CursorShape::Hidden);
}

TEST(Menu, PullDownGeometryAndHighlightedRow) {
    ResetFakeHost();
    const MenuHandle menu = BuildTestMenu();
    // Right goes to Beta, Enter opens its pull-down on One, and End goes to Four.
    ASSERT_TRUE(Choose(menu, {KeyRight, KeyEnter, KeyEnd}).Waiting);

    // Four columns wider than the longest text, bottom one row below the last item,
    // top line on the bar's bottom line with T-piece corners.
    EXPECT_EQ(TextAt(6, 1, 33),
              "  ╚" + Repeat("═", 6) + "╦" + Repeat("═", 7) + "╦" + Repeat("═", 12) + "╝  ");
    // Three has 5 letters, so the frame takes 5 + 4 = 9 columns, 10 to 18. The strings compared
    // start and end one column outside it, to show that nothing spills over.
    EXPECT_EQ(TextAt(7, 9, 11), " ║ One   ║ ");
    EXPECT_EQ(TextAt(8, 9, 11), " ║ Two   ║ ");
    EXPECT_EQ(TextAt(9, 9, 11), " ║ Three ║ ");
    EXPECT_EQ(TextAt(10, 9, 11), " ║ Four  ║ ");
    EXPECT_EQ(TextAt(11, 9, 11), " ╚═══════╝ ");
    EXPECT_EQ(TextAt(12, 9, 11), "           ");
    EXPECT_TRUE(AttrsAre(6, 10, 9, 0x01));

    EXPECT_TRUE(AttrsAre(10, 11, 7, 0x04)) << "the highlighted row fills the inside";
    EXPECT_EQ(AttrAt(7, 11), 0x03);
    EXPECT_EQ(AttrAt(7, 12), 0x05) << "hot letter of One";
    EXPECT_TRUE(AttrsAre(7, 13, 5, 0x03));
    EXPECT_EQ(AttrAt(9, 12), 0x05);
    EXPECT_TRUE(AttrsAre(5, 12, 4, 0x04)) << "the owning bar item stays highlighted";
    EXPECT_EQ(RowText(2), Padded("four")) << "a shorter help text leaves no remains";
}

TEST(Menu, ErasingPutsBackTheScreenAndTheHelpRow) {
    ResetFakeHost();
    // A different letter on each row, in an attribute that the menu does not use, shows up a row
    // put back in the wrong place or the wrong colour.
    for (int row = 1; row <= ScreenRows; ++row)
        WriteAt(row, 1, std::string(ScreenCols, static_cast<char>('A' + row)), 0x47);
    const VideoMemory before = Video;
    const MenuHandle menu = BuildTestMenu();

    ASSERT_TRUE(Choose(menu, {KeyRight}).Waiting);
    // Taken with Beta highlighted, as that is the state to which closing the pull-down must
    // return; with Alpha highlighted, the bar and the help row would differ.
    const VideoMemory barOnly = Video;
    ASSERT_TRUE(Choose(menu, {KeyEnter, KeyDown}).Waiting);
    EXPECT_EQ(RowText(2), Padded("two"));
    // Esc in a pull-down closes it without ending the choice, so this still waits for a key.
    ASSERT_TRUE(Choose(menu, {KeyEsc}).Waiting);
    for (int row = 1; row <= ScreenRows; ++row) {
        EXPECT_EQ(RowText(row), RowText(barOnly, row)) << "row " << row;
        for (int col = 1; col <= ScreenCols; ++col)
            ASSERT_EQ(AttrAt(row, col), barOnly.Cells[row - 1][col - 1].Attr) << row << "," << col;
    }

    ASSERT_TRUE(Choose(menu, {Letter('g')}).Waiting);
    // Gamma's pull-down is open at this point, so hiding must take off both levels and the help
    // text to get back to the first snapshot.
    HideMenu(menu, false);
    for (int row = 1; row <= ScreenRows; ++row) {
        EXPECT_EQ(RowText(row), RowText(before, row)) << "row " << row;
        for (int col = 1; col <= ScreenCols; ++col)
            ASSERT_EQ(AttrAt(row, col), before.Cells[row - 1][col - 1].Attr) << row << "," << col;
    }
}

// A level takes in all its items, wherever they were added in the list, so
// erasing it leaves nothing behind.
TEST(Menu, ItemsAddedOutOfOrderStayInsideTheLevel) {
    ResetFakeHost();
    for (int row = 1; row <= ScreenRows; ++row) WriteAt(row, 1, std::string(ScreenCols, '.'), 0x47);
    const VideoMemory before = Video;
    const MenuHandle menu = CreateMenu("", nullptr);
    OpenMenuLevel(3, 4, 2, MenuOrientation::Across, TestBarFrame, TestColours, "");
    // Far starts at column 3 + 40 = 43 and ends at 45, so the right edge belongs on 47. Measured
    // from Near, the item added last, which ends at column 8, the frame would leave Far outside.
    AddMenuItem("Far", 40, 1, 1, "far");
    AddMenuItem("Near", 2, 1, 2, "near");
    OpenMenuLevel(10, 6, 2, MenuOrientation::Down, TestSubFrame, TestColours, "");
    AddMenuItem("Low", 3, 1, 3, "low");
    AddMenuItem("High", 1, 1, 4, "high");
    CloseMenuLevel();
    CloseMenuLevel();
    RewindMenu(menu);
    // The highlight follows the order of adding, not the columns: it starts on Far, and Right
    // leads to Near although Near stands to its left. The pull-down was opened after Near, so Down
    // opens it there.
    ASSERT_TRUE(Choose(menu, {KeyRight, KeyDown}).Waiting);
    EXPECT_EQ(TextAt(5, 43, 5), "Far ║");  // the bar reaches past its furthest item
    // Low is on row 6 + 3 = 9, so the bottom line is on row 10, although High, on row 7, was added
    // last.
    EXPECT_EQ(TextAt(10, 10, 1), "╚");     // the pull-down reaches below its lowest one
    HideMenu(menu, false);
    for (int row = 1; row <= ScreenRows; ++row)
        EXPECT_EQ(RowText(row), RowText(before, row)) << row;
}

// One key sequence and the result it must end with: Key is the key of the item chosen or, on Esc,
// highlighted; End is 13 for Enter and for a hot letter, and 27 for Esc.
struct KeyCase {
    const char* Name;
    std::vector<KeyWord> Keys;
    std::int32_t Key;
    std::uint8_t End;
};

TEST(Menu, KeysChooseItems) {
    // The first key of a pair, which uses up the next key even if the two mean nothing together.
    // In the case with Letter('d'), that letter alone would choose Delta, key 4; after Ctrl-Q it
    // is dropped, and Enter chooses Alpha, key 1.
    const KeyWord q = CtrlKey('Q');
    // Enter on an item with a pull-down opens it instead of choosing the item, so Beta's own key 2
    // comes back with Esc. To follow one case, "a pull-down keeps its highlight": Down goes from
    // One to Two, Right opens Gamma's pull-down, Left opens Beta's again, still on Two, and Enter
    // gives 22.
    const std::vector<KeyCase> cases = {
        {"Enter on the first item", {KeyEnter}, 1, 13},
        {"Esc on the bar", {KeyEsc}, 1, 27},
        {"Right", {KeyRight, KeyRight, KeyRight, KeyEnter}, 4, 13},
        {"Ctrl-D", {CtrlKey('D'), CtrlKey('D'), CtrlKey('D'), KeyEnter}, 4, 13},
        {"Left wraps", {KeyLeft, KeyEnter}, 4, 13},
        {"Ctrl-S wraps", {CtrlKey('S'), KeyEnter}, 4, 13},
        {"Right wraps", {KeyRight, KeyRight, KeyRight, KeyRight, KeyEnter}, 1, 13},
        {"End on the bar", {KeyEnd, KeyEsc}, 4, 27},
        {"Ctrl-Q C", {q, Letter('c'), KeyEsc}, 4, 27},
        {"Ctrl-Q shifted C", {q, MakeKeyWord(46, 'C'), KeyEsc}, 4, 27},
        {"Ctrl-Q Ctrl-C", {q, CtrlKey('C'), KeyEsc}, 4, 27},
        {"Home", {KeyEnd, KeyHome, KeyEsc}, 1, 27},
        {"Ctrl-Q R", {KeyEnd, q, Letter('r'), KeyEsc}, 1, 27},
        {"Ctrl-Q shifted R", {KeyEnd, q, MakeKeyWord(19, 'R'), KeyEsc}, 1, 27},
        {"Ctrl-Q Ctrl-R", {KeyEnd, q, CtrlKey('R'), KeyEsc}, 1, 27},
        {"Ctrl-Q with another key does nothing", {q, Letter('d'), KeyEnter}, 1, 13},
        {"Down on the bar opens", {KeyRight, KeyDown, KeyEnter}, 21, 13},
        {"Up on the bar opens", {KeyRight, KeyUp, KeyEnter}, 21, 13},
        {"Down on an item without pull-down", {KeyDown, KeyEnter}, 1, 13},
        {"Down", {KeyRight, KeyEnter, KeyDown, KeyEnter}, 22, 13},
        {"Ctrl-X", {KeyRight, KeyEnter, CtrlKey('X'), KeyEnter}, 22, 13},
        {"Ctrl-Z", {KeyRight, KeyEnter, CtrlKey('Z'), KeyEnter}, 22, 13},
        {"Up wraps", {KeyRight, KeyEnter, KeyUp, KeyEnter}, 24, 13},
        {"Ctrl-E wraps", {KeyRight, KeyEnter, CtrlKey('E'), KeyEnter}, 24, 13},
        {"Ctrl-W wraps", {KeyRight, KeyEnter, CtrlKey('W'), KeyEnter}, 24, 13},
        {"Down wraps", {KeyRight, KeyEnter, KeyDown, KeyDown, KeyDown, KeyDown, KeyEnter}, 21, 13},
        {"End in a pull-down", {KeyRight, KeyEnter, KeyEnd, KeyEnter}, 24, 13},
        {"Home in a pull-down", {KeyRight, KeyEnter, KeyEnd, KeyHome, KeyEnter}, 21, 13},
        {"Ctrl-Q C in a pull-down", {KeyRight, KeyEnter, q, Letter('c'), KeyEnter}, 24, 13},
        {"Right opens the next pull-down", {KeyRight, KeyEnter, KeyRight, KeyEnter}, 31, 13},
        {"Right to an item without pull-down",
         {KeyRight, KeyEnter, KeyRight, KeyRight, KeyEnter},
         4,
         13},
        {"Left from a pull-down", {KeyRight, KeyEnter, KeyLeft, KeyEnter}, 1, 13},
        {"Ctrl-S from a pull-down", {KeyLeft, Letter('g'), CtrlKey('S'), KeyEnter}, 21, 13},
        {"a pull-down keeps its highlight",
         {KeyRight, KeyEnter, KeyDown, KeyRight, KeyLeft, KeyEnter},
         22,
         13},
        {"Esc closes a pull-down", {KeyRight, KeyEnter, KeyEsc, KeyEsc}, 2, 27},
        {"hot letter on the bar", {Letter('d')}, 4, 13},
        {"hot letter in capitals", {MakeKeyWord(32, 'D')}, 4, 13},
        {"hot letter opens a pull-down", {Letter('g'), Letter('y')}, 32, 13},
        {"the first of two matching items", {Letter('b'), Letter('t')}, 22, 13},
        {"hot letter not the first letter", {Letter('b'), Letter('u')}, 24, 13},
        {"only the hot letter counts", {Letter('b'), Letter('f'), KeyEnter}, 21, 13},
        {"another level's hot letter", {Letter('b'), Letter('g'), KeyEnter}, 21, 13},
        {"no match is ignored", {Letter('z'), KeyEnter}, 1, 13},
        {"F1 does nothing", {KeyF1, KeyEnter}, 1, 13},
        {"other keys do nothing", {KeyTab, KeyPgDn, CtrlKey('A'), KeyEnter}, 1, 13},
    };
    for (const KeyCase& c : cases) {
        // Each case needs a fresh menu, as highlights last from one choice to the next and would
        // shift the starting point.
        ResetFakeHost();
        const MenuHandle menu = BuildTestMenu();
        const Outcome out = Choose(menu, c.Keys);
        EXPECT_FALSE(out.Waiting) << c.Name;
        EXPECT_EQ(out.Key, c.Key) << c.Name;
        EXPECT_EQ(out.End, c.End) << c.Name;
        // A choice that ended a key too early could still return the right item; the key left in
        // the queue gives it away.
        EXPECT_EQ(QueuedKeys(), 0) << c.Name;
    }
}

// A key, or a mouse event (press and release for a click) at a cell.
struct MenuInput {
    // The kind decides which fields count: Word for Key, Row and Col for the others. Release is
    // the button let go with no press before it.
    enum Kind { Key, Click, RightClick, WheelUp, WheelDown, Release } What;
    KeyWord Word;
    int Row, Col;
};
MenuInput K(KeyWord key) { return {MenuInput::Key, key, 0, 0}; }
MenuInput At(MenuInput::Kind what, int row, int col) { return {what, 0, row, col}; }

// Queues keys and mouse events in the order given, so a case can open a pull-down by its letter
// and then click in it. The wheel's step is -1 for up and 1 for down.
void QueueInputs(const std::vector<MenuInput>& inputs) {
    for (const MenuInput& in : inputs) {
        switch (in.What) {
            case MenuInput::Key:
                QueueKey(in.Word);
                break;
            case MenuInput::Click:
                QueueClick(in.Row, in.Col);
                break;
            case MenuInput::RightClick:
                QueueClick(in.Row, in.Col, MouseRight);
                break;
            case MenuInput::WheelUp:
                QueueWheel(in.Row, in.Col, -1);
                break;
            case MenuInput::WheelDown:
                QueueWheel(in.Row, in.Col, 1);
                break;
            case MenuInput::Release:
                QueueMouse(MouseAction::Release, in.Row, in.Col);
                break;
        }
    }
}

TEST(Menu, TheMouseDoesWhatTheKeysDo) {
    // The test menu's cells: bar items on row 5 (Alpha 5-9, Beta 12-15, Gamma 18-22,
    // Delta 25-29); Beta's pull-down covers rows 6-11, columns 10-18, its items on
    // rows 7-10 from column 11 to 17; Gamma's items on rows 7-8, columns 17-22.
    using I = MenuInput;
    // A click outside an open pull-down first closes it as Esc would, and the same click may then
    // act on the bar: with Beta open, a click at column 26 closes it and chooses Delta, key 4. On
    // Beta itself it stops at the closing, or the pull-down would open again at once. Inside, a
    // click takes the item on its row: row 9 gives Three, 23, where the letter t would give Two,
    // 22. The wheel moves the highlight wherever it is turned within the pull-down, so two steps
    // down from One reach Three.
    const struct {
        const char* Name;
        std::vector<MenuInput> Inputs;
        std::int32_t Key;
        std::uint8_t End;
        // clang-format off
    } cases[] = {
        {"a click on a bar item is its hot letter", {At(I::Click, 5, 27)}, 4, 13},
        {"on its first and last cells", {At(I::Click, 5, 25)}, 4, 13},
        {"", {At(I::Click, 5, 29)}, 4, 13},
        {"a click beside the items does nothing",
         {At(I::Click, 5, 10), At(I::Click, 5, 30), At(I::Click, 4, 13), At(I::Click, 20, 40),
          K(KeyEnter)},
         1, 13},
        {"nor does the right button, a release or the wheel on the bar",
         {At(I::RightClick, 5, 27), At(I::Release, 5, 27), At(I::WheelDown, 5, 13), K(KeyEnter)},
         1, 13},
        {"a click opens a pull-down and chooses in it", {At(I::Click, 5, 13), At(I::Click, 8, 12)},
         22, 13},
        {"any cell of an item's line", {At(I::Click, 5, 13), At(I::Click, 8, 17)}, 22, 13},
        {"the item itself, where its letter takes the first that matches",
         {At(I::Click, 5, 13), At(I::Click, 9, 11)}, 23, 13},
        {"keys and clicks together", {K(Letter('b')), At(I::Click, 10, 14)}, 24, 13},
        {"the wheel in a pull-down is Down and Up",
         {At(I::Click, 5, 13), At(I::WheelDown, 8, 12), At(I::WheelDown, 8, 12), K(KeyEnter)},
         23, 13},
        {"wrapping", {At(I::Click, 5, 13), At(I::WheelUp, 9, 15), K(KeyEnter)}, 24, 13},
        {"on the pull-down's frame too",
         {At(I::Click, 5, 13), At(I::WheelDown, 11, 10), At(I::WheelDown, 6, 18), K(KeyEnter)},
         23, 13},
        {"but not beside it", {At(I::Click, 5, 13), At(I::WheelDown, 8, 19), K(KeyEnter)}, 21, 13},
        {"a click on the frame or the bar's line under it does nothing",
         {At(I::Click, 5, 13), At(I::Click, 6, 14), At(I::Click, 11, 12), At(I::Click, 8, 10),
          At(I::Click, 8, 18), K(KeyEnter)},
         21, 13},
        {"a click elsewhere closes the pull-down as Esc",
         {At(I::Click, 5, 13), At(I::Click, 20, 40), K(KeyEsc)}, 2, 27},
        {"off the screen too", {At(I::Click, 5, 13), At(I::Click, 0, 0), K(KeyEsc)}, 2, 27},
        {"a click on another bar item then acts on it",
         {At(I::Click, 5, 13), At(I::Click, 5, 26)}, 4, 13},
        {"and opens its pull-down", {At(I::Click, 5, 13), At(I::Click, 5, 20), At(I::Click, 8, 20)},
         32, 13},
        {"a click on the item that opened the pull-down only closes it",
         {At(I::Click, 5, 13), At(I::Click, 5, 15), K(KeyEsc)}, 2, 27},
        {"a click as the second key of Ctrl-Q voids the pair",
         {K(CtrlKey('Q')), At(I::Click, 5, 27), K(KeyEnter)}, 1, 13},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetFakeHost();
        const MenuHandle menu = BuildTestMenu();
        QueueInputs(c.Inputs);
        // The inputs are in the queue already, so no keys are added.
        const Outcome out = Choose(menu, {});
        EXPECT_FALSE(out.Waiting);
        EXPECT_EQ(out.Key, c.Key);
        EXPECT_EQ(out.End, c.End);
        EXPECT_EQ(QueuedKeys(), 0);
    }
}

TEST(Menu, TheHelpLineFollowsTheMouse) {
    ResetFakeHost();
    const MenuHandle menu = BuildTestMenu();
    QueueClick(5, 20);     // Gamma opens on Xray
    QueueWheel(7, 20, 1);  // Yank
    ASSERT_TRUE(Choose(menu, {}).Waiting);
    EXPECT_EQ(RowText(2), Padded("y"));
    // Xray and Yank have 4 letters, so the frame is 4 + 4 = 8 columns wide, 16 to 23, and the
    // highlight fills the 6 cells inside it.
    EXPECT_EQ(TextAt(8, 16, 8), "║ Yank ║");
    EXPECT_TRUE(AttrsAre(8, 17, 6, 0x04));
    QueueClick(5, 6);  // closes Gamma as Esc, then Alpha as its letter
    const Outcome out = Choose(menu, {});
    EXPECT_EQ(out.Key, 1);
    EXPECT_EQ(RowText(2), Padded("First item help"));
    // The row where Xray stood is blank again: Gamma's pull-down was taken off the screen, while
    // the bar stays.
    EXPECT_EQ(TextAt(7, 16, 8), "        ");
}

TEST(Menu, HighlightsSurviveHidingUnlessRewound) {
    ResetFakeHost();
    const MenuHandle menu = BuildTestMenu();
    // The letter b opens Beta's pull-down and t chooses Two, so there is a highlight to keep on
    // each of the two levels.
    ASSERT_EQ(Choose(menu, {Letter('b'), Letter('t')}).Key, 22);
    HideMenu(menu, false);
    EXPECT_EQ(TextAt(5, 5, 5), "     ") << "the bar is erased";

    // Drawn again with Beta highlighted on the bar; its pull-down reopens on Two.
    ASSERT_TRUE(Choose(menu, {}).Waiting);
    EXPECT_TRUE(AttrsAre(5, 12, 4, 0x04));
    EXPECT_EQ(RowText(2), Padded("Second item help, the longest one"));
    // The first Enter opens the pull-down and the second takes what is highlighted there, without
    // any arrow key.
    EXPECT_EQ(Choose(menu, {KeyEnter, KeyEnter}).Key, 22);

    // With true, the highlights go back to the first items on both levels: Enter gives Alpha's 1,
    // and Beta's pull-down then opens on One, 21, no longer on Two.
    HideMenu(menu, true);
    EXPECT_EQ(Choose(menu, {KeyEnter}).Key, 1);
    EXPECT_EQ(Choose(menu, {KeyRight, KeyEnter, KeyEnter}).Key, 21);
}

TEST(Menu, ChoiceKeepsTheMenuOnScreenAndRestoresTheCursor) {
    ResetFakeHost();
    // The place and shape set here are what the choice must put back when it ends, as it hides the
    // cursor while it waits for input.
    GotoRowCol(20, 33);
    SetCursorShape(CursorShape::Block);
    const MenuHandle menu = BuildTestMenu();
    ASSERT_EQ(Choose(menu, {Letter('g'), Letter('x')}).Key, 31);
    EXPECT_EQ(Video.CursorRow, 20);
    EXPECT_EQ(Video.CursorCol, 33);
    EXPECT_EQ(Video.Shape, CursorShape::Block);
    EXPECT_EQ(TextAt(7, 16, 8), "║ Xray ║");
    EXPECT_EQ(TextAt(5, 5, 5), "Alpha");

    // Called again while on screen: it goes on in the open pull-down.
    EXPECT_EQ(Choose(menu, {KeyDown, KeyEnter}).Key, 32);
}

TEST(Menu, SelectKeysEndAtOnceAndDisplayRoutineSeesHighlights) {
    // Static, so that the lambda can reach it without a capture; it outlives the test, so it is
    // cleared first in case the test runs again in the same process.
    static std::vector<std::int32_t> shown;
    shown.clear();
    ResetFakeHost();
    const MenuHandle menu = BuildTestMenu("*", [](std::int32_t key) { shown.push_back(key); });
    // The '*' ends the choice on the highlighted Two, and the ending key is that character itself,
    // not 13.
    const Outcome out = Choose(menu, {KeyRight, KeyEnter, KeyDown, MakeKeyWord(9, '*')});
    EXPECT_EQ(out.Key, 22);
    EXPECT_EQ(out.End, '*');
    // The routine is told of an item when the highlight lands on it: Alpha as the menu is drawn,
    // Beta after Right, One as the pull-down opens, Two after Down. Ending the choice adds no
    // call.
    EXPECT_EQ(shown, (std::vector<std::int32_t>{1, 2, 21, 22}));
}

TEST(Menu, MisuseEntersTheErrorState) {
    struct MisuseCase {
        const char* Name;
        // Runs one forbidden order of calls. A plain function pointer is enough, as the lambdas
        // below capture nothing.
        void (*Build)();
    };
    // clang-format off
    const MisuseCase cases[] = {
        {"item with no level open",
         [] {
             CreateMenu("", nullptr);
             // CreateMenu alone opens no level, so there is nothing to add the item to.
             AddMenuItem("Lost", 1, 1, 5, "");
         }},
        {"level with no menu",
         [] { OpenMenuLevel(1, 1, 1, MenuOrientation::Down, TestSubFrame, TestColours, ""); }},
        {"closing with no level open",
         [] {
             CreateMenu("", nullptr);
             CloseMenuLevel();
         }},
        {"pull-down under an empty level",
         [] {
             CreateMenu("", nullptr);
             OpenMenuLevel(1, 1, 1, MenuOrientation::Across, TestBarFrame, TestColours, "");
             // The bar has no item yet, so this pull-down has none to belong to.
             OpenMenuLevel(1, 3, 1, MenuOrientation::Down, TestSubFrame, TestColours, "");
         }},
        {"second top level",
         [] {
             CreateMenu("", nullptr);
             OpenMenuLevel(1, 1, 1, MenuOrientation::Across, TestBarFrame, TestColours, "");
             AddMenuItem("One", 1, 1, 1, "");
             CloseMenuLevel();
             // The first level is closed by now, so this one would be a second root beside it, not
             // a pull-down under One.
             OpenMenuLevel(1, 5, 1, MenuOrientation::Across, TestBarFrame, TestColours, "");
         }},
    };
    // clang-format on
    for (const MisuseCase& c : cases) {
        ResetFakeHost();
        c.Build();
        EXPECT_TRUE(MenuFailed()) << c.Name;
        // Every later operation does nothing: the menu built now is not drawn, no key
        // is read, and the choice answers key 0 with ending key 0.
        const MenuHandle menu = BuildTestMenu();
        // The failure outlasts a new CreateMenu, which answers with handle 0.
        EXPECT_EQ(menu, 0) << c.Name;
        const VideoMemory before = Video;
        // Enter would choose Alpha on a working menu; here it must still be in the queue after the
        // call.
        QueueKey(KeyEnter);
        std::uint8_t end = 0xFF;
        EXPECT_EQ(ChooseMenuItem(menu, end), 0) << c.Name;
        EXPECT_EQ(end, 0) << c.Name;
        EXPECT_EQ(QueuedKeys(), 1) << c.Name;
        EXPECT_EQ(RowText(5), RowText(before, 5)) << c.Name;
    }

    ResetFakeHost();
    std::uint8_t end = 0xFF;
    // No menu has been built since the reset, so 7 names none. A bad handle sets the error state
    // as a wrong build does, and ResetMenus clears it.
    EXPECT_EQ(ChooseMenuItem(7, end), 0) << "unknown handle";
    EXPECT_EQ(end, 0);
    EXPECT_TRUE(MenuFailed());
    ResetMenus();
    EXPECT_FALSE(MenuFailed());
}
