// The real program in a pseudo-terminal when things go wrong inside a dialog or a
// pause: end signals, a stop and continue, the terminal closed under it, a flood of
// input, and a terminal slow to answer or not answering at all. Each time the terminal
// comes back as it was, the program ends promptly, nothing it asked for is left for the
// shell to read, and ZOL.EXE holds exactly what the last completed Save wrote.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "host/TerminalReplies.h"
#include "tests/e2e/ProgramFacts.h"
#include "tests/e2e/PtyScreen.h"
#include "tests/e2e/TargetFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t SoundNotifyAt = 117;  // 0: results in a window, 1: by sound

struct Fixture : TargetFixture {
    Fixture() : TargetFixture(8000, 3000, 4711) {}
    // The file after a Save of the factory block with sound chosen for the results.
    Bytes SavedWithSound() const {
        Bytes b = Original;
        b[BlockAt + SoundNotifyAt] = 1;
        return b;
    }
};

// Starts the program in the fixture's directory with the given options, and waits
// for its menu.
bool StartWith(PtySession& s, const Fixture& f, PtyOptions o) {
    o.WorkDir = f.Dir;
    if (o.Env.empty()) o.Env = {"ESCDELAY=100"};
    return StartAtTheMenu(s, o);
}

bool Start(PtySession& s, const Fixture& f, bool asJob = false, int escDelayMs = 100) {
    PtyOptions o;
    o.AsJob = asJob;
    o.Env = {"ESCDELAY=" + std::to_string(escDelayMs)};
    return StartWith(s, f, o);
}

// The places a signal or a hang-up can find the program in: what the keys that take
// it there from the menu show when it has arrived, and whether the way there
// completes a Save (of sound chosen for the results).
struct Place {
    const char* Name;
    const char* Keys;
    int Row, Col;
    const char* Shown;
    bool Saves;
};
const Place MarkerDialog{"in the marker dialog", "m", 12, 21, "Column: 5", false};
const Place ColourDialog{"in the colour dialog", "c", 12, 56, "Marking Block", false};
// The text appears before the transfer; the pause has begun once the block is written.
const Place SavePause{"during Save's status pause", "fs", 17, 27,
                      "Patching the ZOL.EXE file",  true};

bool GoTo(PtySession& s, const Fixture& f, const Place& p) {
    if (p.Saves) {
        // Sound instead of a window first, so that the Save changes a byte.
        SendBytes(s, "s");
        if (!WaitForText(s, 17, 23, "Want to display results on screen?")) return false;
        SendBytes(s, "n");
        if (!WaitForMenuAlone(s)) return false;
    }
    SendBytes(s, p.Keys);
    if (!WaitForText(s, p.Row, p.Col, p.Shown)) return false;
    return !p.Saves ||
           WaitUntil(s, [&](const PtySession&) { return f.File() == f.SavedWithSound(); });
}

Bytes Expected(const Fixture& f, const Place& p) {
    return p.Saves ? f.SavedWithSound() : f.Original;
}

// CPU time of the children this test has waited for, in milliseconds.
long ChildCpuMs() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000L +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000L;
}

}  // namespace

TEST(TerminalFaults, EndSignalsInsideADialogOrAPauseGiveTheTerminalBack) {
    for (const Place* p : {&MarkerDialog, &ColourDialog, &SavePause}) {
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + " " + p->Name);
            Fixture f;
            PtySession s;
            ASSERT_TRUE(Start(s, f)) << ScreenDump(s);
            ASSERT_TRUE(GoTo(s, f, *p)) << ScreenDump(s);
            SignalProgram(s, sig);
            ASSERT_TRUE(WaitForExit(s, 2000)) << ScreenDump(s);
            EXPECT_TRUE(EndSignal(s) == sig || ExitCode(s) == 128 + sig) << "status " << s.Status;
            ExpectTerminalGivenBack(s);
            EXPECT_EQ(f.File(), Expected(f, *p));
        }
    }
}

