// The pseudo-terminal harness of the end-to-end tests and the screen benchmark: runs
// a program in a pseudo-terminal and reads its screen back through libvterm, a
// terminal emulator in a library that answers the program's queries as a terminal
// would. It knows no test framework: what goes wrong lands in PtySession::Failure,
// which ScreenDump shows.
//
//     PtySession s;
//     PtyOptions o;
//     o.Program = "/path/to/zolcfg";
//     ASSERT_TRUE(StartProgram(s, o)) << ScreenDump(s);
//     ASSERT_TRUE(WaitForText(s, 2, 10, "ZOL")) << ScreenDump(s);
//     SendBytes(s, "fe");
//     ASSERT_TRUE(WaitForExit(s));
//     EXPECT_EQ(ExitCode(s), 0);
//
// Rows and columns are 1-based, as in the program. Every wait has a time limit.
#pragma once
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

struct PtyOptions {
    int Rows = 25;
    int Cols = 80;
    std::vector<std::string> Args;  // the parameters after the program's name
    std::string WorkDir;            // empty: the test's own
    // Environment changes as "NAME=value"; a bare "NAME" removes the variable. The base
    // is PATH and HOME of the test (and sanitizer options), TERM=xterm-256color and
    // LANG=C.UTF-8.
    std::vector<std::string> Env;
    bool StdoutToPipe = false;  // standard output a pipe instead of the terminal
    // Run the program as a shell runs a job: in its own foreground process group under a
    // small parent in the same session, so that stop signals really stop it.
    bool AsJob = false;
    // With AsJob, the parent does an interactive shell's job control: when the job stops
    // it takes the terminal for itself with the settings it had before the job (as a
    // shell runs its commands), and ContinueJob continues the job as fg or bg does.
    // InBackground: the job starts in the background (zolcfg &).
    bool JobControl = false;
    bool InBackground = false;
    std::string Program;  // a path, or a name looked up along PATH; empty: the zolcfg under test
    // Set in the child before exec, as a shell's ulimit -f and nohup would set them.
    long FileSizeLimit = 0;           // RLIMIT_FSIZE in bytes; 0: none
    std::vector<int> IgnoredSignals;  // SIG_IGN from the start
    // The terminal's answers to the program's queries arrive this late, as from a
    // terminal at the far end of a slow link. 0: at once.
    int AnswerDelayMs = 0;
    // The terminal answers kitty's keyboard query (CSI ? u) with these flags, as kitty
    // and the terminals of its protocol do; -1: it does not speak the protocol.
    int KittyFlags = -1;
    // The terminal's answer to the secondary device attributes query (CSI > c) in
    // place of libvterm's "0;100;0": as a multiplexer answers it, GNU screen with
    // "83;40900;0", tmux with "84;0;0".
    std::string SecondaryAttrs;
    // A terminal without an alternate screen, as GNU screen is by default: what is
    // drawn there stays on the one screen.
    bool NoAltScreen = false;
};

struct CellColour {
    bool Default = true;    // the terminal's default colour
    bool Indexed = false;   // a palette colour (SGR 30-37, 90-97, 38;5;n)
    int Index = 0;          // valid when Indexed
    std::uint32_t Rgb = 0;  // 0xRRGGBB, valid when neither Default nor Indexed
    bool operator==(const CellColour&) const = default;
};

struct ScreenCell {
    std::string Glyph;  // UTF-8; " " for an empty cell
    CellColour Fore, Back;
    bool Bold = false, Underline = false, Reverse = false, Blink = false;
    bool operator==(const ScreenCell&) const = default;
};

// One running program and the terminal it writes to. Owns the processes and
// descriptors: a session that ends with the program still running kills it.
struct PtySession {
    pid_t Pid = -1;      // the program
    pid_t WaitPid = -1;  // the process whose exit status is the program's (AsJob: its parent)
    int Master = -1;
    int Slave = -1;  // kept open, so the terminal settings can be read after the exit
    int ErrPipe = -1;
    int OutPipe = -1;
    VTerm* Term = nullptr;
    VTermScreen* Screen = nullptr;
    termios Before{};    // the terminal's settings before the program started
    termios After{};     // and right after it ended (valid when Exited)
    double StartMs = 0;  // PtyNowMs when the program was started
    bool Exited = false;
    int Status = 0;      // as waitpid reports it
    rusage Usage{};      // of the process waited for, when Exited
    std::string Output;  // every byte the program sent to the terminal
    std::string Stderr;
    std::string PipedStdout;
    bool CursorVisible = true;
    int CursorShape = 0;  // VTERM_PROP_CURSORSHAPE_*: 1 block, 2 underline
    bool CursorBlink = false;
    bool AltScreen = false;
    int MouseMode = 0;  // what the terminal reports: one of the Mouse... constants below
    int Bells = 0;
    // Answers held back by AnswerDelayMs: when each is due, and its bytes.
    int AnswerDelayMs = 0;
    int KittyFlags = -1;         // as PtyOptions::KittyFlags
    std::string SecondaryAttrs;  // as PtyOptions::SecondaryAttrs
    std::vector<std::pair<std::uint64_t, std::string>> HeldAnswers;
    std::string Failure;  // what the harness could not do, for failure messages

    PtySession() = default;
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;
    ~PtySession();
};

// Milliseconds on the monotonic clock, with fractions.
double PtyNowMs();

