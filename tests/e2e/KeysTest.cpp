// Keys as users press them, end to end: LF (the keypad's Enter in tmux and Alacritty)
// as Enter, the hot key taken exactly through the terminal's fullest key report while
// the capture waits and only then, the hidden cursor resting on the selection, and the
// real tmux and GNU screen between the terminal and zolcfg.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "config/ConfigBlock.h"
#include "tests/e2e/ProgramFacts.h"
#include "tests/e2e/PtyScreen.h"
#include "tests/e2e/TargetFixture.h"

namespace {

struct Fixture : TargetFixture {
    Fixture() : TargetFixture(9000, 3000, 4242) {}
    // The hot key's code in the file: shift byte * 256 + scan code.
    int HotKeyCode() const {
        const Bytes now = File();
        if (now.size() < BlockAt + ConfigBlockSize) return -1;
        return Le16(now.data() + BlockAt + offsetof(ConfigBlockImage, HotKeyScan));
    }
};

bool Start(PtySession& s, const Fixture& f, std::vector<std::string> env = {}) {
    PtyOptions options;
    options.WorkDir = f.Dir;
    options.Env = std::move(env);
    return StartAtTheMenu(s, options);
}

void Save(PtySession& s) { SaveFromTheMenu(s); }

void Leave(PtySession& s) {
    SendBytes(s, ExitKeys);
    ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
    EXPECT_EQ(ExitCode(s), 0);
    ExpectTerminalGivenBack(s);
}

// Output after position from that holds what.
bool SentAfter(const PtySession& s, std::size_t from, const char* what) {
    return s.Output.find(what, from) != std::string::npos;
}

int Count(const std::string& text, std::size_t from, const char* what) {
    int n = 0;
    for (std::size_t at = text.find(what, from); at != std::string::npos;
         at = text.find(what, at + 1))
        ++n;
    return n;
}

// Opens the hot key dialog and waits until it waits for the new key; returns where the
// output stood before it opened.
std::size_t OpenCapture(PtySession& s) {
    const std::size_t before = s.Output.size();
    SendBytes(s, "h");
    EXPECT_TRUE(WaitForText(s, 17, 36, "Enter your new Hot Key...")) << ScreenDump(s);
    return before;
}

}  // namespace

TEST(Keys, LineFeedIsEnterEverywhereButInTheHotKeyCapture) {
    Fixture f;
    PtySession s;
    ASSERT_TRUE(Start(s, f)) << ScreenDump(s);
    SendBytes(s, "\n");  // Enter on "Hot key" opens its dialog
    ASSERT_TRUE(WaitForText(s, 17, 36, "Enter your new Hot Key...")) << ScreenDump(s);
    SendBytes(s, "\n");  // the new hot key: Ctrl+J
    ASSERT_TRUE(WaitForText(s, 19, 26, "Your choice is <Ctrl>J")) << ScreenDump(s);
    SendBytes(s, "\n");  // Is this correct? [Y]: Enter takes the Y
    ASSERT_TRUE(WaitUntil(s, [](const PtySession& p) {
        return ScreenDump(p).find("Is this correct?") == std::string::npos;
    })) << ScreenDump(s);
    Save(s);
    EXPECT_EQ(f.HotKeyCode(), 0x0424);
    Leave(s);
}

// A terminal that answers the kitty keyboard query: the capture pushes flags 1, 2 and 8
// over ours and pops them when it has its key, and the modifier keys' own reports give
// Shift its side. A signal during the capture pops both.
TEST(Keys, KittyReportsTheSideOfShiftDuringTheCaptureOnly) {
    Fixture f;
    PtySession s;
    ASSERT_TRUE(Start(s, f)) << ScreenDump(s);
    ASSERT_TRUE(WaitUntil(
        s, [](const PtySession& p) { return p.Output.find("\x1b[?u") != std::string::npos; }));
    SendBytes(s, "\x1b[?1u");  // as kitty answers
    ASSERT_TRUE(WaitUntil(
        s, [](const PtySession& p) { return p.Output.find("\x1b[>1u") != std::string::npos; }));
    EXPECT_EQ(s.Output.find("\x1b[>11u"), std::string::npos) << "every key asked for too early";

    const std::size_t before = OpenCapture(s);
    ASSERT_TRUE(SentAfter(s, before, "\x1b[>11u"));
    // Right Shift, Z, and their releases, as kitty 0.26.5 reports them.
    SendBytes(s, "\x1b[57447u\x1b[122;2u\x1b[122;2:3u\x1b[57447;2:3u");
    ASSERT_TRUE(WaitForText(s, 19, 26, "Your choice is <RShift>Z")) << ScreenDump(s);
    const std::size_t pushed = s.Output.find("\x1b[>11u", before);
    EXPECT_TRUE(SentAfter(s, pushed, "\x1b[<u")) << "not popped after the capture";
    SendBytes(s, "\x1b[121u");  // y, as flag 1 alone leaves it: plain text would do too
    ASSERT_TRUE(WaitUntil(s, [](const PtySession& p) {
        return ScreenDump(p).find("Is this correct?") == std::string::npos;
    })) << ScreenDump(s);
    Save(s);
    EXPECT_EQ(f.HotKeyCode(), 0x012C);

    // Ended by a signal while the capture waits: both sets of flags are popped.
    const std::size_t again = OpenCapture(s);
    ASSERT_TRUE(WaitUntil(s, [again](const PtySession& p) {
        return p.Output.find("\x1b[>11u", again) != std::string::npos;
    }));
    const std::size_t last = s.Output.rfind("\x1b[>11u");
    SignalProgram(s, SIGTERM);
    ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
    EXPECT_EQ(Count(s.Output, last, "\x1b[<u"), 2) << "pops after the last push";
    ExpectTerminalGivenBack(s);
}

