/*
 * Drives the shell's menu through a fake keyboard and an in-memory screen, then compares the
 * commands run, the characters and the colour attributes with what the menu tree says. A test
 * resets the fake host, queues key words and calls RunShell, which returns when the program ends
 * or waits for a key that is not there; the global Video then still holds the last screen. The
 * helpers at the top turn letters into key words and read the highlighted items back off that
 * screen. The reset has to come before the keys are queued, and a screen needed later has to be
 * copied before the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/Dialogs.h"
#include "dialogs/FileCommands.h"
#include "kit/Keys.h"
#include "kit/Screen.h"
#include "shell/Commands.h"
#include "shell/MenuTree.h"
#include "tests/support/FakeHost.h"
#include "tests/support/ShellDriver.h"

namespace {

// The scan code comes from the letter's Ctrl key word and the low byte is the character as given.
// The tables below pass lower-case letters here and build capitals with MakeKeyWord and an
// explicit scan code, so both cases of a hot letter are covered.
constexpr KeyWord Letter(char c) {
    return MakeKeyWord(ScanOf(CtrlKey(c)), static_cast<std::uint8_t>(c));
}

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    // An all-blank string has no first character to start from; without this return, substr would
    // be called with npos and throw.
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The highlighted items from the bar down, read from the screen: "Files>Save".
std::string HighlightPath(std::uint8_t highlight = 0x1E) {
    std::string path;
    // Rows are scanned from the bar (8) downwards, so the bar's item comes first in the path and
    // the pull-down's item after it.
    for (int row = 8; row <= 12; ++row) {
        for (int col = 1; col <= ScreenCols; ++col) {
            if (AttrAt(row, col) != highlight) continue;
            // A run of highlighted cells counts as one item, blanks inside it included. For
            // "Files" on the bar, end stops five columns after col and the five cells between are
            // read.
            int end = col;
            while (end <= ScreenCols && AttrAt(row, end) == highlight) ++end;
            if (!path.empty()) path += ">";
            path += Trimmed(TextAt(row, col, end - col));
            // The loop's own ++col then skips the cell at end, which is already known not to be
            // highlighted or lies past the last column.
            col = end;
        }
    }
    return path;
}

void QueueAll(const std::vector<KeyWord>& keys) {
    for (KeyWord k : keys) QueueKey(k);
}

// The pull-down of the bar item with that text.
const MenuTreeLevel& PullDownOf(std::string_view text) {
    for (const MenuTreeItem& item : MainMenuTree().Items)
        if (item.Text == text && item.PullDown) return *item.PullDown;
    // Throwing stops the test with the missing item's text, where an empty level would make a
    // later back() undefined.
    throw std::runtime_error("no pull-down of " + std::string(text));
}

}  // namespace

TEST(MainMenu, KeysThroughTheTree) {
    struct TreeCase {
        const char* Name;
        std::vector<KeyWord> Keys;
        // The item keys of the commands run, in order.
        std::vector<std::int32_t> Commands;
        std::string Highlight;  // at the next key wait
    };
    // Read from the tree because Up on the first item wraps to whichever item is last there.
    const std::string lastTsrItem = std::string(PullDownOf("Tsr handling").Items.back().Text);
    // Esc on the bar runs an item that has a command and does nothing on one that owns a
    // pull-down. Three Lefts from Hot key pass Files and Tsr handling to reach Marker position, so
    // Esc there gives 50, while two Lefts stop on Tsr handling and give nothing. A command closes
    // its pull-down but keeps the highlight in it: after F and S, Down opens Files again on Save,
    // not on Get.
    const std::vector<TreeCase> cases = {
        {"first display", {}, {}, "Hot key"},
        {"Enter", {KeyEnter}, {11}, "Hot key"},
        {"H", {Letter('h')}, {11}, "Hot key"},
        {"C", {MakeKeyWord(46, 'C')}, {22}, "Colors"},
        {"S on the bar", {Letter('s')}, {33}, "Sound or windows"},
        {"M", {Letter('m')}, {50}, "Marker position"},
        {"T then S", {Letter('t'), Letter('s')}, {61}, "Tsr handling"},
        {"T then F", {Letter('t'), MakeKeyWord(33, 'F')}, {62}, "Tsr handling"},
        {"F then G", {Letter('f'), Letter('g')}, {40}, "Files"},
        {"F then S", {Letter('f'), Letter('s')}, {41}, "Files"},
        {"Esc on Hot key", {KeyEsc}, {11}, "Hot key"},
        {"Esc on Colors", {KeyRight, KeyEsc}, {22}, "Colors"},
        {"Esc on Sound or windows", {KeyRight, KeyRight, KeyEsc}, {33}, "Sound or windows"},
        {"Esc on Marker position", {KeyLeft, KeyLeft, KeyLeft, KeyEsc}, {50}, "Marker position"},
        {"Esc on Tsr handling runs nothing", {KeyLeft, KeyLeft, KeyEsc}, {}, "Tsr handling"},
        {"Esc on Files runs nothing", {KeyEnd, KeyEsc}, {}, "Files"},
        {"Esc never ends", {KeyEsc, KeyEsc, KeyEsc}, {11, 11, 11}, "Hot key"},
        {"Esc in a pull-down closes it", {Letter('f'), KeyEsc}, {}, "Files"},
        {"then Esc on the bar", {Letter('f'), KeyEsc, KeyEsc}, {}, "Files"},
        {"pull-down highlight kept after a command",
         {Letter('f'), Letter('s'), KeyDown},
         {41},
         "Files>Save"},
        {"kept in the other pull-down",
         {Letter('t'), Letter('f'), KeyEnter},
         {62},
         "Tsr handling>Force to disk swap?"},
        {"bar highlight kept", {KeyRight, KeyEnter, KeyEnter}, {22, 22}, "Colors"},
        {"Down moves in a pull-down", {Letter('f'), KeyDown, KeyDown}, {}, "Files>Exit to DOS"},
        {"Up wraps in a pull-down", {Letter('t'), KeyUp}, {}, "Tsr handling>" + lastTsrItem},
        {"Right from Tsr handling opens Files", {Letter('t'), KeyRight}, {}, "Files>Get"},
        {"Left from Files opens Tsr handling",
         {Letter('f'), KeyLeft},
         {},
         "Tsr handling>Swap memory or full TSR?"},
        {"Right from Files wraps to Hot key", {Letter('f'), KeyRight}, {}, "Hot key"},
        {"Left from Tsr handling", {Letter('t'), KeyLeft}, {}, "Marker position"},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetFakeHost();
        QueueAll(c.Keys);
        const ShellRun run = RunShell({});
        // No case here picks Exit to DOS, so the run has to stop at a key wait.
        EXPECT_FALSE(run.Ended);
        EXPECT_EQ(run.Commands, c.Commands);
        EXPECT_EQ(HighlightPath(), c.Highlight);
        // The terminal's resting cursor goes to the first letter of the open level's
        // highlighted item.
        const std::string& path = c.Highlight;
        // The part after the last '>': "Files>Save" gives "Save", and "Colors", with no '>', is
        // taken whole.
        const std::string item =
            path.substr(path.rfind('>') == std::string::npos ? 0 : path.rfind('>') + 1);
        EXPECT_EQ(TextAt(Video.FocusRow, Video.FocusCol, static_cast<int>(item.size())), item);
        EXPECT_EQ(AttrAt(Video.FocusRow, Video.FocusCol), 0x1E);
    }
}

// Each pull-down of the tree hangs from the bar: its top line on the bar's bottom
// line, joined by T-pieces, one line per item, and nothing below its frame.
TEST(MainMenu, PullDownsOverTheBar) {
    ResetFakeHost();
    ASSERT_FALSE(RunShell({}).Ended);
    // A copy, since the runs below draw over Video.
    const VideoMemory barAlone = Video;
    const MenuTreeLevel& bar = MainMenuTree();
    int pullDowns = 0;
    for (const MenuTreeItem& owner : bar.Items) {
        if (!owner.PullDown) continue;
        ++pullDowns;
        const MenuTreeLevel& level = *owner.PullDown;
        SCOPED_TRACE(std::string(owner.Text));
        // Opened by its letter, and down to its last item.
        ResetFakeHost();
        // Relies on the hot letter being the first letter of the item's text, as the attribute
        // check at left + 2 does too.
        QueueKey(Letter(static_cast<char>(std::tolower(owner.Text[0]))));
        // The first item is highlighted on opening, so a level of three items takes two Downs to
        // reach its last.
        for (std::size_t i = 1; i < level.Items.size(); ++i) QueueKey(KeyDown);
        ASSERT_FALSE(RunShell({}).Ended);
        std::size_t longest = 0;
        for (const MenuTreeItem& item : level.Items) longest = std::max(longest, item.Text.size());
        // In Files the longest text is "Exit to DOS", 11 characters, so inside is 13 and the box
        // is 15 columns wide with its frame. Lengths are in bytes, which match columns as long as
        // item texts are plain ASCII.
        const int inside = static_cast<int>(longest) + 2;  // a blank either side
        const int left = level.Left, right = left + inside + 1;
        // In a pull-down, Position counts rows down from the top line, so the frame closes one row
        // below the last item.
        const int bottom = level.Top + level.Items.back().Position + 1;
        EXPECT_EQ(TextAt(level.Top, left, inside + 2), "╦" + Repeat("═", inside) + "╦");
        for (int col = 1; col <= ScreenCols; ++col) {
            if (col >= left && col <= right) continue;
            EXPECT_EQ(TextAt(level.Top, col, 1), TextAt(barAlone, level.Top, col, 1))
                << "the bar's bottom line at column " << col;
        }
        EXPECT_TRUE(AttrsAre(level.Top, left, inside + 2, 0x0E));
        for (const MenuTreeItem& item : level.Items) {
            const int row = level.Top + item.Position;
            std::string text = " " + std::string(item.Text);
            text.resize(static_cast<std::size_t>(inside), ' ');
            // Starts one column before the frame and ends one after it, so the blank margin on
            // both sides is checked as well.
            EXPECT_EQ(TextAt(row, left - 1, inside + 4), " ║" + text + "║ ");
            // Compared by address, so a second item with the same text would not pass for the
            // highlighted one.
            if (&item == &level.Items.back()) {
                EXPECT_TRUE(AttrsAre(row, left + 1, inside, 0x1E)) << item.Text << ": highlighted";
            } else {
                // The row is a blank, the hot letter, then the remaining inside - 2 cells, which
                // together fill the inside.
                EXPECT_EQ(AttrAt(row, left + 1), 0x03) << item.Text;
                EXPECT_EQ(AttrAt(row, left + 2), 0x0B) << item.Text << ": its hot letter";
                EXPECT_TRUE(AttrsAre(row, left + 3, inside - 2, 0x03)) << item.Text;
            }
        }
        EXPECT_EQ(TextAt(bottom, left - 1, inside + 4), " ╚" + Repeat("═", inside) + "╝ ");
        EXPECT_EQ(RowText(bottom + 1), RowText(barAlone, bottom + 1)) << "nothing below it";
        // On the bar, Position counts columns from the left edge, unlike in a pull-down, and the
        // items sit one row below the bar's top.
        EXPECT_TRUE(AttrsAre(bar.Top + 1, bar.Left + owner.Position,
                             static_cast<int>(owner.Text.size()), 0x1E))
            << "the owning bar item stays highlighted";
        EXPECT_EQ(RowText(bar.HelpRow), Padded(std::string(level.Items.back().Help)));
        EXPECT_TRUE(AttrsAre(bar.HelpRow, 1, 80, 0x0E));
    }
    // The loop passes over items without a pull-down; this keeps the test from succeeding with
    // next to nothing checked.
    EXPECT_GE(pullDowns, 2);

    // Over to the other pull-down, back to the bar and on to Files: the bar's bottom
    // line and the rows below are as they were before any pull-down opened.
    ResetFakeHost();
    // F opens Files, Left swaps it for Tsr handling's pull-down, Esc closes that, and Right then
    // moves along the bar without opening anything.
    QueueKeys({Letter('f'), KeyLeft, KeyEsc, KeyRight});
    ASSERT_FALSE(RunShell({}).Ended);
    EXPECT_EQ(HighlightPath(), "Files");
    for (int row = 7; row <= 14; ++row) {
        EXPECT_EQ(RowText(row), RowText(barAlone, row)) << "row " << row;
        // The text of row 8 was compared above; its attributes differ because barAlone has Hot key
        // highlighted and this screen has Files.
        if (row == 8) continue;  // the highlight moved along the bar
        for (int col = 1; col <= ScreenCols; ++col)
            ASSERT_EQ(AttrAt(row, col), barAlone.Cells[row - 1][col - 1].Attr) << row << "," << col;
    }
    EXPECT_EQ(RowText(6),
              Padded("Read the configuration and write the configuration to disk and exit"));
}

TEST(MainMenu, ExitToDosEndsWithABlankScreen) {
    struct ExitCase {
        const char* Name;
        std::vector<KeyWord> Keys;
    };
    // In the third case End goes to Files, Enter opens it, End goes to its last item and Enter
    // runs it. The last case runs 11 and 41 first; Down then reopens Files on Save, and one more
    // Down reaches Exit to DOS.
    const ExitCase cases[] = {
        {"hot letter E", {Letter('f'), Letter('e')}},
        {"capital E", {Letter('f'), MakeKeyWord(18, 'E')}},
        {"Enter on Exit to DOS", {KeyEnd, KeyEnter, KeyEnd, KeyEnter}},
        {"after other commands", {KeyEnter, Letter('f'), Letter('s'), KeyDown, KeyDown, KeyEnter}},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetFakeHost();
        QueueAll(c.Keys);
        const ShellRun run = RunShell({"/M"});
        EXPECT_TRUE(run.Ended);
        EXPECT_EQ(run.ExitCode, 0);
        // Has to be an ASSERT, because back() on an empty vector is undefined.
        ASSERT_FALSE(run.Commands.empty());
        EXPECT_EQ(run.Commands.back(), 42);
        // An empty queue shows that the program ended on the last key and not on an earlier one.
        EXPECT_EQ(QueuedKeys(), 0);
        for (int row = 1; row <= ScreenRows; ++row) {
            EXPECT_EQ(RowText(row), Padded("")) << "row " << row;
            EXPECT_TRUE(AttrsAre(row, 1, 80, 0x07)) << "row " << row;
        }
        EXPECT_EQ(Video.Shape, CursorShape::Underline);
        EXPECT_EQ(Video.CursorRow, 1);
        EXPECT_EQ(Video.CursorCol, 1);
    }
}

TEST(MainMenu, DispatchTable) {
    struct Binding {
        std::int32_t Key;
        Command Run;
    };
    // Items that own a pull-down have no command of their own, and keys outside the menu, such as
    // 99 and -1, give null as well.
    const Binding bindings[] = {
        {HotKeyItem, HotKeyCommand},
        {ColorsItem, ColourDialog},
        {MarkerItem, MarkerDialog},
        {GetItem, GetItemCommand},
        {SaveItem, SaveCommand},
        {ExitItem, ExitCommand},
        {TsrItem, nullptr},
        {FilesItem, nullptr},
        {99, nullptr},
        {-1, nullptr},
    };
    for (const Binding& b : bindings) EXPECT_EQ(CommandFor(b.Key), b.Run) << "key " << b.Key;

    // A switch's item runs its yes/no dialog: its header and question, and Y stores
    // what the row says.
    for (const Setting& s : SettingTable) {
        if (s.Kind != SettingKind::Switch) continue;
        SCOPED_TRACE(std::string(s.Name));
        const Command run = CommandFor(s.Item);
        // Stops here on a null command, which would otherwise be called below.
        ASSERT_NE(run, nullptr) << s.Name << ": no item of the menu tree has its key " << s.Item;
        ResetFakeHost();
        ResetConfigBlock();
        // With no key queued, the dialog draws itself and then throws at its first key wait, which
        // leaves its header and question on the screen to be read.
        StopWhenKeysRunOut = true;
        EXPECT_THROW(run(), KeysRanOut);  // waiting for the answer
        EXPECT_NE(TextAt(15, 20, s.Width).find(std::string(s.Header)), std::string::npos)
            << TextAt(15, 20, s.Width);
        EXPECT_EQ(TextAt(17, 23, static_cast<int>(s.Dialog.size())), s.Dialog);
        ResetFakeHost();
        QueueKey(MakeKeyWord(21, 'Y'));
        run();
        // Compared with the row's own YesStores, since the value Y stands for is set per switch.
        EXPECT_EQ(SettingValue(s, ConfigBlock), s.YesStores);
    }
}