TEST(TerminalFaults, StoppedInsideADialogItIsRedrawnOnContinueAndStillAnswers) {
    Fixture f;
    PtySession s;
    ASSERT_TRUE(Start(s, f, true)) << ScreenDump(s);
    ASSERT_TRUE(GoTo(s, f, MarkerDialog)) << ScreenDump(s);

    std::size_t mark = 0;
    ASSERT_NO_FATAL_FAILURE(StopAndContinue(s, mark));
    // The whole screen again, the dialog over the menu included.
    ASSERT_TRUE(WaitUntil(s, [&](const PtySession& q) {
        return q.AltScreen && q.Output.find("Marker Block Defaults", mark) != std::string::npos &&
               q.Output.find("ZOL Configuration Program", mark) != std::string::npos &&
               ScreenText(q, 12, 21, 10) == "Column: 5 " && ScreenText(q, 8, 6, 7) == "Hot key";
    })) << ScreenDump(s);

    // The field still takes keys: a new column, then Esc keeps it and leaves.
    SendBytes(s, "9");
    ASSERT_TRUE(WaitForText(s, 12, 29, "9")) << ScreenDump(s);
    SendBytes(s, "\x1b");
    ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);
    SendBytes(s, ExitDroppingChanges);
    ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
    EXPECT_EQ(ExitCode(s), 0);
    ExpectTerminalGivenBack(s);
    EXPECT_EQ(f.File(), f.Original) << "written without a Save";
}

TEST(TerminalFaults, StoppedDuringSavesPauseItFinishesTheSaveOnContinue) {
    Fixture f;
    PtySession s;
    ASSERT_TRUE(Start(s, f, true)) << ScreenDump(s);
    ASSERT_TRUE(GoTo(s, f, SavePause)) << ScreenDump(s);
    std::size_t mark = 0;
    ASSERT_NO_FATAL_FAILURE(StopAndContinue(s, mark));
    // The pause ends, the status window goes, the menu answers again.
    // The screen taken back is blank until its first frame: wait for the menu.
    ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);
    EXPECT_TRUE(s.AltScreen);
    SendBytes(s, "fe");
    ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
    EXPECT_EQ(ExitCode(s), 0);
    ExpectTerminalGivenBack(s);
    EXPECT_EQ(f.File(), f.SavedWithSound());
}

TEST(TerminalFaults, ATerminalClosedUnderADialogOrAPauseEndsItWithoutSpinning) {
    for (const Place* p : {&MarkerDialog, &ColourDialog, &SavePause}) {
        SCOPED_TRACE(p->Name);
        Fixture f;
        PtySession s;
        ASSERT_TRUE(Start(s, f)) << ScreenDump(s);
        ASSERT_TRUE(GoTo(s, f, *p)) << ScreenDump(s);
        const long cpuBefore = ChildCpuMs();
        const auto closed = std::chrono::steady_clock::now();
        HangUp(s);
        ASSERT_TRUE(WaitForExit(s, 1000)) << "still running a second after its terminal went";
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - closed);
        EXPECT_TRUE(EndSignal(s) == SIGHUP || ExitCode(s) == 128 + SIGHUP) << "status " << s.Status;
        // The whole run's CPU time: a program that spun on the dead terminal would
        // have used about as much as the time it took to end.
        EXPECT_LT(ChildCpuMs() - cpuBefore, 300) << "ended after " << took.count() << " ms";
        EXPECT_EQ(f.File(), Expected(f, *p));
    }
}

