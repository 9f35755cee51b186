#include "tests/e2e/ProgramFacts.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The modes the program may turn on and the sequence that turns each off again.
struct Mode {
    const char* Name;
    std::string_view On, Off;
};
// clang-format off
constexpr Mode Modes[] = {
    {"alternate screen",   "\x1b[?1049h", "\x1b[?1049l"},
    {"hidden cursor",      "\x1b[?25l",   "\x1b[?25h"},
    {"modifyOtherKeys",    "\x1b[>4;1m",  "\x1b[>4m"},
    {"modifyOtherKeys 2",  "\x1b[>4;2m",  "\x1b[>4m"},
    {"kitty keyboard",     "\x1b[>1u",    "\x1b[<u"},
    {"kitty every key",    "\x1b[>11u",   "\x1b[<u"},
    {"block cursor",       "\x1b[1 q",    "\x1b[0 q"},
    {"underline cursor",   "\x1b[3 q",    "\x1b[0 q"},
    {"Linux block cursor", "\x1b[?6c",    "\x1b[?0c"},
    {"Linux line cursor",  "\x1b[?2c",    "\x1b[?0c"},
    {"metaSendsEscape",    "\x1b[?1036h", "\x1b[?1036r"},
    {"mouse buttons",      "\x1b[?1000h", "\x1b[?1000l"},
    {"SGR mouse reports",  "\x1b[?1006h", "\x1b[?1006l"},
    {"DEC line drawing",   "\x1b(0",      "\x1b(B"},
};
// clang-format on

}  // namespace

bool StartZolcfg(PtySession& s, PtyOptions options) {
    if (options.Program.empty()) options.Program = ZOLCFG_EXE;
    if (StartProgram(s, options)) return true;
    ADD_FAILURE() << ScreenDump(s);
    return false;
}

namespace {

// Whether the program is blocked waiting for a key with no time limit (not in a
// pause), from /proc/PID/syscall: poll (7) with a negative timeout, or ppoll (271)
// without one, on x86-64. Elsewhere it cannot be told, and this says yes.
bool BlockedForAKey(pid_t pid) {
#if defined(__x86_64__)
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    unsigned long long args[3] = {};
    if (!(file >> number >> std::hex >> args[0] >> args[1] >> args[2])) return false;
    return (number == 7 && static_cast<std::int32_t>(args[2] & 0xFFFFFFFFu) < 0) ||
           (number == 271 && args[2] == 0);
#else
    (void)pid;
    return true;
#endif
}

// Whether the program will read a file at start, and show Get's window for it: one
// named on its command line, or a ZOL.EXE (in any case) in its working directory.
bool ReadsAtStart(const PtyOptions& o) {
    for (const std::string& a : o.Args)
        if (a.rfind("--file", 0) == 0 || a.rfind("-f", 0) == 0 || a.rfind("--image", 0) == 0)
            return true;
    std::error_code error;
    const std::filesystem::path dir = o.WorkDir.empty() ? "." : o.WorkDir;
    for (const auto& e : std::filesystem::directory_iterator(dir, error)) {
        std::string name = e.path().filename().string();
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name == "ZOL.EXE" && e.is_regular_file(error)) return true;
    }
    return false;
}

}  // namespace

bool StartAtTheMenu(PtySession& s, PtyOptions options) {
    const bool reads = ReadsAtStart(options);
    const int rows = options.Rows;
    if (!StartZolcfg(s, std::move(options)) || !WaitForText(s, 8, 6, "Hot key")) return false;
    if (!reads) return true;
    // The bar comes first; then Get's window over it (and its failure window, where
    // the read fails) until the program waits for a key with every row below the bar
    // blank again.
    bool seen = false;
    const std::string blank(80, ' ');
    return WaitUntil(
        s,
        [&](const PtySession& p) {
            seen = seen || ScreenText(p, 17, 27, 28) == "Reading the ZOL.EXE defaults" ||
                   ScreenText(p, 17, 27, 24) == "Cannot read ZOL.EXE file";
            if (!seen || ScreenText(p, 8, 6, 7) != "Hot key") return false;
            for (int row = 10; row <= rows; ++row)
                if (ScreenText(p, row, 1, 80) != blank) return false;
            if (!BlockedForAKey(p.Pid)) return false;
            // Blocked for a key: what it wrote before is in the terminal by now.
            pollfd out{p.Master, POLLIN, 0};
            return poll(&out, 1, 0) == 0;
        },
        10000);
}

