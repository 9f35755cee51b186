#include <gtest/gtest.h>

#include <vector>

#include "dialogs/Dialogs.h"
#include "kit/Keys.h"
#include "kit/Screen.h"
#include "kit/Windows.h"
#include "tests/support/FakeHost.h"

namespace {

constexpr KeyWord KeyY = MakeKeyWord(21, 'Y'), KeyLowerY = MakeKeyWord(21, 'y');
constexpr KeyWord KeyN = MakeKeyWord(49, 'N'), KeyLowerN = MakeKeyWord(49, 'n');

struct DialogShape {
    const char* name;
    void (*run)();
    std::uint8_t ConfigBlockImage::*field;
    int rightCol;  // of the window
    int headerCol;
    const char* header;
    const char* question;
    int blankCol;  // the blank behind the default, where the cursor sits
};

const DialogShape Dialogs[] = {
    {"sound", SoundWindowDialog, &ConfigBlockImage::SoundNotify, 63, 32, "[ Sounds or Window ]",
     "Want to display results on screen?", 62},
    {"swap", SwapModeDialog, &ConfigBlockImage::SwapMode, 59, 30, "[ Swap or Full TSR ]",
     "Do you want to use Swap mode?", 57},
    {"disk", DiskSwapDialog, &ConfigBlockImage::AllowEms, 59, 27, "[ Force to use Disk Swap ]",
     "Use Disk Swapping Only Mode?", 56},
};

void FillScreen() {
    for (int r = 1; r <= ScreenRows; ++r)
        WriteAt(r, 1, std::string(ScreenCols, static_cast<char>('A' + r)),
                static_cast<std::uint8_t>(r));
}

TEST(YesNoDialogs, WindowAndQuestionWhereTheyBelong) {
    for (const DialogShape& d : Dialogs) {
        SCOPED_TRACE(d.name);
        ResetFakeHost();
        ResetConfigBlock();
        StopWhenKeysRunOut = true;
        FillScreen();
        EXPECT_THROW(d.run(), KeysRanOut);
        const std::uint8_t attr = ColourAttr(DialogFore, 0);
        EXPECT_EQ(TextAt(15, 20, 1), "╔");
        EXPECT_EQ(TextAt(15, d.rightCol, 1), "╗");
        EXPECT_EQ(TextAt(19, 20, 1), "╚");
        EXPECT_EQ(TextAt(19, d.rightCol, 1), "╝");
        EXPECT_NE(TextAt(15, d.rightCol + 1, 1), "═");  // the window ends there
        EXPECT_EQ(TextAt(15, d.headerCol - 1, 1), "═");
        EXPECT_EQ(TextAt(15, d.headerCol, 1), "[");
        const std::string question = d.question;
        EXPECT_EQ(TextAt(17, 23, static_cast<int>(question.size())), question);
        const int letterCol = d.blankCol - 3;
        EXPECT_EQ(TextAt(17, letterCol - 2, 5), " [" + TextAt(17, letterCol, 1) + "] ");
        EXPECT_EQ(TextAt(17, d.blankCol, 1), " ");
        EXPECT_TRUE(AttrsAre(17, 20, d.rightCol - 19, attr));
        EXPECT_EQ(Video.CursorRow, 17);
        EXPECT_EQ(Video.CursorCol, d.blankCol);
        EXPECT_EQ(Video.Shape, CursorShape::Underline);
    }
}

TEST(YesNoDialogs, DefaultLetterFollowsTheBlockReadings) {
    struct Case {
        int dialog;
        std::uint8_t value;
        const char* letter;
    };
    const Case cases[] = {
        {0, 0, "Y"}, {0, 1, "N"}, {0, 2, "Y"}, {0, 255, "Y"},  // only 1 means sound
        {1, 0, "N"}, {1, 1, "Y"}, {1, 2, "Y"}, {1, 255, "Y"},  // any non-zero swaps
        {2, 0, "Y"}, {2, 1, "N"}, {2, 2, "N"}, {2, 255, "N"},  // any non-zero allows EMS
    };
    for (const Case& c : cases) {
        const DialogShape& d = Dialogs[c.dialog];
        SCOPED_TRACE(testing::Message() << d.name << " with " << int(c.value));
        ResetFakeHost();
        ResetConfigBlock();
        ConfigBlock.*d.field = c.value;
        StopWhenKeysRunOut = true;
        EXPECT_THROW(d.run(), KeysRanOut);
        EXPECT_EQ(TextAt(17, d.blankCol - 3, 1), c.letter);
    }
}

TEST(YesNoDialogs, AnswersStoreZeroOrOne) {
    struct Case {
        int dialog;
        std::uint8_t start;
        std::vector<KeyWord> keys;
        std::uint8_t stored;
    };
    const Case cases[] = {
        // Yes to "display on screen" means no sound.
        {0, 1, {KeyY}, 0},
        {0, 0, {KeyLowerN}, 1},
        {0, 0, {KeyEnter}, 0},
        {0, 1, {KeyEnter}, 1},
        {0, 2, {KeyEnter}, 0},  // read as window, kept as window
        {1, 0, {KeyLowerY}, 1},
        {1, 1, {KeyN}, 0},
        {1, 1, {KeyEnter}, 1},
        {1, 0, {KeyEnter}, 0},
        {1, 2, {KeyEnter}, 1},  // read as swap, stored as exactly 1
        // "Disk swapping only?" is the inverse of AllowEms.
        {2, 1, {KeyY}, 0},
        {2, 0, {KeyN}, 1},
        {2, 1, {KeyEnter}, 1},
        {2, 0, {KeyEnter}, 0},
        {2, 2, {KeyEnter}, 1},
        // Esc and other keys are ignored until an answer comes.
        {1, 1, {KeyEsc, KeyCtrlBreak, KeyF1, MakeKeyWord(45, 'x'), KeyUp, KeyN}, 0},
        {2, 1, {KeyEsc, KeyEsc, KeyLowerY}, 0},
    };
    for (const Case& c : cases) {
        const DialogShape& d = Dialogs[c.dialog];
        SCOPED_TRACE(testing::Message()
                     << d.name << " from " << int(c.start) << ", " << c.keys.size() << " keys");
        ResetFakeHost();
        ResetConfigBlock();
        ConfigBlock.*d.field = c.start;
        for (KeyWord k : c.keys) QueueKey(k);
        d.run();
        EXPECT_EQ(ConfigBlock.*d.field, c.stored);
        EXPECT_EQ(QueuedKeys(), 0);
        EXPECT_EQ(BellCount(), 0);
    }
}

TEST(YesNoDialogs, OnlyTheirFieldChangesAndTheScreenComesBack) {
    for (const DialogShape& d : Dialogs) {
        SCOPED_TRACE(d.name);
        ResetFakeHost();
        ResetConfigBlock();
        FillScreen();
        GotoRowCol(2, 3);
        const VideoMemory before = Video;
        ConfigBlock.*d.field = 7;
        std::vector<std::uint8_t> expected(BlockBytes(), BlockBytes() + ConfigBlockSize);
        QueueKey(KeyY);
        d.run();
        expected[static_cast<std::size_t>(&(ConfigBlock.*d.field) - BlockBytes())] =
            ConfigBlock.*d.field;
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
    EXPECT_THROW(SwapModeDialog(), KeysRanOut);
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