namespace {

// Bytes a flood may hold: any byte except those that end a menu choice or type a
// letter (Enter, Esc, letters), so the program stays in the menu however the flood
// is cut; and whole escape sequences of keys that only move through it, with
// parameters of every size, some far past what any key uses.
std::string Flood(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    static const char* const Finals = "ABCDHFPQRS~";
    static const int Firsts[] = {1, 2, 3, 5, 6, 11, 15, 17, 24, 99999999};
    std::string out;
    out.reserve(size + 64);
    while (out.size() < size) {
        const unsigned pick = random() % 8;
        if (pick < 5) {
            const auto b = static_cast<unsigned char>(random());
            const bool letter = (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
            if (letter || b == 0x1B || b == '\r' || b == '\n') continue;
            out += static_cast<char>(b);
        } else if (pick == 5) {
            out += "\x1bO";
            out += "ABCDHFPQRS"[random() % 10];
        } else {
            out += "\x1b[";
            if (random() % 2) out += std::to_string(Firsts[random() % std::size(Firsts)]);
            if (random() % 2)
                out += ";" + std::to_string(1 + random() % (random() % 2 ? 16 : 99999));
            if (random() % 8 == 0) {
                // Past any sequence's limit: what is left over must type nothing.
                out += std::string(80, ';') + "~";
            } else {
                out += Finals[random() % std::strlen(Finals)];
            }
        }
    }
    return out;
}

// Writes bytes at the terminal as fast as it takes them, reading what the program
// draws meanwhile so that neither side waits for the other.
bool Type(PtySession& s, const std::string& bytes) {
    std::size_t at = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (at < bytes.size()) {
        if (s.Exited || std::chrono::steady_clock::now() > end) return false;
        const ssize_t n = write(s.Master, bytes.data() + at, bytes.size() - at);
        if (n > 0) at += static_cast<std::size_t>(n);
        Settle(s, 1);
    }
    return true;
}

}  // namespace

TEST(TerminalFaults, AFloodOfInputNeitherCrashesNorHangsIt) {
    Fixture f;
    PtySession s;
    // The longest Esc wait: a sequence the test's writes happen to cut must not turn
    // into Esc and a letter on a slow machine.
    ASSERT_TRUE(Start(s, f, false, 2000)) << ScreenDump(s);
    const std::string flood = Flood(4 << 20, 1234);
    ASSERT_TRUE(Type(s, flood)) << "the program stopped taking input; " << ScreenDump(s);

    // Let it catch up: the flood is used up when it waits for a key with nothing unread.
    ASSERT_TRUE(WaitForIdle(s, 15000)) << "still busy long after the flood; " << ScreenDump(s);
    ASSERT_FALSE(s.Exited) << ScreenDump(s);
    ASSERT_EQ(ScreenText(s, 7, 4, 2), "╔═") << ScreenDump(s);

    // Still answering: out of a pull-down the flood may have left open (Right moves
    // from the one of Tsr handling to the one of Files, and on to Hot key), then leave.
    const auto pulledDown = [](const PtySession& q) {
        return ScreenText(q, 9, 39, 1) == "╦" || ScreenText(q, 9, 60, 1) == "╦";
    };
    for (int i = 0; i < 2 && pulledDown(s); ++i) {
        SendBytes(s, "\x1b[C");
        ASSERT_TRUE(WaitForIdle(s)) << ScreenDump(s);
    }
    ASSERT_FALSE(pulledDown(s)) << ScreenDump(s);
    SendBytes(s, "fe");
    ASSERT_TRUE(WaitForExit(s, 5000)) << ScreenDump(s);
    EXPECT_EQ(ExitCode(s), 0);
    ExpectTerminalGivenBack(s);
    EXPECT_EQ(f.File(), f.Original) << "written without a Save";
}

TEST(TerminalFaults, ASequenceCutByTheEndOfAFullReadIsStillOneKey) {
    // Bytes that do nothing in the menu fill all but the last byte of the program's
    // read; Right's sequence begins there and ends in the next read.
    for (const std::size_t filler : {std::size_t{511}, std::size_t{510}, std::size_t{1023}}) {
        SCOPED_TRACE(std::to_string(filler) + " bytes before the sequence");
        Fixture f;
        PtySession s;
        ASSERT_TRUE(Start(s, f)) << ScreenDump(s);
        ASSERT_TRUE(WaitForText(s, 6, 1, "Define your special Hot Key")) << ScreenDump(s);
        // The terminal's answer to the keyboard probe taken in, and the program
        // stopped, so that just these bytes wait in the terminal when it reads.
        ASSERT_TRUE(WaitUntil(
            s, [](const PtySession& q) { return q.Output.find(StartProbe) != std::string::npos; }));
        ASSERT_TRUE(WaitForIdle(s)) << ScreenDump(s);
        SignalProgram(s, SIGSTOP);
        ASSERT_TRUE(WaitForStop(s));
        const std::string bytes = std::string(filler, '\x01') + "\x1b[C";
        SendBytes(s, bytes);
        ASSERT_TRUE(WaitUntil(
            s,
            [&](const PtySession& q) { return BytesUnread(q) == static_cast<int>(bytes.size()); }))
            << BytesUnread(s) << " bytes wait";
        SignalProgram(s, SIGCONT);
        ASSERT_TRUE(WaitForText(s, 6, 1, "Change the colors")) << ScreenDump(s);
        ASSERT_TRUE(WaitForIdle(s)) << ScreenDump(s);
        EXPECT_EQ(ScreenDump(s).find("Hot Key Selection"), std::string::npos) << ScreenDump(s);
        SendBytes(s, "fe");
        ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
        EXPECT_EQ(ExitCode(s), 0);
    }
}

namespace {

// Every signal whose default action ends a process, the real-time ones at the ends
// of their range and in its middle.
std::vector<int> EndingSignals() {
    std::vector<int> out = {SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                            SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                            SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
    for (int sig : {SIGRTMIN, SIGRTMIN + 1, (SIGRTMIN + SIGRTMAX) / 2, SIGRTMAX - 1, SIGRTMAX})
        out.push_back(sig);
    return out;
}

// The Files pull-down has opened when the help row shows its first item's help.
constexpr const char* GetHelp = "Get the configuration from ZOL.EXE";

}  // namespace

TEST(TerminalFaults, EverySignalThatEndsItGivesTheTerminalBackAndEndsItBySignal) {
    for (int sig : EndingSignals()) {
        SCOPED_TRACE(std::to_string(sig) + " " + strsignal(sig));
        Fixture f;
        PtySession s;
        ASSERT_TRUE(Start(s, f)) << ScreenDump(s);
        SignalProgram(s, sig);
        ASSERT_TRUE(WaitForExit(s, 2000)) << ScreenDump(s);
        EXPECT_EQ(EndSignal(s), sig) << "status " << s.Status;
        ExpectTerminalGivenBack(s);
        EXPECT_EQ(f.File(), f.Original);
    }
}

TEST(TerminalFaults, SignalsIgnoredWhenItStartsStayIgnored) {
    // As nohup and a shell without job control start programs; the file-size signal is
    // ignored whatever it was. A stop would show: it runs as a job, so it could stop.
    const std::vector<int> ignored = {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGUSR1, SIGRTMIN};
    Fixture f;
    PtySession s;
    PtyOptions o;
    o.AsJob = true;
    o.IgnoredSignals = ignored;
    ASSERT_TRUE(StartWith(s, f, o)) << ScreenDump(s);
    for (int sig : ignored) SignalProgram(s, sig);
    SignalProgram(s, SIGXFSZ);
    // Still running and answering keys, with the terminal as it had it.
    SendBytes(s, "f");
    ASSERT_TRUE(WaitForText(s, HelpRow, 1, GetHelp, 2000)) << ScreenDump(s);
    EXPECT_TRUE(s.AltScreen);
    // The hang-up is still noticed, through the terminal, and ends it as a hang-up.
    HangUp(s);
    ASSERT_TRUE(WaitForExit(s, 1000)) << "still running a second after its terminal went";
    EXPECT_EQ(ExitCode(s), 128 + SIGHUP) << "status " << s.Status;
    EXPECT_EQ(f.File(), f.Original);
}

TEST(TerminalFaults, StoppedFromOutsideItTakesTheTerminalBackOnContinue) {
    // Stops it cannot see coming: nothing is given back, and the shell sets the terminal
    // its own way for its prompt while the program is stopped.
    for (int sig : {SIGSTOP, SIGTTIN, SIGTTOU}) {
        SCOPED_TRACE(strsignal(sig));
        Fixture f;
        PtySession s;
        ASSERT_TRUE(Start(s, f, true)) << ScreenDump(s);
        SignalProgram(s, sig);
        ASSERT_TRUE(WaitForStop(s)) << ScreenDump(s);
        ASSERT_EQ(tcsetattr(s.Slave, TCSANOW, &s.Before), 0);

        const std::size_t mark = s.Output.size();
        SignalProgram(s, SIGCONT);
        // The whole screen drawn again, and the terminal raw again: a letter opens the
        // menu instead of being echoed and held for a line.
        ASSERT_TRUE(WaitUntil(s, [&](const PtySession& q) {
            return q.Output.find("ZOL Configuration Program", mark) != std::string::npos &&
                   ScreenText(q, 8, 6, 7) == "Hot key";
        })) << ScreenDump(s);
        termios now{};
        ASSERT_EQ(tcgetattr(s.Slave, &now), 0);
        EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u) << TermiosDiff(s.Before, now);
        SendBytes(s, "f");
        ASSERT_TRUE(WaitForText(s, HelpRow, 1, GetHelp, 2000)) << ScreenDump(s);
        SendBytes(s, "e");
        ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
        EXPECT_EQ(ExitCode(s), 0);
        ExpectTerminalGivenBack(s);
    }
}

namespace {

// A terminal at the far end of a slow link: every answer comes delayMs late. Waits
// until the menu shows and the answer to the probe sent with the first frame is held
// back.
bool StartLate(PtySession& s, const Fixture& f, int delayMs) {
    PtyOptions o;
    o.AnswerDelayMs = delayMs;
    // Where there is no ZOL.EXE to read at start, the menu follows the first frame at
    // once, before the late answer.
    o.WorkDir = f.Dir + "/empty";
    std::filesystem::create_directories(o.WorkDir);
    o.Env = {"ESCDELAY=100", "PATH=/usr/bin:/bin"};
    return StartZolcfg(s, o) && WaitForText(s, 8, 6, "Hot key") &&
           WaitUntil(s, [](const PtySession& q) { return !q.HeldAnswers.empty(); });
}

}  // namespace

TEST(TerminalFaults, ALateAnswerToItsProbeDoesNotReachTheShell) {
    // A terminal that answers 300 ms late: the program leaves right after its first
    // frame, before the answer to the probe sent with it has come.
    Fixture f;
    PtySession s;
    ASSERT_TRUE(StartLate(s, f, 300)) << ScreenDump(s);
    // The probe ends the first frame's output, which may still be on its way.
    ASSERT_TRUE(WaitUntil(s, [](const PtySession& p) {
        return p.Output.find("\x1b[c") != std::string::npos;
    })) << "no probe with the first frame";
    SendBytes(s, "fe");
    ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
    EXPECT_EQ(ExitCode(s), 0);
    ExpectTerminalGivenBack(s);
    ASSERT_TRUE(DeliverAnswers(s));
    EXPECT_EQ(InputLeft(s), "") << "the answer is left for the shell to read";
}

namespace {

// What leaving sends before it waits for the terminal's last answer: the mouse off,
// then a query of the device attributes.
constexpr const char* LastQuery = "\x1b[?1006l\x1b[?1000l\x1b[c";
// The longest that leaving waits for an answer, and more than enough beside it for the
// program to end.
constexpr int AnswerCapMs = ReplyWaitCapMs;
constexpr int EndsWithinMs = AnswerCapMs + 3000;

}  // namespace

TEST(TerminalFaults, ATerminalThatNeverAnswersDelaysTheExitBoundedly) {
    // Left straight away, before the cap has passed: the probe may still be answered,
    // so it is waited for, up to the cap.
    Fixture f;
    PtySession s;
    ASSERT_TRUE(StartLate(s, f, 60000)) << ScreenDump(s);  // never, as far as it can tell
    SendBytes(s, "fe");
    ASSERT_TRUE(WaitForExit(s, EndsWithinMs)) << "still waiting long after Exit to DOS";
    EXPECT_EQ(ExitCode(s), 0);
    ExpectTerminalGivenBack(s);
}

TEST(TerminalFaults, ATerminalThatLetTheCapPassUnansweredIsNotWaitedForAgain) {
    // Two programs side by side, so that the cap passes once for both: one is left by
    // Exit to DOS, the other ended by SIGTERM.
    Fixture f;
    PtySession byKeys, bySignal;
    ASSERT_TRUE(StartLate(byKeys, f, 60000)) << ScreenDump(byKeys);
    ASSERT_TRUE(StartLate(bySignal, f, 60000)) << ScreenDump(bySignal);
    Settle(bySignal, AnswerCapMs + 300);  // the cap passes after both probes
    SendBytes(byKeys, "fe");
    SignalProgram(bySignal, SIGTERM);
    ASSERT_TRUE(WaitForExit(byKeys, 1000)) << "still waiting a second after Exit to DOS";
    EXPECT_EQ(ExitCode(byKeys), 0) << "status " << byKeys.Status;
    ExpectTerminalGivenBack(byKeys);
    ASSERT_TRUE(WaitForExit(bySignal, 1000)) << "still waiting a second after SIGTERM";
    EXPECT_EQ(EndSignal(bySignal), SIGTERM) << "status " << bySignal.Status;
    ExpectTerminalGivenBack(bySignal);
}

TEST(TerminalFaults, ASlowTerminalsAnswersDoNotReachTheShellWhenItLeaves) {
    // Leaving waits for the answer to its last query as long as the round trip that the
    // probe measured says, and while the probe is unanswered as long as the cap allows.
    const struct {
        int DelayMs;
        bool ProbeAnswered;  // before Exit to DOS
    } cases[] = {{800, true},
                 {800, false},
                 {1500, true},
                 {1500, false},
                 // Left before a late terminal's first answer, which comes 7 s after the
                 // probe; the answer to the query leaving sends, 7 s after that one.
                 {7000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.DelayMs) + " ms late, the probe " +
                     (c.ProbeAnswered ? "answered" : "not answered yet"));
        Fixture f;
        PtySession s;
        ASSERT_TRUE(StartLate(s, f, c.DelayMs)) << ScreenDump(s);
        // Written now, the answer waits in the terminal's input ahead of the keys.
        if (c.ProbeAnswered) {
            ASSERT_TRUE(DeliverAnswers(s));
        }
        const std::size_t mark = s.Output.size();
        SendBytes(s, "fe");
        // Keys typed while it waits were typed at zolcfg: they do not reach the shell.
        ASSERT_TRUE(WaitUntil(s, [&](const PtySession& q) {
            return q.Output.find(LastQuery, mark) != std::string::npos;
        })) << ScreenDump(s);
        SendBytes(s, "ls\r");
        ASSERT_TRUE(WaitForExit(s, EndsWithinMs)) << ScreenDump(s);
        EXPECT_EQ(ExitCode(s), 0);
        ExpectTerminalGivenBack(s);
        ASSERT_TRUE(DeliverAnswers(s));
        EXPECT_EQ(InputForTheShell(s), "") << "left for the shell to read";
        EXPECT_EQ(f.File(), f.Original);
    }
}

