#include <gtest/gtest.h>

#include <string>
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

constexpr KeyWord Letter(char c) {
    return MakeKeyWord(ScanOf(CtrlKey(c)), static_cast<std::uint8_t>(c));
}

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The highlighted items from the bar down, read from the screen: "Files>Save".
std::string HighlightPath(std::uint8_t highlight = 0x1E) {
    std::string path;
    for (int row = 8; row <= 12; ++row) {
        for (int col = 1; col <= ScreenCols; ++col) {
            if (AttrAt(row, col) != highlight) continue;
            int end = col;
            while (end <= ScreenCols && AttrAt(row, end) == highlight) ++end;
            if (!path.empty()) path += ">";
            path += Trimmed(TextAt(row, col, end - col));
            col = end;
        }
    }
    return path;
}

void QueueAll(const std::vector<KeyWord>& keys) {
    for (KeyWord k : keys) QueueKey(k);
}

}  // namespace

TEST(MainMenu, KeysThroughTheTree) {
    struct TreeCase {
        const char* Name;
        std::vector<KeyWord> Keys;
        std::vector<std::int32_t> Commands;
        const char* Highlight;  // at the next key wait
    };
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
        {"Up wraps in a pull-down", {Letter('t'), KeyUp}, {}, "Tsr handling>Force to disk swap?"},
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
        EXPECT_FALSE(run.Ended);
        EXPECT_EQ(run.Commands, c.Commands);
        EXPECT_EQ(HighlightPath(), c.Highlight);
        // The terminal's resting cursor goes to the first letter of the open level's
        // highlighted item.
        const std::string path = c.Highlight;
        const std::string item =
            path.substr(path.rfind('>') == std::string::npos ? 0 : path.rfind('>') + 1);
        EXPECT_EQ(TextAt(Video.FocusRow, Video.FocusCol, static_cast<int>(item.size())), item);
        EXPECT_EQ(AttrAt(Video.FocusRow, Video.FocusCol), 0x1E);
    }
}

TEST(MainMenu, PullDownsOverTheBar) {
    ResetFakeHost();
    ASSERT_FALSE(RunShell({}).Ended);
    const VideoMemory barAlone = Video;

    QueueKey(Letter('t'));
    ASSERT_FALSE(RunShell({}).Ended);
    EXPECT_EQ(RowText(9),
              "   ╚" + Repeat("═", 34) + "╦" + Repeat("═", 26) + "╦" + Repeat("═", 11) + "╝  ");
    EXPECT_EQ(TextAt(10, 38, 30), " ║ Swap memory or full TSR? ║ ");
    EXPECT_EQ(TextAt(11, 38, 30), " ║ Force to disk swap?      ║ ");
    EXPECT_EQ(TextAt(12, 38, 30), " ╚" + Repeat("═", 26) + "╝ ");
    EXPECT_EQ(RowText(13), Padded(""));
    EXPECT_TRUE(AttrsAre(9, 39, 28, 0x0E));
    EXPECT_TRUE(AttrsAre(10, 40, 26, 0x1E));
    EXPECT_EQ(AttrAt(11, 40), 0x03);
    EXPECT_EQ(AttrAt(11, 41), 0x0B);
    EXPECT_TRUE(AttrsAre(8, 58, 12, 0x1E)) << "the owning bar item stays highlighted";
    EXPECT_EQ(RowText(6),
              Padded("Use swap method (only 7k resident) or full TSR mode (about 70k)"));

    ResetFakeHost();
    QueueKeys({Letter('f'), KeyDown, KeyDown});
    ASSERT_FALSE(RunShell({}).Ended);
    EXPECT_EQ(RowText(9),
              "   ╚" + Repeat("═", 55) + "╦" + Repeat("═", 13) + "╦" + Repeat("═", 3) + "╝  ");
    EXPECT_EQ(TextAt(10, 59, 17), " ║ Get         ║ ");
    EXPECT_EQ(TextAt(11, 59, 17), " ║ Save        ║ ");
    EXPECT_EQ(TextAt(12, 59, 17), " ║ Exit to DOS ║ ");
    EXPECT_EQ(TextAt(13, 59, 17), " ╚" + Repeat("═", 13) + "╝ ");
    EXPECT_EQ(RowText(14), Padded(""));
    EXPECT_TRUE(AttrsAre(12, 61, 13, 0x1E));
    EXPECT_EQ(RowText(6), Padded("Exit the configuration system"));
    EXPECT_TRUE(AttrsAre(6, 1, 80, 0x0E));

    // Over to the other pull-down, back to the bar and on to Files: the bar's bottom
    // line and the rows below are as they were before any pull-down opened.
    ResetFakeHost();
    QueueKeys({Letter('f'), KeyLeft, KeyEsc, KeyRight});
    ASSERT_FALSE(RunShell({}).Ended);
    EXPECT_EQ(HighlightPath(), "Files");
    for (int row = 7; row <= 14; ++row) {
        EXPECT_EQ(RowText(row), RowText(barAlone, row)) << "row " << row;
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
        ASSERT_FALSE(run.Commands.empty());
        EXPECT_EQ(run.Commands.back(), 42);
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
        ASSERT_NE(run, nullptr) << s.Name << ": no item of the menu tree has its key " << s.Item;
        ResetFakeHost();
        ResetConfigBlock();
        StopWhenKeysRunOut = true;
        EXPECT_THROW(run(), KeysRanOut);  // waiting for the answer
        EXPECT_NE(TextAt(15, 20, s.Width).find(std::string(s.Header)), std::string::npos)
            << TextAt(15, 20, s.Width);
        EXPECT_EQ(TextAt(17, 23, static_cast<int>(s.Dialog.size())), s.Dialog);
        ResetFakeHost();
        QueueKey(MakeKeyWord(21, 'Y'));
        run();
        EXPECT_EQ(SettingValue(s, ConfigBlock), s.YesStores);
    }
}
