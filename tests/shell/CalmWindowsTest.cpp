// --no-explode and ZOLCFG_EXPLODE=0: every window opens and closes in one step, the
// colour dialog's too, and the screens are the same as with the effect.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "kit/Keys.h"
#include "kit/Windows.h"
#include "shell/Program.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TempDir.h"

namespace {

constexpr KeyWord Letter(char c) {
    return MakeKeyWord(ScanOf(CtrlKey(c)), static_cast<std::uint8_t>(c));
}

struct Walk {
    int ExplodeSteps = 0;        // pauses of one step of the effect
    VideoMemory ColourDialog{};  // the screen while the colour dialog waits
    VideoMemory Question{};      // and while the sound question waits
};

// The real program, its dialogs included: the colour dialog, Esc, then the sound
// question, answered. The screens are taken where each waits for its key.
Walk WalkWith(const std::vector<std::string>& params) {
    TempDir dir;
    const EnvSetting path("PATH", "");
    Walk walk;
    ResetFakeHost();
    ResetConfigBlock();
    QueueKey(Letter('c'));
    int waits = 0;
    static Walk* now = nullptr;
    static int* count = nullptr;
    now = &walk;
    count = &waits;
    WhenKeysRunOut = [] {
        switch ((*count)++) {
            case 0:
                now->ColourDialog = Video;
                QueueKeys({KeyEsc, Letter('s')});
                break;
            case 1:
                now->Question = Video;
                QueueKey(Letter('y'));
                break;
            default:
                break;
        }
    };
    StopWhenKeysRunOut = true;
    std::vector<std::string> args{"zolcfg"};
    args.insert(args.end(), params.begin(), params.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_THROW(RunProgram(static_cast<int>(args.size()), argv.data()), KeysRanOut);
    EXPECT_EQ(waits, 3) << "the walk did not reach the question's end";
    for (const int ms : PauseLengths()) walk.ExplodeSteps += ms == ExplodeStepMs;
    WhenKeysRunOut = nullptr;
    return walk;
}

bool SameCells(const VideoMemory& a, const VideoMemory& b) {
    return std::memcmp(a.Cells, b.Cells, sizeof a.Cells) == 0;
}

}  // namespace

TEST(CalmWindows, NoExplodeOpensAndClosesEveryWindowInOneStep) {
    const Walk usual = WalkWith({});
    EXPECT_GT(usual.ExplodeSteps, 0) << "the sound question's window grows and shrinks";
    struct Case {
        const char* Name;
        std::vector<std::string> Params;
        const char* Env;  // ZOLCFG_EXPLODE; nullptr: unset
        bool Calm;
        const char* DosText;  // the option is none of the DOS parameters
    };
    const Case cases[] = {
        {"--no-explode", {"--no-explode"}, nullptr, true, ""},
        {"among DOS parameters", {"x/", "--no-explode", "m"}, nullptr, true, "x/m"},
        {"ZOLCFG_EXPLODE=0", {}, "0", true, ""},
        {"--no-explode whatever ZOLCFG_EXPLODE says", {"--no-explode"}, "1", true, ""},
        {"ZOLCFG_EXPLODE=1", {}, "1", false, ""},
        {"ZOLCFG_EXPLODE empty", {}, "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const EnvSetting env("ZOLCFG_EXPLODE", c.Env);
        const Walk walk = WalkWith(c.Params);
        if (c.Calm) {
            EXPECT_EQ(walk.ExplodeSteps, 0);
        } else {
            EXPECT_EQ(walk.ExplodeSteps, usual.ExplodeSteps);
        }
        EXPECT_EQ(CommandText, c.DosText);
        if (CommandText.empty()) {  // the colours of the usual walk, not /M's
            EXPECT_TRUE(SameCells(walk.ColourDialog, usual.ColourDialog));
            EXPECT_TRUE(SameCells(walk.Question, usual.Question));
        }
    }
}