// Starts the program in a fresh terminal. False (with the reason in s.Failure) when
// the terminal or the process could not be made.
bool StartProgram(PtySession& s, const PtyOptions& options);

// Types bytes at the terminal, as keys do; false (and s.Failure) when the terminal
// did not take them all within a second.
bool SendBytes(PtySession& s, std::string_view bytes);

// Waits up to timeoutMs for output and takes in one read of it. The bytes read, 0
// when none came in time, -1 when the terminal has closed.
int ReadOutput(PtySession& s, int timeoutMs);

// The terminal's mouse reporting (libvterm's VTERM_PROP_MOUSE): none, presses and
// releases (DECSET 1000), also drags (1002), also mere motion (1003).
constexpr int MouseNone = 0, MouseClicks = 1, MouseDrags = 2, MouseMotion = 3;
// The mouse at a cell, reported as the terminal reports it in the modes the program
// asked for (nothing at all when it asked for none). Buttons as xterm numbers them:
// 1 left, 2 middle, 3 right, 4 and 5 the wheel up and down.
void SendMouse(PtySession& s, int row, int col, int button, bool pressed);
// A left click: press and release.
void SendClick(PtySession& s, int row, int col);
// The mouse modes (DECSET 9, 1000 to 1006, 1015, 1016, one to a sequence as zolcfg
// writes them) the program's output set and did not reset afterwards, as
// "?1000 ?1006"; "" when it left none set.
std::string MouseModesLeftSet(const PtySession& s);

// Reads the program's output until pred holds, the program has ended, or timeoutMs
// have passed. Returns whether pred holds.
bool WaitUntil(PtySession& s, const std::function<bool(const PtySession&)>& pred,
               int timeoutMs = 5000);
bool WaitForText(PtySession& s, int row, int col, std::string_view text, int timeoutMs = 5000);
// A part of what a frame shows: Text (UTF-8, one character a cell) from Row, Col.
struct FramePart {
    int Row = 0;
    int Col = 0;
    std::string Text;
};
// Waits until the screen shows every part at once. A frame can reach the terminal in
// pieces, so a test that asserts on several parts of it waits for all of them, not
// for one. False when they did not all show in time; s.Failure then names the parts
// that were missing and what was there instead.
bool WaitForFrame(PtySession& s, const std::vector<FramePart>& parts, int timeoutMs = 5000);
bool WaitForExit(PtySession& s, int timeoutMs = 5000);
// Waits until the program has nothing left to do but wait for a key: it is blocked in
// its wait for input with no time limit, every byte typed at it has been read, and all
// it wrote has been taken in. What the screen shows then is all that the keys so far
// lead to. False (and s.Failure says why) when that did not come in time, or the
// program's state could not be read.
bool WaitForIdle(PtySession& s, int timeoutMs = 5000);
// Whether the program is stopped (by a stop signal) now.
bool IsStopped(const PtySession& s);
// Waits until the program is stopped or has ended.
bool WaitForStop(PtySession& s, int timeoutMs = 5000);
// How many bytes typed at the program wait in the terminal for it to read them.
int BytesUnread(const PtySession& s);
// Lets output that is on its way arrive, for ms milliseconds.
void Settle(PtySession& s, int ms);
// Writes the terminal's held-back answers as each falls due, also after the program
// has ended; false if some are still held after timeoutMs.
bool DeliverAnswers(PtySession& s, int timeoutMs = 5000);
// After the program has ended: what waits in the terminal's input for whoever reads
// it next (the shell), partial lines included. It is read off.
std::string InputLeft(PtySession& s);

void SignalProgram(PtySession& s, int sig);
// Continues a job under JobControl as the shell's fg (inForeground: the terminal given
// to the job first) or bg (left in the background) does.
void ContinueJob(PtySession& s, bool inForeground);
// Whether the program's process group has the terminal (is the foreground job).
bool JobHasTheTerminal(const PtySession& s);
// Changes the terminal's size; the kernel sends the program SIGWINCH.
void ResizeTerminal(PtySession& s, int rows, int cols);
// Closes our side of the terminal: the program sees a hang-up.
void HangUp(PtySession& s);

// The screen as the terminal shows it now.
std::string ScreenText(const PtySession& s, int row, int col, int length);
std::string ScreenRow(const PtySession& s, int row);  // the whole row, trailing blanks kept
std::string ScreenDump(const PtySession& s);          // every row, for failure messages
ScreenCell CellOf(const PtySession& s, int row, int col);
// The pen the next character would be written with (Glyph empty).
ScreenCell PenNow(const PtySession& s);
void CursorPosition(const PtySession& s, int& row, int& col);

// Exit code, or -1 when the program was ended by a signal (or has not ended).
int ExitCode(const PtySession& s);
// The signal that ended the program, or 0.
int EndSignal(const PtySession& s);

// Whether two terminal settings are the same in every field a program can change;
// what differs, for failure messages.
bool SameTermios(const termios& a, const termios& b);
std::string TermiosDiff(const termios& a, const termios& b);

// After the program has ended: everything that has reached the terminal's input for
// the shell to read, with what was still on its way when this was called (a marker
// typed behind it shows when all of it has come). It is read off. Ends with a note when
// the marker did not come within timeoutMs.
std::string InputForTheShell(PtySession& s, int timeoutMs = 2000);
