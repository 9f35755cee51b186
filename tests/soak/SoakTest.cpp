// The whole program, headless, under a long seeded stream of random keystrokes with
// the real dialogs and the real Get and Save against a file: it never hangs or
// crashes, always comes back to the menu, and the file only ever changes inside the
// block.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "kit/Keys.h"
#include "kit/Windows.h"
#include "shell/Program.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TempDir.h"

namespace {

struct SoakKey {
    KeyWord Key;
    std::uint8_t Shift;
};

// What a user's hands produce at this program: menu keys and their Ctrl aliases, hot
// letters, digits, field editing keys, Esc, and keys with Shift, Ctrl or Alt held.
// clang-format off
constexpr SoakKey SoakKeys[] = {
    {KeyUp, 0}, {KeyDown, 0}, {KeyLeft, 0}, {KeyRight, 0}, {KeyHome, 0}, {KeyEnd, 0},
    {KeyEnter, 0}, {KeyEnter, 0}, {KeyEsc, 0}, {KeyEsc, 0}, {KeyPgDn, 0}, {KeyIns, 0},
    {KeyDel, 0}, {KeyBackspace, 0}, {KeyCtrlLeft, ShiftCtrl}, {KeyCtrlEnd, ShiftCtrl},
    {CtrlKey('e'), ShiftCtrl}, {CtrlKey('x'), ShiftCtrl}, {CtrlKey('s'), ShiftCtrl},
    {CtrlKey('d'), ShiftCtrl}, {CtrlKey('q'), ShiftCtrl}, {CtrlKey('r'), ShiftCtrl},
    {CtrlKey('c'), ShiftCtrl}, {CtrlKey('y'), ShiftCtrl}, {CtrlKey('t'), ShiftCtrl},
    {0x2368, 0}, {0x2E63, 0}, {0x1F73, 0}, {0x326D, 0}, {0x1474, 0}, {0x2166, 0},  // h c s m t f
    {0x2267, 0}, {0x1F53, ShiftLeft}, {0x1265, 0}, {0x1579, 0}, {0x316E, 0},       // g S e y n
    {0x1559, ShiftLeft}, {0x314E, ShiftLeft},                                      // Y N
    {0x0231, 0}, {0x0332, 0}, {0x0433, 0}, {0x0B30, 0}, {0x0A39, 0}, {0x0C2D, 0},  // 1 2 3 0 9 -
    {0x0524, ShiftLeft}, {0x2146, ShiftLeft}, {0x0D2B, ShiftLeft},                 // $ F +
    {0x2C00, ShiftAlt}, {0x2C1A, ShiftCtrl}, {0x5400, ShiftLeft}, {0x8400, ShiftCtrl},
    {0x7100, ShiftAlt}, {0x1C0A, ShiftCtrl}, {0x0000, ShiftCtrl}, {0x4838, ShiftNumLock},
    {KeyF1, 0}, {KeyTab, 0}, {0x0F00, ShiftLeft},
};
// clang-format on

// From anywhere, these keys lead back to the bar with no pull-down open: Ctrl-R puts a
// marker field back to its valid starting text, Esc leaves the marker and colour
// dialogs and closes a pull-down, Y answers the yes/no and hot key questions. Where
// Esc on the bar opens a dialog, the rest of the round closes it again.
// clang-format off
constexpr SoakKey BackToMenu[] = {
    {CtrlKey('r'), ShiftCtrl}, {KeyEsc, 0}, {CtrlKey('r'), ShiftCtrl},
    {KeyEsc, 0},               {0x1579, 0}, {0x1579, 0},
};
// clang-format on

// Runs the program until it ends or the queued keys run out. True if it ended.
bool RunOnce() {
    char name[] = "zolcfg";
    char* argv[] = {name, nullptr};
    try {
        EXPECT_EQ(RunProgram(1, argv), 0);
        return true;
    } catch (const KeysRanOut&) {
        return false;
    }
}

// The program as the way-out keys left it, taken when they ran out; then Files,
// Exit to DOS by its letters, typed into that same run, and Y should it ask about
// changes not saved.
struct {
    bool Taken = false;
    bool Answered = false;
    int WindowDepth = -1;
    std::string Bar;
    std::string BelowBar;  // rows 10 to 25, where a pull-down would be
} LeftAt;

void TakeStateAndLeave() {
    if (LeftAt.Taken) {
        if (WindowDepth() == 1 && RowText(15).find("[ Changes not saved ]") != std::string::npos &&
            !LeftAt.Answered) {
            LeftAt.Answered = true;
            QueueKey(0x1579);  // y
        }
        return;  // else the exit keys are used up too: the run stops there
    }
    LeftAt = {true, false, WindowDepth(), RowText(8), ""};
    for (int row = 10; row <= ScreenRows; ++row) LeftAt.BelowBar += RowText(row);
    QueueKeys({0x2166, 0x1265});  // f e
}

}  // namespace