// A terminal without the kitty protocol: modifyOtherKeys goes to level 2 for the
// capture (Ctrl+Shift+A is no ^A there) and back to level 1 after it.
TEST(Keys, ModifyOtherKeysReportsCtrlShiftLettersDuringTheCaptureOnly) {
    Fixture f;
    PtySession s;
    ASSERT_TRUE(Start(s, f)) << ScreenDump(s);
    EXPECT_EQ(s.Output.find("\x1b[>4;2m"), std::string::npos) << "level 2 before the capture";
    const std::size_t before = OpenCapture(s);
    ASSERT_TRUE(SentAfter(s, before, "\x1b[>4;2m"));
    SendBytes(s, "\x1b[27;6;65~");  // Ctrl+Shift+A, as xterm sends it at level 2
    ASSERT_TRUE(WaitForText(s, 19, 26, "Your choice is <Ctrl><LShift>A")) << ScreenDump(s);
    EXPECT_TRUE(SentAfter(s, s.Output.find("\x1b[>4;2m", before), "\x1b[>4;1m"));
    SendBytes(s, "y");
    ASSERT_TRUE(WaitUntil(s, [](const PtySession& p) {
        return ScreenDump(p).find("Is this correct?") == std::string::npos;
    })) << ScreenDump(s);
    Save(s);
    EXPECT_EQ(f.HotKeyCode(), 0x061E);
    Leave(s);
}

// Tools that follow the cursor (braille displays, screen readers) find the selection
// under the hidden cursor: the first letter of the highlighted item.
TEST(Keys, TheHiddenCursorRestsOnTheHighlightedItem) {
    Fixture f;
    PtySession s;
    ASSERT_TRUE(Start(s, f)) << ScreenDump(s);
    const struct {
        const char* Keys;
        int Row;
        const char* Item;
    } steps[] = {
        {"", 8, "Hot key"},
        {"\x1b[C", 8, "Colors"},
        {"\x1b[C\x1b[C", 8, "Marker position"},
        {"\x1b[C\x1b[C", 8, "Files"},
        {"\x1b[B", 10, "Get"},
        {"\x1b[B", 11, "Save"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Item);
        SendBytes(s, step.Keys);
        int row = 0, col = 0;
        const std::string item = step.Item;
        const bool there = WaitUntil(s, [&](const PtySession& p) {
            CursorPosition(p, row, col);
            return row == step.Row &&
                   ScreenText(p, row, col, static_cast<int>(item.size())) == item;
        });
        EXPECT_TRUE(there) << "cursor at " << row << "," << col << "\n" << ScreenDump(s);
        EXPECT_FALSE(s.CursorVisible);
    }
    SendBytes(s, "\x1b");
    ASSERT_TRUE(WaitForText(s, 8, 6, "Hot key"));
    SignalProgram(s, SIGTERM);
    ASSERT_TRUE(WaitForExit(s));
    ExpectTerminalGivenBack(s);
}

// --- zolcfg inside a real tmux and a real GNU screen --------------------------------

