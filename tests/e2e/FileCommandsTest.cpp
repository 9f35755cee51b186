// Get and Save in the real program: the status window is on the terminal while the
// transfer runs, and a Save past a file-size limit is taken back and reported while
// the program goes on.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "tests/e2e/ProgramFacts.h"
#include "tests/e2e/PtyScreen.h"
#include "tests/e2e/TargetFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t SoundNotifyAt = 117;  // 0: results in a window, 1: by sound

bool Start(PtySession& s, const TargetFixture& f, PtyOptions o) {
    o.WorkDir = f.Dir;
    return StartAtTheMenu(s, o);
}

// Sound instead of a window, so that the block in memory differs from the file's.
bool ChooseSound(PtySession& s) {
    SendBytes(s, "s");
    if (!WaitForText(s, 17, 23, "Want to display results on screen?")) return false;
    SendBytes(s, "n");
    return WaitForMenuAlone(s);
}

void Leave(PtySession& s, std::string_view keys = ExitKeys) {
    SendBytes(s, keys);
    ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
    EXPECT_EQ(ExitCode(s), 0);
    EXPECT_TRUE(SameTermios(s.Before, s.After)) << TermiosDiff(s.Before, s.After);
    EXPECT_FALSE(s.AltScreen);
}

// The status and failure windows: a frame at rows 15 to 19, columns 20 to 59, and
// their one line of text at row 17, column 27.
bool WindowShows(const PtySession& s, const std::string& text) {
    std::string line;
    for (int i = 0; i < 38; ++i) line += "═";
    return ScreenText(s, 15, 20, 40) == "╔" + line + "╗" &&
           ScreenText(s, 19, 20, 40) == "╚" + line + "╝" && ScreenText(s, 17, 20, 1) == "║" &&
           ScreenText(s, 17, 59, 1) == "║" &&
           ScreenText(s, 17, 27, static_cast<int>(text.size())) == text;
}

}  // namespace

TEST(FileCommands, TheStatusWindowIsOnTheTerminalWholeWhileTheTransferRuns) {
    // The program stops itself as it opens ZOL.EXE; what the terminal shows then is
    // what the user looks at for as long as the search takes.
    TargetFixture f(70000, 66000, 31337);
    PtySession s;
    PtyOptions o;
    o.Program = ZOLCFG_HOLDING_EXE;
    o.WorkDir = f.Dir;
    ASSERT_TRUE(StartZolcfg(s, o)) << ScreenDump(s);
    struct Step {
        const char* Keys;
        const char* Status;
        bool LooksFirst;  // Save first looks whether another program changed the file
    };
    // The read at start, then Get and Save from the menu.
    const Step steps[] = {{"", "Reading the ZOL.EXE defaults", false},
                          {"fg", "Reading the ZOL.EXE defaults", false},
                          {"fs", "Patching the ZOL.EXE file", true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Status);
        SendBytes(s, step.Keys);
        if (step.LooksFirst) {
            ASSERT_TRUE(WaitForStop(s)) << ScreenDump(s);
            SignalProgram(s, SIGCONT);
        }
        ASSERT_TRUE(WaitForStop(s)) << ScreenDump(s);
        const auto shown = [&](const PtySession& q) { return WindowShows(q, step.Status); };
        EXPECT_TRUE(WaitUntil(s, shown, 2000)) << ScreenDump(s);
        SignalProgram(s, SIGCONT);
        // The transfer goes on, the pause ends, the window goes.
        ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);
    }
    EXPECT_EQ(s.Bells, 0) << "a command failed";
    Leave(s);
    EXPECT_EQ(f.File(), f.Original);
}

TEST(FileCommands, ASaveCutByAFileSizeLimitIsTakenBackAndReported) {
    // As under `ulimit -f`: the kernel shortens a write that reaches the limit and
    // refuses the next one. The program must not die of the limit's signal.
    constexpr long limit = 10000;
    struct Case {
        const char* What;
        std::size_t Size, At;
        bool Done;
    };
    const Case cases[] = {
        {"block straddling the limit", 20000, 9920, false},
        {"block wholly beyond the limit", 20000, 12000, false},
        {"file that would grow past the limit", 9988, 9900, false},
        {"block below the limit of a larger file", 20000, 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TargetFixture f(c.Size, c.At, 4242);
        PtySession s;
        PtyOptions o;
        o.FileSizeLimit = limit;
        ASSERT_TRUE(Start(s, f, o)) << ScreenDump(s);
        // A block cut by the end of the file cannot be read at start: one bell already.
        const int bellsAtStart = c.Size < c.At + ConfigBlockSize ? 1 : 0;
        ASSERT_EQ(s.Bells, bellsAtStart);
        ASSERT_TRUE(ChooseSound(s)) << ScreenDump(s);
        SendBytes(s, "fs");
        ASSERT_TRUE(WaitForText(s, 17, 27, "Patching the ZOL.EXE file")) << ScreenDump(s);
        if (c.Done) {
            ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);
            EXPECT_EQ(s.Bells, bellsAtStart);
        } else {
            ASSERT_TRUE(WaitUntil(s, [](const PtySession& q) {
                return WindowShows(q, "Cannot patch ZOL.EXE file");
            })) << ScreenDump(s);
            // The bell follows the frame.
            WaitUntil(s, [&](const PtySession& q) { return q.Bells > bellsAtStart; });
            EXPECT_EQ(s.Bells, bellsAtStart + 1);
        }
        ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);
        Leave(s, c.Done ? ExitKeys : ExitDroppingChanges);
        Bytes expected = f.Original;
        if (c.Done) expected[c.At + SoundNotifyAt] = 1;
        const Bytes after = f.File();
        EXPECT_EQ(after.size(), expected.size());
        EXPECT_EQ(after, expected);
    }
}