TEST(TerminalFaults, LeavingAsksNothingWhereNothingReports) {
    // Without the mouse and kitty's flags no report can be on its way: leaving, once the
    // probe is answered, sends no question and waits for nothing.
    Fixture f;
    PtySession s;
    PtyOptions o;
    o.Args = {"--no-mouse"};
    ASSERT_TRUE(StartWith(s, f, o)) << ScreenDump(s);
    ASSERT_TRUE(WaitForIdle(s)) << ScreenDump(s);  // the probe's answer taken in
    const std::size_t mark = s.Output.size();
    SendBytes(s, ExitKeys);
    ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
    EXPECT_EQ(ExitCode(s), 0);
    EXPECT_EQ(s.Output.find("\x1b[c", mark), std::string::npos) << "a question at the end";
    ExpectTerminalGivenBack(s);
}

TEST(TerminalFaults, AnEndSignalBeforeTheProbeIsAnsweredWaitsForTheAnswer) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGRTMIN}) {
        SCOPED_TRACE(strsignal(sig));
        Fixture f;
        PtySession s;
        ASSERT_TRUE(StartLate(s, f, 800)) << ScreenDump(s);
        SignalProgram(s, sig);
        ASSERT_TRUE(WaitForExit(s, EndsWithinMs)) << ScreenDump(s);
        EXPECT_EQ(EndSignal(s), sig) << "status " << s.Status;
        ExpectTerminalGivenBack(s);
        ASSERT_TRUE(DeliverAnswers(s));
        EXPECT_EQ(InputForTheShell(s), "") << "left for the shell to read";
        EXPECT_EQ(f.File(), f.Original);
    }
}

