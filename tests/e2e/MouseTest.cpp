// The mouse end to end: the real zolcfg in a pseudo-terminal, clicks and wheel steps
// reported by the terminal emulator in the modes the program asked for, and the
// bytes that Save leaves in ZOL.EXE.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "host/HostInput.h"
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
    return StartAtTheMenu(s, o);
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
    ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);

    SendClick(s, 8, 72);  // Files
    ASSERT_TRUE(WaitForText(s, 11, 62, "Save")) << ScreenDump(s);
    SendClick(s, 11, 64);
    ASSERT_TRUE(WaitForText(s, 17, 27, "Patching the ZOL.EXE file")) << ScreenDump(s);
    ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);
    Bytes want = f.Original;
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
            ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);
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

namespace {

// Mouse reports as a slow link or a broken terminal delivers them: pieces of one with
// a wait longer than the Esc delay between them, or one with a byte no report has.
// None of their bytes may act as a key, nor the report as a report. Most are at row 18,
// column 46, where a byte of the X10 form is 'N', the No of a question; the wheel steps
// are over the colour dialog's marking sample, which they would step.
struct BadReport {
    const char* Name;
    std::vector<std::string> Pieces;
};
const BadReport BadReports[] = {
    {"an SGR press cut in its row", {"\x1b[<0;46;1", "8M"}},
    {"an SGR release cut twice", {"\x1b[<0;4", "6;1", "8m"}},
    {"an SGR press cut after ESC [", {"\x1b[", "<0;46;18M"}},
    {"an X10 press cut in its column", {"\x1b[M ", "N2"}},
    {"an X10 report with a control byte as its button", {"\x1b[M\x30\x10\x20"}},
    {"an X10 report with a control byte as its column", {"\x1b[M \0052"}},  // octal: 5, '2'
    {"an SGR report with a stray letter", {"\x1b[<0;4x6;18M"}},
    {"an SGR wheel step cut in its row", {"\x1b[<64;20;", "9M"}},
    {"an X10 wheel step cut in its column", {"\x1b[M`", "4)"}},
};
constexpr int EscDelayMs = 25;

// Where a bad report may land: the keys that go there from the menu and what shows
// then, and a real key that does something there, with what shows when it has.
struct Spot {
    const char* Name;  // as a test's name
    const char* Keys;
    int Row, Col;
    const char* Shown;
    const char* RealKey;
    bool (*Done)(const PtySession&);
};
const Spot Spots[] = {
    {"MenuBar", "", 8, 6, "Hot key", "\x1b[C",
     [](const PtySession& p) {
         return ScreenText(p, HelpRow, 1, static_cast<int>(ColorsHelp.size())) == ColorsHelp;
     }},
    // Enter keeps Yes and closes it (after a No that a report typed, Enter would open
    // it again from the menu).
    {"YesNoQuestion", "s", 17, 23, "Want to display results on screen? [Y]", "\r",
     [](const PtySession& p) { return ScreenText(p, 17, 23, 4) != "Want"; }},
    {"MarkerField", "m", 12, 21, "Column: 5", "7",
     [](const PtySession& p) { return ScreenText(p, 12, 29, 2) == "7 "; }},
    {"ColourDialog", "c", 12, 56, "Marking Block", "\x1b[A",
     [](const PtySession& p) { return CellOf(p, 9, 8).Fore.Rgb == 0x0000AA; }},
    {"HotKeyDialog", "h", 17, 36, "Enter your new Hot Key...", "\x1bz",
     [](const PtySession& p) { return ScreenText(p, 19, 26, 21) == "Your choice is <Alt>Z"; }},
};

// Every cell of the screen, and the bells rung so far.
struct Screenful {
    std::vector<ScreenCell> Cells;
    int Bells;
    bool operator==(const Screenful&) const = default;
};
Screenful Snapshot(const PtySession& s) {
    Screenful shot{{}, s.Bells};
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) shot.Cells.push_back(CellOf(s, row, col));
    return shot;
}

// Starts the program, goes to the spot, sends the report's pieces (each once the
// program has read the one before and, the Esc wait passed, waits for a key with
// nothing left to do), then the real key, and waits until it has done its work and
// all that follows from it.
bool Visit(PtySession& s, const Fixture& f, const Spot& spot, const BadReport* bad) {
    if (!Start(s, f, {}, {"ESCDELAY=" + std::to_string(EscDelayMs)})) return false;
    SendBytes(s, spot.Keys);
    if (!WaitForText(s, spot.Row, spot.Col, spot.Shown) || !WaitForIdle(s)) return false;
    for (std::size_t i = 0; bad != nullptr && i < bad->Pieces.size(); ++i) {
        SendBytes(s, bad->Pieces[i]);
        if (!WaitForIdle(s)) return false;
    }
    SendBytes(s, spot.RealKey);
    // And whatever follows from it (or from a key that a report typed) drawn too.
    return WaitUntil(s, spot.Done) && WaitForIdle(s);
}