void SaveFromTheMenu(PtySession& s) {
    SendBytes(s, "fs");
    ASSERT_TRUE(WaitForText(s, 17, 27, "Patching the ZOL.EXE file")) << ScreenDump(s);
    ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);
}

namespace {

// The bar's lower border, and the first row below it where a pull-down or a window
// would show.
constexpr int BarBottomRow = 9;
constexpr int FirstRowBelowTheBar = 10;
// Where a pull-down joins the bar's lower border.
constexpr std::string_view PullDownJoint = "╦";

// The first row that shows more than the menu, or 0 when none does.
int RowShowingMore(const PtySession& p) {
    if (ScreenText(p, 8, 6, 7) != "Hot key") return 8;
    if (ScreenRow(p, BarBottomRow).find(PullDownJoint) != std::string::npos) return BarBottomRow;
    const std::string blank(static_cast<std::size_t>(80), ' ');
    for (int row = FirstRowBelowTheBar; row <= 25; ++row)
        if (ScreenText(p, row, 1, 80) != blank) return row;
    return 0;
}

}  // namespace

bool WaitForMenuAlone(PtySession& s, int timeoutMs) {
    if (WaitUntil(
            s, [](const PtySession& p) { return RowShowingMore(p) == 0; }, timeoutMs))
        return true;
    s.Failure +=
        "the menu did not show alone: row " + std::to_string(RowShowingMore(s)) + " shows more; ";
    return false;
}

void ExpectTerminalGivenBack(const PtySession& s, const termios& now) {
    EXPECT_TRUE(SameTermios(s.Before, now)) << TermiosDiff(s.Before, now);
    EXPECT_FALSE(s.AltScreen) << "the alternate screen was not left";
    EXPECT_TRUE(s.CursorVisible) << "the cursor is hidden";
    ScreenCell defaultPen;
    defaultPen.Glyph = "";
    EXPECT_EQ(PenNow(s), defaultPen) << "the pen is not at the default";
    EXPECT_EQ(s.MouseMode, MouseNone) << "the terminal still reports the mouse";
    EXPECT_EQ(MouseModesLeftSet(s), "");
    for (const Mode& m : Modes) {
        const auto on = s.Output.rfind(m.On);
        if (on == std::string::npos) continue;
        EXPECT_NE(s.Output.find(m.Off, on), std::string::npos) << m.Name << " left on";
    }
}

void StopAndContinue(PtySession& s, std::size_t& mark) {
    SignalProgram(s, SIGTSTP);
    ASSERT_TRUE(WaitForStop(s)) << ScreenDump(s);
    // What it wrote before it stopped has come.
    ASSERT_TRUE(WaitUntil(s, [](const PtySession& q) { return !q.AltScreen; })) << ScreenDump(s);
    termios stopped{};
    ASSERT_EQ(tcgetattr(s.Slave, &stopped), 0);
    ExpectTerminalGivenBack(s, stopped);
    mark = s.Output.size();
    SignalProgram(s, SIGCONT);
}

ScriptRun RunScripted(const std::vector<std::string>& args, const std::string& path) {
    PtySession s;
    PtyOptions o;
    o.Args = args;
    o.StdoutToPipe = true;
    o.Env = {"PATH=" + path};
    ScriptRun r;
    if (!StartZolcfg(s, o)) return r;
    // A run through QEMU's block layer starts and ends qemu-storage-daemon, twice for
    // a read (the look-up, then the transfer): on a loaded machine that takes longer
    // than a plain run ever does.
    constexpr int ExitWaitMs = 30000;
    EXPECT_TRUE(WaitForExit(s, ExitWaitMs));
    r.Exit = ExitCode(s);
    r.Out = s.PipedStdout;
    r.Err = s.Stderr;
    return r;
}
