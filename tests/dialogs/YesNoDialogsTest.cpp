// The yes/no dialogs of the switch settings, and the question before changes not
// saved are dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialogs/Dialogs.h"
#include "kit/Keys.h"
#include "kit/Screen.h"
#include "kit/Windows.h"
#include "tests/support/FakeHost.h"

namespace {

constexpr KeyWord KeyY = MakeKeyWord(21, 'Y'), KeyLowerY = MakeKeyWord(21, 'y');
constexpr KeyWord KeyN = MakeKeyWord(49, 'N'), KeyLowerN = MakeKeyWord(49, 'n');

// Each switch setting's dialog as it must look and answer. Every switch of the
// settings' table needs its case here.
struct SwitchCase {
    const char* Setting;
    int RightCol;  // of the window
    int HeaderCol;
    const char* Header;
    const char* Question;
    int BlankCol;            // the blank behind the default, where the cursor sits
    const char* Proposed;    // the letter proposed while the field holds 0, 1, 2 and 255
    std::uint8_t YesStores;  // what the answer Y stores; N stores the other
};

// clang-format off
const SwitchCase Cases[] = {
    // Only 1 means sound; yes to "display on screen" means no sound.
    {"SoundNotify", 63, 32, "[ Sounds or Window ]",       "Want to display results on screen?", 62,
     "YNYY", 0},
    // Any value but 0 swaps.
    {"SwapMode",    59, 30, "[ Swap or Full TSR ]",       "Do you want to use Swap mode?",      57,
     "NYYY", 1},
    // Any value but 0 allows EMS; "Disk swapping only?" is its inverse.
    {"AllowEms",    59, 27, "[ Force to use Disk Swap ]", "Use Disk Swapping Only Mode?",       56,
     "YNNN", 0},
};
// clang-format on
constexpr std::uint8_t ProposedFor[] = {0, 1, 2, 255};

const Setting& RowOf(const SwitchCase& c) {
    const Setting* s = FindSetting(c.Setting);
    if (!s) throw std::runtime_error(std::string(c.Setting) + " is no setting");
    return *s;
}

std::uint8_t& FieldOf(const Setting& s) { return BlockBytes()[s.Field.Offset]; }

void FillScreen() {
    for (int r = 1; r <= ScreenRows; ++r)
        WriteAt(r, 1, std::string(ScreenCols, static_cast<char>('A' + r)),
                static_cast<std::uint8_t>(r));
}

TEST(YesNoDialogs, EverySwitchHasItsCase) {
    for (const Setting& s : SettingTable) {
        if (s.Kind != SettingKind::Switch) continue;
        const bool found = std::any_of(std::begin(Cases), std::end(Cases),
                                       [&](const SwitchCase& c) { return c.Setting == s.Name; });
        EXPECT_TRUE(found) << s.Name
                           << ": a switch setting with no case in YesNoDialogsTest.cpp (its "
                              "window, question and answers)";
    }
    for (const SwitchCase& c : Cases) {
        const Setting* s = FindSetting(c.Setting);
        EXPECT_TRUE(s && s->Kind == SettingKind::Switch) << c.Setting << " is no switch setting";
    }
}

TEST(YesNoDialogs, WindowAndQuestionWhereTheyBelong) {
    for (const SwitchCase& c : Cases) {
        SCOPED_TRACE(c.Setting);
        ResetFakeHost();
        ResetConfigBlock();
        StopWhenKeysRunOut = true;
        FillScreen();
        EXPECT_THROW(SwitchDialog(RowOf(c)), KeysRanOut);
        const std::uint8_t attr = ColourAttr(DialogFore, 0);
        EXPECT_EQ(TextAt(15, 20, 1), "╔");
        EXPECT_EQ(TextAt(15, c.RightCol, 1), "╗");
        EXPECT_EQ(TextAt(19, 20, 1), "╚");
        EXPECT_EQ(TextAt(19, c.RightCol, 1), "╝");
        EXPECT_NE(TextAt(15, c.RightCol + 1, 1), "═");  // the window ends there
        EXPECT_EQ(TextAt(15, c.HeaderCol - 1, 1), "═");
        const std::string header = c.Header;
        EXPECT_EQ(TextAt(15, c.HeaderCol, static_cast<int>(header.size())), header);
        const std::string question = c.Question;
        EXPECT_EQ(TextAt(17, 23, static_cast<int>(question.size())), question);
        const int letterCol = c.BlankCol - 3;
        EXPECT_EQ(TextAt(17, letterCol - 2, 5), " [" + TextAt(17, letterCol, 1) + "] ");
        EXPECT_EQ(TextAt(17, c.BlankCol, 1), " ");
        EXPECT_TRUE(AttrsAre(17, 20, c.RightCol - 19, attr));
        EXPECT_EQ(Video.CursorRow, 17);
        EXPECT_EQ(Video.CursorCol, c.BlankCol);
        EXPECT_EQ(Video.Shape, CursorShape::Underline);
    }
}

TEST(YesNoDialogs, DefaultLetterFollowsTheBlockReadings) {
    for (const SwitchCase& c : Cases) {
        for (std::size_t v = 0; v < std::size(ProposedFor); ++v) {
            SCOPED_TRACE(testing::Message() << c.Setting << " with " << int(ProposedFor[v]));
            ResetFakeHost();
            ResetConfigBlock();
            FieldOf(RowOf(c)) = ProposedFor[v];
            StopWhenKeysRunOut = true;
            EXPECT_THROW(SwitchDialog(RowOf(c)), KeysRanOut);
            EXPECT_EQ(TextAt(17, c.BlankCol - 3, 1), std::string(1, c.Proposed[v]));
        }
    }
}

TEST(YesNoDialogs, AnswersStoreZeroOrOne) {
    struct Answer {
        const char* What;
        std::vector<KeyWord> Keys;
        char Means;  // 'Y', 'N', or 0: the letter proposed
    };
    const Answer answers[] = {
        {"Y", {KeyY}, 'Y'},
        {"y", {KeyLowerY}, 'Y'},
        {"N", {KeyN}, 'N'},
        {"n", {KeyLowerN}, 'N'},
        {"Enter", {KeyEnter}, 0},
        // Esc and other keys are ignored until an answer comes.
        {"other keys, then N",
         {KeyEsc, KeyCtrlBreak, KeyF1, MakeKeyWord(45, 'x'), KeyUp, KeyN},
         'N'},
        {"Esc, then y", {KeyEsc, KeyEsc, KeyLowerY}, 'Y'},
    };
    for (const SwitchCase& c : Cases) {
        // 2 reads as 0 or as 1, and is stored as exactly 0 or 1.
        for (std::size_t v = 0; v < 3; ++v) {
            for (const Answer& a : answers) {
                SCOPED_TRACE(testing::Message()
                             << c.Setting << " from " << int(ProposedFor[v]) << ", " << a.What);
                const char letter = a.Means ? a.Means : c.Proposed[v];
                ResetFakeHost();
                ResetConfigBlock();
                FieldOf(RowOf(c)) = ProposedFor[v];
                for (KeyWord k : a.Keys) QueueKey(k);
                SwitchDialog(RowOf(c));
                EXPECT_EQ(FieldOf(RowOf(c)), letter == 'Y' ? c.YesStores : 1 - c.YesStores);
                EXPECT_EQ(QueuedKeys(), 0);
                EXPECT_EQ(BellCount(), 0);
            }
        }
    }
}

TEST(YesNoDialogs, OnlyTheirFieldChangesAndTheScreenComesBack) {
    for (const SwitchCase& c : Cases) {
        SCOPED_TRACE(c.Setting);
        ResetFakeHost();
        ResetConfigBlock();
        FillScreen();
        GotoRowCol(2, 3);
        const VideoMemory before = Video;
        FieldOf(RowOf(c)) = 7;
        std::vector<std::uint8_t> expected(BlockBytes(), BlockBytes() + ConfigBlockSize);
        QueueKey(KeyY);
        SwitchDialog(RowOf(c));
        expected[RowOf(c).Field.Offset] = c.YesStores;
        EXPECT_EQ(std::vector<std::uint8_t>(BlockBytes(), BlockBytes() + ConfigBlockSize),
                  expected);
        for (int r = 1; r <= ScreenRows; ++r) EXPECT_EQ(RowText(r), RowText(before, r));
        EXPECT_EQ(RowAttrs(17), std::vector<std::uint8_t>(ScreenCols, 17));
        EXPECT_EQ(Video.Shape, CursorShape::Hidden);
        EXPECT_EQ(WindowDepth(), 0);
    }
}

TEST(YesNoDialogs, DrawnInTheMonochromeDialogColourToo) {
    ResetFakeHost();
    ResetConfigBlock();
    const std::uint8_t saved = DialogFore;
    DialogFore = 15;
    StopWhenKeysRunOut = true;
    EXPECT_THROW(SwitchDialog(SettingNamed<"SwapMode">()), KeysRanOut);
    DialogFore = saved;
    EXPECT_TRUE(AttrsAre(15, 20, 40, 0x0F));
    EXPECT_TRUE(AttrsAre(17, 23, 35, 0x0F));
}

// The question before changes not saved are dropped: drawn like the others, N
// proposed, so that Enter keeps the changes.
TEST(YesNoDialogs, DropChangesAsksWithNoProposed) {
    for (const char* question : {"Exit to DOS without saving?", "Get and lose your changes?"}) {
        SCOPED_TRACE(question);
        ResetFakeHost();
        ResetConfigBlock();
        FillScreen();
        const VideoMemory before = Video;
        StopWhenKeysRunOut = true;
        EXPECT_THROW(DropChangesDialog(question), KeysRanOut);
        const std::string q = question;
        const int blankCol = 23 + static_cast<int>(q.size()) + 5;
        EXPECT_EQ(RowText(15).substr(0, 19), RowText(before, 15).substr(0, 19));
        EXPECT_EQ(TextAt(15, 20, 40), "╔════════[ Changes not saved ]═════════╗");
        EXPECT_EQ(TextAt(19, 20, 40), "╚" + Repeat("═", 38) + "╝");
        EXPECT_EQ(TextAt(17, 23, static_cast<int>(q.size()) + 5), q + " [N] ");
        EXPECT_TRUE(AttrsAre(15, 20, 40, ColourAttr(DialogFore, 0)));
        EXPECT_TRUE(AttrsAre(17, 20, 40, ColourAttr(DialogFore, 0)));
        EXPECT_EQ(TextAt(15, 60, 1), TextAt(before, 15, 60, 1)) << "40 columns wide";
        EXPECT_EQ(Video.CursorRow, 17);
        EXPECT_EQ(Video.CursorCol, blankCol);
        EXPECT_EQ(Video.Shape, CursorShape::Underline);
    }
    struct Case {
        std::vector<KeyWord> Keys;
        bool Drop;
    };
    const Case cases[] = {
        {{KeyEnter}, false},
        {{KeyLowerN}, false},
        {{KeyY}, true},
        {{KeyEsc, KeyF1, KeyLowerY}, true},  // other keys are ignored
    };
    for (const Case& c : cases) {
        ResetFakeHost();
        FillScreen();
        const VideoMemory before = Video;
        for (KeyWord k : c.Keys) QueueKey(k);
        EXPECT_EQ(DropChangesDialog("Exit to DOS without saving?"), c.Drop);
        EXPECT_EQ(QueuedKeys(), 0);
        for (int r = 1; r <= ScreenRows; ++r) EXPECT_EQ(RowText(r), RowText(before, r));
        EXPECT_EQ(WindowDepth(), 0);
        EXPECT_EQ(Video.Shape, CursorShape::Hidden);
    }
}

}  // namespace