TEST(Soak, RandomKeysNeverDamageTheFileAndComeBackToTheMenu) {
    TempDir dir;
    constexpr std::size_t blockAt = 70000;  // the second read of the search
    Bytes original = Filler(150000);
    std::memcpy(original.data() + blockAt, FactoryBlock.data(), ConfigBlockSize);
    WriteBytes(dir.Path + "/ZOL.EXE", original);

    ResetFakeHost();
    KeepTimeline = false;
    StopWhenKeysRunOut = true;
    std::mt19937 random(20261218);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(SoakKeys) - 1);

    constexpr int totalKeys = 40000, batch = 200;
    int runs = 0;
    bool saved = false;  // a Save wrote a changed block at least once
    bool ended = false;  // the last run ended the program
    for (int sent = 0; sent < totalKeys; sent += batch) {
        for (int i = 0; i < batch; ++i) {
            const SoakKey k = SoakKeys[pick(random)];
            QueueKey(k.Key, k.Shift);
        }
        if (sent + batch >= totalKeys) {
            // Behind the last random key, wherever it left the program: a few rounds
            // of the way-out keys, then (when they are used up) f e.
            for (int round = 0; round < 4; ++round)
                for (const SoakKey& k : BackToMenu) QueueKey(k.Key, k.Shift);
            WhenKeysRunOut = TakeStateAndLeave;
        }
        // The program ends now and then (Files, Exit to DOS); start it again, as a
        // user would, until this batch is used up.
        while (KeyReady()) {
            ended = RunOnce();
            if (ended) ++runs;
            // Whatever happened, the file differs from the original only inside the block.
            const Bytes now = ReadBytes(dir.Path + "/ZOL.EXE");
            ASSERT_EQ(now.size(), original.size());
            ASSERT_EQ(std::memcmp(now.data(), original.data(), blockAt), 0);
            ASSERT_EQ(std::memcmp(now.data() + blockAt + ConfigBlockSize,
                                  original.data() + blockAt + ConfigBlockSize,
                                  original.size() - blockAt - ConfigBlockSize),
                      0);
            ASSERT_EQ(std::memcmp(now.data() + blockAt, FactoryBlock.data(), SignatureSize), 0);
            saved = saved || std::memcmp(now.data() + blockAt, original.data() + blockAt,
                                         ConfigBlockSize) != 0;
        }
    }
    ASSERT_TRUE(LeftAt.Taken) << "the way-out keys ended the program";
    EXPECT_EQ(LeftAt.WindowDepth, 0) << "a window was left open";
    EXPECT_NE(LeftAt.Bar.find("Hot key"), std::string::npos) << "the bar is not on screen";
    EXPECT_EQ(LeftAt.BelowBar.find_first_not_of(' '), std::string::npos) << "a pull-down is open";
    EXPECT_TRUE(ended) << "f e on the bar did not end the program";
    EXPECT_GT(runs, 1) << "the random keys never left the program; the stream is too tame";
    EXPECT_TRUE(saved) << "no Save of a changed block happened; the stream is too tame";
}