TEST(TerminalFaults, AHangUpWhileAnAnswerIsDueDoesNotWaitForIt) {
    // The terminal is gone: its answer can never come.
    Fixture f;
    PtySession s;
    ASSERT_TRUE(StartLate(s, f, 1500)) << ScreenDump(s);
    HangUp(s);
    ASSERT_TRUE(WaitForExit(s, 1000)) << "still running a second after its terminal went";
    EXPECT_TRUE(EndSignal(s) == SIGHUP || ExitCode(s) == 128 + SIGHUP) << "status " << s.Status;
    EXPECT_EQ(f.File(), f.Original);
}

namespace {

// How often the process has given up the processor, from /proc: it grows whenever the
// process has run and then waited or stopped.
long TimesScheduled(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    long total = 0;
    for (std::string line; std::getline(status, line);)
        if (line.find("ctxt_switches:") != std::string::npos)
            total += std::stol(line.substr(line.find(':') + 1));
    return total;
}

// Whether the program's main thread waits in the stalled read now: it holds even
// SIGSEGV back there, which nothing else in it does.
bool StalledInTheRead(const PtySession& s) {
    std::ifstream status("/proc/" + std::to_string(s.Pid) + "/task/" + std::to_string(s.Pid) +
                         "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGSEGV - 1) & 1) != 0;
    return false;
}

}  // namespace

TEST(TerminalFaults, AJobStoppedInTheBackgroundAndEndedLeavesNothingForTheShell) {
    // As a shell with job control does it: a stopped job loses the terminal to the
    // shell's prompt; kill %1 sends SIGTERM, then SIGCONT to a stopped job; bg continues
    // it where it is, in the background.
    enum class Way { KillStopped, BgThenKill, KillThenFg, StartedInBackground };
    const struct {
        const char* Name;
        Way How;
    } cases[] = {
        {"stopped, then kill %1", Way::KillStopped},
        {"stopped, bg, then kill %1", Way::BgThenKill},
        {"stopped, SIGTERM, then fg", Way::KillThenFg},
        {"started with &, then kill %1", Way::StartedInBackground},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Fixture f;
        PtySession s;
        PtyOptions o;
        o.WorkDir = f.Dir;
        o.Env = {"ESCDELAY=100"};
        o.AsJob = true;
        o.JobControl = true;
        o.InBackground = c.How == Way::StartedInBackground;
        o.AnswerDelayMs = 100;  // as through a multiplexer or a link: not at once
        ASSERT_TRUE(StartZolcfg(s, o)) << ScreenDump(s);
        if (c.How != Way::StartedInBackground) {
            ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);
            SignalProgram(s, SIGTSTP);
        }
        ASSERT_TRUE(WaitForStop(s)) << ScreenDump(s);
        ASSERT_TRUE(WaitUntil(s, [](const PtySession& q) { return !JobHasTheTerminal(q); }));
        const std::size_t stopped = s.Output.size();
        if (c.How == Way::BgThenKill) {
            const long before = TimesScheduled(s.Pid);
            ContinueJob(s, false);
            // In the background it may not take the terminal: it has run, and stops again.
            ASSERT_TRUE(WaitUntil(s, [&](const PtySession& q) {
                return TimesScheduled(q.Pid) > before && IsStopped(q);
            })) << ScreenDump(s);
        }
        SignalProgram(s, SIGTERM);
        if (c.How == Way::KillThenFg)
            ContinueJob(s, true);
        else
            SignalProgram(s, SIGCONT);
        // Promptly: an answer it cannot read in the background is not waited for.
        ASSERT_TRUE(WaitForExit(s, 2000)) << ScreenDump(s);
        EXPECT_EQ(EndSignal(s), SIGTERM) << "status " << s.Status;
        // Nothing asked without the terminal: its answer would go to the shell.
        EXPECT_EQ(s.Output.find("\x1b[c", stopped), std::string::npos) << "a question asked";
        ASSERT_TRUE(DeliverAnswers(s));
        EXPECT_EQ(InputForTheShell(s), "") << "left for the shell to read";
        EXPECT_FALSE(s.AltScreen) << ScreenDump(s);
        EXPECT_EQ(MouseModesLeftSet(s), "");
        EXPECT_EQ(f.File(), f.Original);
    }
}