class BadReportsTypeNothing : public testing::TestWithParam<Spot> {};
std::string SpotName(const testing::TestParamInfo<Spot>& spot) { return spot.param.Name; }
void PrintTo(const Spot& spot, std::ostream* out) { *out << spot.Name; }

}  // namespace

TEST_P(BadReportsTypeNothing, AndTheRealKeyAfterThemStillWorks) {
    const Spot& spot = GetParam();
    // The screen after the real key alone.
    Screenful want;
    {
        Fixture f;
        PtySession s;
        ASSERT_TRUE(Visit(s, f, spot, nullptr)) << ScreenDump(s);
        want = Snapshot(s);
    }
    for (const BadReport& bad : BadReports) {
        SCOPED_TRACE(bad.Name);
        Fixture f;
        PtySession s;
        ASSERT_TRUE(Visit(s, f, spot, &bad)) << ScreenDump(s);
        const Screenful got = Snapshot(s);
        EXPECT_TRUE(got.Cells == want.Cells)
            << "not the screen of the real key alone; " << ScreenDump(s);
        EXPECT_EQ(got.Bells, want.Bells) << "a key was refused with the bell";
    }
}

INSTANTIATE_TEST_SUITE_P(MouseEndToEnd, BadReportsTypeNothing, testing::ValuesIn(Spots), SpotName);

TEST(MouseEndToEnd, TheRestOfACutReportIsLookedForASecondOnly) {
    // Past that, the bytes that could have gone on with the report are keys again.
    Fixture f;
    PtySession s;
    ASSERT_TRUE(Start(s, f, {}, {"ESCDELAY=" + std::to_string(EscDelayMs)})) << ScreenDump(s);
    SendBytes(s, "m");
    ASSERT_TRUE(WaitForText(s, 12, 21, "Column: 5")) << ScreenDump(s);
    SendBytes(s, "\x1b[<0;4");
    ASSERT_TRUE(WaitForIdle(s)) << ScreenDump(s);  // read, and cut by the Esc wait
    Settle(s, CutReportWaitMs + 300);
    SendBytes(s, "7");
    EXPECT_TRUE(WaitForText(s, 12, 29, "7 ")) << ScreenDump(s);
}

TEST(MouseEndToEnd, TheInnermostMultiplexersOwnAnswerDecidesTheMouse) {
    // The answer to the secondary device attributes query, as each multiplexer gives it,
    // with the variables the environment has then.
    constexpr const char* Sty = "STY=4242.pts-3.host";
    constexpr const char* Tmux = "TMUX=/tmp/tmux-0/default,77,0";
    const struct {
        const char* Name;
        std::vector<std::string> Env, Args;
        const char* Answer;
        bool Mouse;
    } cases[] = {
        {"screen inside tmux", {Sty, Tmux}, {}, "83;40900;0", false},
        {"tmux inside screen", {Sty, Tmux}, {}, "84;0;0", true},
        {"screen over ssh from tmux", {"STY", Tmux}, {}, "83;40900;0", false},
        {"screen over ssh", {"STY", "TMUX"}, {}, "83;40900;0", false},
        {"tmux over ssh from screen", {Sty, "TMUX"}, {}, "84;0;0", true},
        {"--mouse in screen inside tmux", {Sty, Tmux}, {"--mouse"}, "83;40900;0", true},
        {"--no-mouse in tmux inside screen", {Sty, Tmux}, {"--no-mouse"}, "84;0;0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Fixture f;
        PtySession s;
        PtyOptions o;
        o.WorkDir = f.Dir;
        o.Env = c.Env;
        o.Args = c.Args;
        o.SecondaryAttrs = c.Answer;
        ASSERT_TRUE(StartAtTheMenu(s, o)) << ScreenDump(s);
        // The probe answered, and what follows from the answer done.
        ASSERT_TRUE(WaitForIdle(s)) << ScreenDump(s);
        EXPECT_EQ(s.MouseMode, c.Mouse ? MouseClicks : MouseNone);
        SendBytes(s, ExitKeys);
        ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
        EXPECT_EQ(ExitCode(s), 0);
        ExpectTerminalGivenBack(s);
    }
}