namespace {

bool Installed(const char* path) { return access(path, X_OK) == 0; }

// Runs command, for tmux's send-keys; false when it failed.
bool RunCommand(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// zolcfg as the multiplexer's only window, on the fixture's ZOL.EXE; the multiplexer's
// own files (socket, configuration) in place, which goes with the test.
bool StartInside(PtySession& s, const Fixture& f, const std::string& place, bool tmux) {
    PtyOptions o;
    o.WorkDir = f.Dir;
    const std::string conf = place + "/conf";
    std::ofstream(conf) << (tmux ? "set -g status off\n" : "startup_message off\n");
    if (tmux) {
        o.Program = "/usr/bin/tmux";
        o.Args = {"-S", place + "/socket", "-f", conf, "new-session", ZOLCFG_EXE};
        o.Env = {"TMUX"};
    } else {
        o.Program = "/usr/bin/screen";
        o.Args = {"-c", conf, "-S", "zolcfg-keys", ZOLCFG_EXE};
        o.Env = {"SCREENDIR=" + place + "/screens", "STY", "TMUX"};
        mkdir((place + "/screens").c_str(), 0700);
    }
    if (!StartProgram(s, o)) return false;
    return WaitForText(s, 8, 6, "Hot key", 10000);
}

// Ends the multiplexer's server however the test ends, so that no zolcfg outlives it.
struct ServerGuard {
    std::string Stop;
    ~ServerGuard() { (void)!std::system((Stop + " >/dev/null 2>&1").c_str()); }
};

bool Closed(PtySession& s, const char* text) {
    return WaitUntil(
        s, [text](const PtySession& p) { return ScreenDump(p).find(text) == std::string::npos; });
}

}  // namespace

// tmux 3.3a sends LF for the keypad's Enter: it chooses on the menu and answers the
// question; and a lone Esc, after tmux's own wait, leaves the colour dialog.
TEST(Keys, InsideTmuxKeypadEnterChoosesAndAnswersAndEscLeavesTheColourDialog) {
    if (!Installed("/usr/bin/tmux")) GTEST_SKIP() << "needs tmux (/usr/bin/tmux)";
    Fixture f;
    TempDir place("/tmp", false);
    const ServerGuard guard{"/usr/bin/tmux -S " + Quoted(place.Path + "/socket") + " kill-server"};
    PtySession s;
    ASSERT_TRUE(StartInside(s, f, place.Path, true)) << ScreenDump(s);
    const std::string keys = "/usr/bin/tmux -S " + Quoted(place.Path + "/socket") + " send-keys ";
    ASSERT_TRUE(RunCommand(keys + "KPEnter"));
    ASSERT_TRUE(WaitForText(s, 17, 36, "Enter your new Hot Key...")) << ScreenDump(s);
    ASSERT_TRUE(RunCommand(keys + "M-x"));
    ASSERT_TRUE(WaitForText(s, 19, 26, "Your choice is <Alt>X")) << ScreenDump(s);
    ASSERT_TRUE(RunCommand(keys + "KPEnter"));
    ASSERT_TRUE(Closed(s, "Is this correct?")) << ScreenDump(s);
    Save(s);
    EXPECT_EQ(f.HotKeyCode(), 0x082D);

    SendBytes(s, "c");
    ASSERT_TRUE(WaitUntil(s, [](const PtySession& p) {
        return ScreenDump(p).find("Press <Esc> to save") != std::string::npos;
    })) << ScreenDump(s);
    SendBytes(s, "\x1b");
    ASSERT_TRUE(Closed(s, "Press <Esc> to save")) << ScreenDump(s);
    SendBytes(s, ExitKeys);
    ASSERT_TRUE(WaitForExit(s, 10000)) << ScreenDump(s);
}

// Right inside GNU screen zolcfg turns on no mouse mode, so screen passes a lone Esc on:
// it leaves the colour dialog and the marker dialog. The keypad's Enter chooses there.
TEST(Keys, InsideGnuScreenEscLeavesTheDialogsAndKeypadEnterChooses) {
    if (!Installed("/usr/bin/screen")) GTEST_SKIP() << "needs GNU screen (/usr/bin/screen)";
    Fixture f;
    TempDir place("/tmp", false);
    const ServerGuard guard{"SCREENDIR=" + Quoted(place.Path + "/screens") +
                            " /usr/bin/screen -S zolcfg-keys -X quit"};
    PtySession s;
    ASSERT_TRUE(StartInside(s, f, place.Path, false)) << ScreenDump(s);
    SendBytes(s, "\x1b[C");  // Colors
    ASSERT_TRUE(WaitForText(s, HelpRow, 1, ColorsHelp)) << ScreenDump(s);
    SendBytes(s, "\x1bOM");  // keypad Enter as a terminal in keypad mode sends it
    ASSERT_TRUE(WaitUntil(s, [](const PtySession& p) {
        return ScreenDump(p).find("Press <Esc> to save") != std::string::npos;
    })) << ScreenDump(s);
    SendBytes(s, "\x1b");
    ASSERT_TRUE(Closed(s, "Press <Esc> to save")) << ScreenDump(s);

    SendBytes(s, "m");
    ASSERT_TRUE(WaitUntil(s, [](const PtySession& p) {
        return ScreenDump(p).find("Press Esc to save") != std::string::npos;
    })) << ScreenDump(s);
    SendBytes(s, "\x1b");
    ASSERT_TRUE(Closed(s, "Press Esc to save")) << ScreenDump(s);
    SendBytes(s, ExitKeys);
    ASSERT_TRUE(WaitForExit(s, 10000)) << ScreenDump(s);
}