// A read of ZOL.EXE that never returns (a network or FUSE file system gone away,
// where the kernel holds a caught signal until the read ends): the signals that end
// the program end it at once with the terminal given back, and a stop stops it so.
TEST(TerminalFaults, AStalledReadDoesNotHoldTheTerminal) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGTSTP}) {
        SCOPED_TRACE(strsignal(sig));
        Fixture f;
        PtySession s;
        PtyOptions o;
        o.Program = ZOLCFG_HOLDING_EXE;
        o.WorkDir = f.Dir;
        o.AsJob = sig == SIGTSTP;
        o.Env = {"ZOLCFG_HOLD=stall"};
        ASSERT_TRUE(StartZolcfg(s, o)) << ScreenDump(s);
        ASSERT_TRUE(WaitForText(s, 17, 27, "Reading the ZOL.EXE defaults")) << ScreenDump(s);
        ASSERT_TRUE(WaitUntil(s, StalledInTheRead)) << "never reached the read";
        SignalProgram(s, sig);
        if (sig == SIGTSTP) {
            ASSERT_TRUE(WaitForStop(s, 2000)) << ScreenDump(s);
            // What it wrote before it stopped has come.
            ASSERT_TRUE(WaitUntil(s, [](const PtySession& q) { return !q.AltScreen; }))
                << ScreenDump(s);
            termios stopped{};
            ASSERT_EQ(tcgetattr(s.Slave, &stopped), 0);
            ExpectTerminalGivenBack(s, stopped);
            SignalProgram(s, SIGTERM);
            SignalProgram(s, SIGCONT);
            ASSERT_TRUE(WaitForExit(s, 2000)) << ScreenDump(s);
            continue;
        }
        ASSERT_TRUE(WaitForExit(s, 2000)) << "the stalled read held the signal";
        EXPECT_TRUE(EndSignal(s) == sig || ExitCode(s) == 128 + sig) << "status " << s.Status;
        ExpectTerminalGivenBack(s);
        EXPECT_EQ(f.File(), f.Original);
    }
}
