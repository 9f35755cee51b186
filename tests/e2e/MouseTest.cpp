// The mouse end to end: the real zolcfg in a pseudo-terminal, clicks and wheel steps
// reported by the terminal emulator in the modes the program asked for, and the
// bytes that Save leaves in ZOL.EXE.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "tests/e2e/ProgramFacts.h"
#include "tests/e2e/PtyScreen.h"
#include "tests/e2e/TargetFixture.h"

namespace {

constexpr std::size_t MarkForeAt = 99;  // the marking block's foreground, a word

struct Fixture : TargetFixture {
    Fixture() : TargetFixture(9000, 4000, 271828) {}
};

bool Start(PtySession& s, const Fixture& f, std::vector<std::string> args = {},
           std::vector<std::string> env = {}) {
    PtyOptions o;
    o.WorkDir = f.Dir;
    o.Args = std::move(args);
    o.Env = std::move(env);
    o.Env.push_back("COLORTERM=truecolor");
    return StartZolcfg(s, o) && WaitForText(s, 8, 6, "Hot key");
}

// Every mouse mode sequence the program wrote, in order.
std::vector<std::string> MouseModeSequences(const PtySession& s) {
    std::vector<std::string> out;
    for (std::size_t at = s.Output.find("\x1b[?"); at != std::string::npos;
         at = s.Output.find("\x1b[?", at + 1)) {
        const std::size_t end = s.Output.find_first_of("hl", at + 3);
        if (end == std::string::npos) break;
        const std::string mode = s.Output.substr(at + 3, end - at - 3);
        static const std::set<std::string> mouseModes = {"9",    "1000", "1001", "1002", "1003",
                                                         "1005", "1006", "1015", "1016"};
        if (mouseModes.count(mode)) out.push_back(mode + s.Output[end]);
    }
    return out;
}

}  // namespace

TEST(MouseEndToEnd, ClicksAndTheWheelSetAColourAndSaveWritesTheBlock) {
    Fixture f;
    PtySession s;
    ASSERT_TRUE(Start(s, f)) << ScreenDump(s);
    // Button presses and releases only, in the SGR form, before the first frame.
    EXPECT_EQ(s.MouseMode, MouseClicks);
    EXPECT_EQ(MouseModeSequences(s), (std::vector<std::string>{"1000h", "1006h"}));
    EXPECT_LT(s.Output.find("\x1b[?1006h"), s.Output.find("Hot key"));

    SendClick(s, 8, 17);  // Colors
    ASSERT_TRUE(WaitForText(s, 12, 56, "Marking Block")) << ScreenDump(s);
    SendMouse(s, 9, 20, 4, true);  // the wheel up over the marking sample, twice
    SendMouse(s, 9, 30, 4, true);
    ASSERT_TRUE(WaitUntil(s, [](const PtySession& p) {
        return CellOf(p, 9, 8).Fore.Rgb == 0x00AA00;
    })) << "the sample did not follow the wheel";
    SendClick(s, 24, 60);  // "Press <Esc> to save"
    ASSERT_TRUE(WaitForText(s, 8, 6, "Hot key")) << ScreenDump(s);

    SendClick(s, 8, 72);  // Files
    ASSERT_TRUE(WaitForText(s, 11, 62, "Save")) << ScreenDump(s);
    SendClick(s, 11, 64);
    ASSERT_TRUE(WaitForText(s, 17, 27, "Patching the ZOL.EXE file")) << ScreenDump(s);
    ASSERT_TRUE(WaitUntil(s, [](const PtySession& p) {
        return ScreenText(p, 17, 27, 25) != "Patching the ZOL.EXE file";
    })) << ScreenDump(s);
    TargetFixture::Bytes want = f.Original;
    want[f.BlockAt + MarkForeAt] = 2;
    EXPECT_EQ(f.File(), want);

    SendClick(s, 8, 74);  // Files, Exit to DOS
    ASSERT_TRUE(WaitForText(s, 12, 62, "Exit to DOS")) << ScreenDump(s);
    SendClick(s, 12, 62);
    ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
    EXPECT_EQ(ExitCode(s), 0);
    EXPECT_EQ(s.MouseMode, MouseNone);
    EXPECT_EQ(MouseModesLeftSet(s), "");
    EXPECT_TRUE(SameTermios(s.Before, s.After)) << TermiosDiff(s.Before, s.After);
    EXPECT_EQ(s.Stderr, "");
}

TEST(MouseEndToEnd, NoMouseSendsNoMouseModeAtAll) {
    const struct {
        const char* Name;
        std::vector<std::string> Args, Env;
        bool Mouse;
    } cases[] = {
        {"--no-mouse", {"--no-mouse"}, {}, false},
        {"with /M", {"/M", "--no-mouse"}, {}, false},
        {"ZOLCFG_NO_MOUSE", {}, {"ZOLCFG_NO_MOUSE=1"}, false},
        {"ZOLCFG_NO_MOUSE empty", {}, {"ZOLCFG_NO_MOUSE="}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Fixture f;
        PtySession s;
        ASSERT_TRUE(Start(s, f, c.Args, c.Env)) << ScreenDump(s);
        EXPECT_EQ(s.MouseMode, c.Mouse ? MouseClicks : MouseNone);
        // A click that would open Colors, then the keys of Exit to DOS. With the mouse
        // left alone the click is not taken even though this terminal reports it
        // anyway (libvterm does, as a terminal another program left in a mouse mode
        // would), and the keys still work.
        SendClick(s, 8, 17);
        if (c.Mouse) {
            ASSERT_TRUE(WaitForText(s, 12, 56, "Marking Block")) << ScreenDump(s);
            SendBytes(s, "\x1b");
            ASSERT_TRUE(WaitUntil(s, [](const PtySession& p) {
                return ScreenText(p, 12, 56, 7) != "Marking";
            })) << ScreenDump(s);
        }
        SendBytes(s, "fe");
        ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
        EXPECT_EQ(ExitCode(s), 0);
        if (c.Mouse) {
            EXPECT_EQ(MouseModeSequences(s).front(), "1000h");
        } else {
            EXPECT_EQ(MouseModeSequences(s), std::vector<std::string>{});
            EXPECT_EQ(s.Output.find("Marking Block"), std::string::npos);
        }
        EXPECT_EQ(MouseModesLeftSet(s), "");
        EXPECT_EQ(s.MouseMode, MouseNone);
    }
}
