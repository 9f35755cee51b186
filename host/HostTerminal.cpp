// The terminal back-end: host/Host.h for a POSIX terminal. This file keeps the system
// calls and the state; what can be decided without them lives in the host's pure
// parts, each tested by itself: the terminal profile (host/TerminalProfile.h), made
// once at start from TERM and the environment; the modes we set and the texts that
// set and undo them (host/TerminalModes.h); how long to wait for the terminal's
// answers (host/TerminalReplies.h); the frame encoder (BuildFrame, host/HostOutput.h),
// whose frames go out in one write each; and the input decoder with its one decode
// loop (DecodeBytes, host/HostInput.h), whose keystrokes go to the key sink (the kit's
// type-ahead queue). All of the back-end's state is one record, Tty; what the signal
// handlers set stands apart in Flags.
//
// HostStart reads as the start does: CheckTerminal (can this terminal be used at all),
// ReadProfile (what it is and which modes it gets), ResetState, CoverWaysOut (every
// handler before the terminal is touched), TakeTerminal (raw mode and the modes).
// Every way out gives the terminal back as it was found: HostStop, exit(), every
// signal that ends the program, std::terminate, a stop (taken back again on every
// SIGCONT) and a hang-up.
//
// Signal handlers do only async-signal-safe work: build and write the restore text
// (fixed buffers), put the saved termios back, set a flag and wake the wait loop
// through a pipe. The wait loop acts on the flags (redraw, take the terminal back). An
// end signal also waits, as leaving does, for the answers to queries still due
// (DrainReplies: poll, read and write), so that none arrives in the shell's input.
//
// Mouse reports (button events only, where the profile and HostUseMouse ask for them)
// go to the mouse sink (the kit's mouse queue), their rows mapped by ScreenRowOf.
//
// While the kit waits for an exact key (HostExactKeys), the terminal is asked for its
// full report of keys: kitty's flags 1, 2 and 8 pushed over ours (modifier keys by
// themselves, releases too), or else xterm's modifyOtherKeys at level 2; the modifier
// keys held are kept track of (Tty.Held) and give the Shift bits their sides.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "base/SignalStandby.h"
#include "host/ConsoleKeymap.h"
#include "host/Host.h"
#include "host/HostInput.h"
#include "host/HostOutput.h"
#include "host/TerminalModes.h"
#include "host/TerminalProfile.h"
#include "host/TerminalReplies.h"

void OnlyOneHostBackEndPerProgram() {}

namespace {

// No screen shows something in all of its 25 rows, and each fits in 22: the view
// onto the screen follows what shows (ChooseView), so 22 rows are enough.
constexpr int MinRows = 22;
constexpr int MinCols = ScreenCols;

// Kitty keyboard query, secondary device attributes (a multiplexer answers for itself:
// which one zolcfg talks to), then primary device attributes: every terminal answers
// the last, so its answer ends the probe whether or not the others were understood.
constexpr char KittyProbe[] = "\x1b[?u\x1b[>c\x1b[c";
constexpr char AskAttrs[] = "\x1b[c";
// Reads of what the terminal sent before a change of size: enough for any typing,
// bounded against a flood.
constexpr int MaxPendingReads = 64;

// Every signal whose default action ends the process, in number order, and the
// real-time ones besides (SIGRTMIN is not a constant): the terminal is given back, then
// the signal is raised again with its default action, so the exit status tells what
// happened. SIGXFSZ is the exception: it is ignored while the program runs, so that a
// write past a file-size limit fails with EFBIG and Save can take it back.
// clang-format off
constexpr int EndSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
    SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
    SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
    SIGSYS,
};
// clang-format on

// What a signal handler sets, or reads while the program may change it, kept apart:
// each one a volatile sig_atomic_t. Times are milliseconds since Tty.StartMs, so that a
// handler reads each whole.
struct SignalFlags {
    volatile sig_atomic_t Active = 0;  // the terminal is in our modes now
    volatile sig_atomic_t Owned = 0;   // between HostStart and HostStop
    // The modes (a ModeSet) we hold the terminal in: set on it while Active, and undone
    // from it on every way out.
    volatile sig_atomic_t Modes = 0;
    // The modes that report are off at the terminal already (the way out turned them
    // off before its last question); they come back when the terminal is taken back.
    volatile sig_atomic_t Quiet = 0;
    volatile sig_atomic_t ResizePending = 0;  // SIGWINCH came
    volatile sig_atomic_t ResumePending = 0;  // SIGCONT came
    volatile sig_atomic_t InputBusy = 0;      // InBuf is being changed: a handler leaves it
    // The terminal's answers, which the end-signal handler waits for too.
    volatile sig_atomic_t RepliesDue = 0;    // device-attribute answers still to come
    volatile sig_atomic_t ProbeAt = -1;      // when the start-up probe went; -1: not yet
    volatile sig_atomic_t RoundTripMs = -1;  // from the probe to its answer; -1: no answer yet
    volatile sig_atomic_t AskedAt = 0;       // when the last query went
    volatile sig_atomic_t EndingSignal = 0;  // the end signal being handled, once one is
};
SignalFlags Flags;

// Everything else the back-end keeps. What a handler reads of it (the profile, the
// saved termios, the wake pipe, the decoding options) is set before the handlers are
// installed; the input buffer only while Flags.InputBusy is clear.
struct TerminalState {
    // What the kit said before the start.
    const VideoMemory* Screen = nullptr;       // the screen to show (HostConnect)
    KeySink KeysTo = nullptr;                  // where keystrokes go
    MouseSink MouseTo = nullptr;               // and mouse events
    MouseChoice Mouse = MouseChoice::Default;  // HostUseMouse

    // Found and chosen at the start.
    bool Started = false;
    bool ExitHookSet = false;
    TerminalProfile Profile;  // what TERM and the environment say
    termios Saved{};          // the terminal as we found it
    int WakePipe[2] = {-1, -1};
    std::uint64_t StartMs = 0;
    // What each signal did before HostStart, put back by HostStop; only those we changed.
    struct sigaction OldActions[NSIG] {};
    bool Changed[NSIG] = {};
    bool HangUpIgnored = false;  // SIGHUP was ignored when we started (nohup)
    std::terminate_handler OldTerminate = nullptr;

    // Input: what came and is not decoded yet, and how to decode it.
    DecodeOptions Decoding;
    bool ConsoleAnswers = false;          // a Linux VT whose shift state TIOCLINUX reports
    ConsoleKeyString ConsoleKeys[192]{};  // its function key strings, when it could be asked
    std::uint8_t InBuf[512]{};
    int InLen = 0;
    int BlindBytes = 0;  // bytes at the front of InBuf that came while the screen was hidden
    std::uint64_t LastByteMs = 0;
    // The probe has gone and the answer that ends it has not come yet: only now is a
    // report of kitty flags or of secondary attributes an answer to it.
    bool ProbePending = false;
    bool Exact = false;     // the kit waits for an exact key (HostExactKeys)
    std::uint8_t Held = 0;  // the modifier keys held as the terminal reported them (Held... bits)
    MouseTail Tail;         // what the bytes so far left of a cut mouse report
    unsigned long KeysGiven = 0;  // keystrokes and mouse events handed on so far

    // Output: what the terminal shows.
    TerminalView Shown;
    bool TooSmall = false;  // the screen cannot be shown: keys typed now are dropped
    int TermRows = ScreenRows;
};
TerminalState Tty;

// The modes we hold the terminal in now.
ModeSet ModesNow() { return Flags.Modes; }
// And what of them the terminal has now, while Active.
ModeSet ModesOnTerminal() {
    return Flags.Quiet ? ModesNow() & ~ReportingModes(ModesNow()) : ModesNow();
}

// Async-signal-safe. Whether our process group is the terminal's foreground job: only
// then may it ask the terminal anything (a background job's reads of the answer fail,
// and the answer is left for the shell) or take the terminal.
bool InForeground() {
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground < 0 || foreground == getpgrp();
}

// Async-signal-safe: write() only. False when the terminal is gone.
bool WriteAll(const char* s, std::size_t n) {
    while (n > 0) {
        const ssize_t w = write(STDOUT_FILENO, s, n);
        if (w > 0) {
            s += w;
            n -= static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && errno == EAGAIN) {
            // Someone left the terminal non-blocking; wait until it takes more.
            pollfd p{STDOUT_FILENO, POLLOUT, 0};
            if (poll(&p, 1, 1000) < 0 && errno != EINTR) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool WriteText(const FixedText& t) { return WriteAll(t.Text, static_cast<std::size_t>(t.Length)); }

// Async-signal-safe. Puts back what HostStart changed; does nothing when the terminal
// is not in our modes (already given back, or stopped).
void GiveBack() {
    if (!Flags.Active) return;
    Flags.Active = 0;
    FixedText restore;
    BuildRestoreText(ModesOnTerminal(), Tty.Profile.Frame, restore);
    WriteText(restore);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &Tty.Saved);
}

// The pipe a signal handler writes to, to end a wait: both ends non-blocking and
// closed on exec. pipe and fcntl, as pipe2 is not everywhere.
bool MakeWakePipe() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    for (int fd : fds) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 ||
            fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
            const int err = errno;
            close(fds[0]);
            close(fds[1]);
            errno = err;
            return false;
        }
    }
    Tty.WakePipe[0] = fds[0];
    Tty.WakePipe[1] = fds[1];
    return true;
}

void Wake() {
    const char b = 1;
    if (Tty.WakePipe[1] >= 0) (void)!write(Tty.WakePipe[1], &b, 1);
}

// Async-signal-safe, as the ones below.
int SinceStart() { return static_cast<int>(HostNowMs() - Tty.StartMs); }

ReplyTimes RepliesNow() {
    ReplyTimes t;
    t.ProbeAt = Flags.ProbeAt;
    t.RoundTripMs = Flags.RoundTripMs;
    t.AskedAt = Flags.AskedAt;
    return t;
}

// An answer to a device-attributes query has come: the first one answers the probe and
// gives the round trip.
void TakeAnswer() {
    if (Flags.RepliesDue > 0) Flags.RepliesDue = Flags.RepliesDue - 1;
    if (Flags.RoundTripMs < 0 && Flags.ProbeAt >= 0)
        Flags.RoundTripMs = SinceStart() - Flags.ProbeAt;
}

// Asks the terminal for its device attributes (after what ask holds), and counts the
// answer as due. Async-signal-safe. False when the terminal is gone.
bool Ask(FixedText& ask) {
    AddText(ask, AskAttrs);
    if (!WriteText(ask)) return false;
    Flags.RepliesDue = Flags.RepliesDue + 1;
    Flags.AskedAt = SinceStart();
    return true;
}

// On the way out, before the terminal is given back: turns off what would still report
// (the mouse, our kitty flags) and asks once more, then reads and drops what comes
// (clicks, keys typed meanwhile) until every answer asked for has come or the wait for
// this terminal is over. A terminal that is gone ends the wait at once, as its reads
// and writes fail. withBuffered: what the input buffer holds unread (the start of an
// answer) is taken in, which a signal handler may do only when it is not being changed.
// Async-signal-safe: write, poll, read, the clock and the decoder, which is pure.
void DrainReplies(bool withBuffered) {
    const ModeSet reporting = ReportingModes(ModesOnTerminal());
    if (NeverAnswers(RepliesNow(), SinceStart()) || !InForeground()) {
        Flags.RepliesDue = 0;
    } else if (reporting != 0) {
        // CAN first: a signal may have cut a sequence of ours in half.
        FixedText ask;
        AddText(ask, "\x18");
        AddModeChange(ModesOnTerminal(), ModesOnTerminal() & ~reporting, ask);
        Flags.Quiet = 1;  // first, so that nothing goes off twice
        if (!Ask(ask)) return;
    }
    std::uint8_t buf[sizeof Tty.InBuf];
    int len = 0;
    MouseTail tail;
    if (withBuffered) {
        std::memcpy(buf, Tty.InBuf, static_cast<std::size_t>(Tty.InLen));
        len = Tty.InLen;
        tail = Tty.Tail;
    }
    while (Flags.RepliesDue > 0) {
        const int left = RepliesDeadline(RepliesNow()) - SinceStart();
        if (left <= 0) return;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&p, 1, left);
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) continue;
        if (!(p.revents & POLLIN)) return;  // hung up: nothing more comes
        const ssize_t n = read(STDIN_FILENO, buf + len, sizeof buf - static_cast<std::size_t>(len));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return;
        len += static_cast<int>(n);
        const int at = DecodeBytes(buf, len, static_cast<int>(sizeof buf), false, Tty.Decoding,
                                   tail, [](const InputEvent& ev, int) {
                                       if (ev.What == InputEvent::DeviceAttrs) TakeAnswer();
                                   });
        std::memmove(buf, buf + at, static_cast<std::size_t>(len - at));
        len -= at;
    }
}

// Every signal is held while an end signal is handled (its sa_mask), so handlers do
// not nest; one that comes after ends the program as the first one does.
void OnEndSignal(int sig) {
    if (Flags.EndingSignal != 0)
        sig = Flags.EndingSignal;
    else
        Flags.EndingSignal = sig;
    if (Flags.Active) DrainReplies(!Flags.InputBusy);
    GiveBack();
    signal(sig, SIG_DFL);
    raise(sig);  // delivered as soon as the handler returns
}

void OnStop(int sig) {
    const int savedErrno = errno;
    // As on every way out, the answers still due are waited for, since the shell reads
    // the terminal next; every signal held meanwhile, as for an end signal.
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    if (Flags.Active) DrainReplies(!Flags.InputBusy);
    GiveBack();
    sigprocmask(SIG_SETMASK, &old, nullptr);
    // Stop with the default action, right here; SIGCONT lets raise() return.
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    struct sigaction again {};
    again.sa_handler = OnStop;
    sigemptyset(&again.sa_mask);
    sigaction(sig, &again, nullptr);
    // Continued, or never stopped (the kernel drops the stop for an orphaned process
    // group): either way the terminal is to be taken back.
    if (Flags.Owned) {
        Flags.ResumePending = 1;
        Wake();
    }
    errno = savedErrno;
}

void OnContinue(int) {
    const int savedErrno = errno;
    if (Flags.Owned) {
        Flags.ResumePending = 1;
        Wake();
    }
    errno = savedErrno;
}

void OnResize(int) {
    const int savedErrno = errno;
    Flags.ResizePending = 1;
    Wake();
    errno = savedErrno;
}

void OnTerminate() {
    if (Flags.Active) DrainReplies(!Flags.InputBusy);
    GiveBack();
    if (Tty.OldTerminate) Tty.OldTerminate();  // prints the exception, then aborts
    std::abort();
}

// A signal that would end or stop the program and was ignored when it started (nohup,
// a background job of a shell without job control) stays ignored; a hang-up is then
// still noticed through the terminal itself.
void InstallHandlers() {
    const auto install = [](int sig, void (*handler)(int), bool keepIgnored) {
        struct sigaction old {};
        if (sig <= 0 || sig >= NSIG || Tty.Changed[sig] || sigaction(sig, nullptr, &old) != 0)
            return;
        if (keepIgnored && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) return;
        struct sigaction sa {};
        sa.sa_handler = handler;
        if (handler == OnEndSignal)
            sigfillset(&sa.sa_mask);
        else
            sigemptyset(&sa.sa_mask);
        if (sigaction(sig, &sa, nullptr) != 0) return;
        Tty.OldActions[sig] = old;
        Tty.Changed[sig] = true;
    };
    struct sigaction hangUp {};
    sigaction(SIGHUP, nullptr, &hangUp);
    Tty.HangUpIgnored = !(hangUp.sa_flags & SA_SIGINFO) && hangUp.sa_handler == SIG_IGN;
    for (int sig : EndSignals) install(sig, OnEndSignal, true);
#ifdef SIGRTMIN  // real-time signals are optional in POSIX (macOS has none)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig, OnEndSignal, true);
#endif
    install(SIGXFSZ, SIG_IGN, false);
    install(SIGTSTP, OnStop, true);
    install(SIGCONT, OnContinue, false);
    install(SIGWINCH, OnResize, false);
    Tty.OldTerminate = std::set_terminate(OnTerminate);
}

void RemoveHandlers() {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!Tty.Changed[sig]) continue;
        sigaction(sig, &Tty.OldActions[sig], nullptr);
        Tty.Changed[sig] = false;
    }
    std::set_terminate(Tty.OldTerminate);
}

// The terminal hung up: give back what can still be given back and end as a hang-up
// ends a program, without spinning on a dead descriptor.
[[noreturn]] void TerminalGone() {
    GiveBack();
    // Told to ignore the hang-up signal: end as a hang-up would, without raising it.
    if (!Tty.HangUpIgnored) {
        signal(SIGHUP, SIG_DFL);
        raise(SIGHUP);
    }
    _exit(128 + SIGHUP);
}

// SIGTSTP held back around terminal reads and writes: a stop between poll() and read()
// would flush the input and leave read() waiting in cooked mode, and a stop in the
// middle of a frame would send its rest to the shell's screen.
void HoldStops(sigset_t& old) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_BLOCK, &set, &old);
}

void ReleaseSignals(const sigset_t& old) { sigprocmask(SIG_SETMASK, &old, nullptr); }

// Every signal held, for leaving and for a change of modes: an end signal that comes
// meanwhile is delivered once the change is complete (the terminal given back, the
// count of modes and the terminal's stack changed together).
void HoldAll(sigset_t& old) {
    sigset_t set;
    sigfillset(&set);
    sigprocmask(SIG_BLOCK, &set, &old);
}

void Send(const std::string& s) {
    if (s.empty()) return;
    sigset_t old;
    HoldStops(old);
    const bool ok = WriteAll(s.data(), s.size());
    ReleaseSignals(old);
    if (!ok) TerminalGone();
}

// Holds the terminal in the modes to from now on, and sets them on it. Every signal is
// held meanwhile, so that a way out undoes exactly what the terminal has.
void ChangeModes(ModeSet to) {
    sigset_t old;
    HoldAll(old);
    const ModeSet from = ModesNow();
    Flags.Modes = to;
    if (Flags.Active) Send(ModeChangeText(from, to));
    ReleaseSignals(old);
}

// The terminal's size; false when it does not say.
bool TerminalSize(int& rows, int& cols) {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0)
        return false;
    rows = ws.ws_row;
    cols = ws.ws_col;
    return true;
}

void EnterRawMode() {
    termios raw = Tty.Saved;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSADRAIN, not TCSAFLUSH: keys typed before the program was ready stay typed.
    tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
}

// Continued in the background (bg), or started there (zolcfg &): the terminal is the
// shell's. Stops as a background job that would change the terminal is stopped
// (SIGTTOU), before anything is changed, until continued in the foreground; where the
// system drops that stop (an orphaned process group) it looks again after a while,
// without spinning.
void WaitForTheForeground() {
    while (!InForeground()) {
        raise(SIGTTOU);
        if (InForeground()) return;
        timespec pause{0, 100 * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

// After every continue: the terminal is the shell's again; take it back as at start,
// once it is ours. Stopped from outside (SIGSTOP, SIGTTIN, SIGTTOU), the program gave
// nothing back, but the shell has set the terminal its own way meanwhile: raw mode and
// the keyboard modes are set again all the same.
void TakeBack() {
    WaitForTheForeground();
    const bool stillOurs = Flags.Active;
    Flags.Active = 1;
    EnterRawMode();
    Send(stillOurs ? ModesAgainText(ModesNow()) : ModeChangeText(0, ModesNow()));
    Flags.Quiet = 0;
}

void GiveKey(KeyStroke stroke) {
    ++Tty.KeysGiven;
    if (Tty.KeysTo != nullptr) Tty.KeysTo(stroke);
}

// The emulated screen's row that the terminal's row terminalRow shows: the view onto
// the screen starts HostViewTop() rows down. The one place mouse rows are mapped.
int ScreenRowOf(int terminalRow) { return terminalRow + HostViewTop(); }

// A mouse event ends a key wait as a keystroke does. Nothing goes on while the screen
// is not shown (too small, or blind: sent while it was), since the click could not
// have been aimed at it, nor when the mouse is left to the terminal: a terminal that
// another program left in a mouse mode still reports, and those are no clicks at us.
void GiveMouse(MouseEvent ev, bool blind) {
    if (blind || Tty.TooSmall || !HasMode(ModesNow(), TermMode::Mouse)) return;
    const int row = ScreenRowOf(ev.Row);
    const bool onScreen = row >= 1 && row <= ScreenRows && ev.Col >= 1 && ev.Col <= ScreenCols;
    ev.Row = onScreen ? row : 0;
    ev.Col = onScreen ? ev.Col : 0;
    ++Tty.KeysGiven;
    if (Tty.MouseTo != nullptr) Tty.MouseTo(ev);
}

// A report of kitty flags is an answer only to our query: one from a terminal that does
// not speak the protocol (typed, or sent by something else) turns nothing on.
void TakeKittyAnswer() {
    if (Tty.ProbePending && Tty.Profile.KeyboardModes && Flags.Active)
        ChangeModes(WithKittyAnswer(ModesNow(), Tty.Exact));
}

// The secondary device attributes say which multiplexer zolcfg talks to, if any: the
// mouse goes off right inside GNU screen, and on where the environment could not tell
// (STY and TMUX both set) and it is tmux; unless HostUseMouse chose.
void TakeSecondaryAnswer(int firstField) {
    if (!Tty.ProbePending || Tty.Mouse != MouseChoice::Default || !Flags.Active) return;
    const bool mouse = MouseFor(Tty.Profile, MultiplexerOfAnswer(firstField));
    const ModeSet bit = ModeBit(TermMode::Mouse);
    ChangeModes(mouse ? ModesNow() | bit : ModesNow() & ~bit);
}

// blind: the event was typed while the screen could not be shown; a key is dropped
// then, so nothing typed unseen can run a command.
void HandleEvent(const InputEvent& ev, bool blind) {
    switch (ev.What) {
        case InputEvent::Key:
            if (blind) break;
            GiveKey(Tty.Exact
                        ? KeyStroke{ev.Stroke.Key, ShiftWithHeldKeys(ev.Stroke.Shift, Tty.Held)}
                        : ev.Stroke);
            break;
        case InputEvent::ModifierDown:
            Tty.Held = static_cast<std::uint8_t>(Tty.Held | ev.Value);
            break;
        case InputEvent::ModifierUp:
            Tty.Held = static_cast<std::uint8_t>(Tty.Held & ~ev.Value);
            break;
        case InputEvent::KittyFlags:
            TakeKittyAnswer();
            break;
        case InputEvent::SecondaryAttrs:
            TakeSecondaryAnswer(ev.Value);
            break;
        case InputEvent::DeviceAttrs:
            Tty.ProbePending = false;  // the probe's last answer
            TakeAnswer();
            break;
        case InputEvent::Mouse:
            GiveMouse(ev.Report, blind);
            break;
        case InputEvent::Nothing:
            break;
    }
}

// Decodes what the input buffer holds; an unfinished sequence stays for more bytes
// unless the Esc delay has passed (timedOut).
void DecodeBuffered(bool timedOut) {
    Flags.InputBusy = 1;
    // The console's bytes carry no modifiers; its shift state, read right after them,
    // does.
    std::uint8_t console = 0;
    Tty.Decoding.ConsoleShiftState =
        Tty.ConsoleAnswers && ReadConsoleShift(STDIN_FILENO, console) ? console : -1;
    const int at = DecodeBytes(
        Tty.InBuf, Tty.InLen, static_cast<int>(sizeof Tty.InBuf), timedOut, Tty.Decoding, Tty.Tail,
        [](const InputEvent& ev, int from) { HandleEvent(ev, from < Tty.BlindBytes); });
    std::memmove(Tty.InBuf, Tty.InBuf + at, static_cast<std::size_t>(Tty.InLen - at));
    Tty.InLen -= at;
    Tty.BlindBytes = Tty.BlindBytes > at ? Tty.BlindBytes - at : 0;
    Flags.InputBusy = 0;
}

// Reads and decodes what the terminal has sent; false when nothing came.
bool ReadInput() {
    sigset_t old;
    HoldStops(old);
    // Given back since poll() said there was input (a stop came): the input has been
    // flushed, so read() would wait; the loop takes the terminal back first.
    if (!Flags.Active && Flags.Owned) {
        ReleaseSignals(old);
        return false;
    }
    Flags.InputBusy = 1;
    const ssize_t n = read(STDIN_FILENO, Tty.InBuf + Tty.InLen,
                           sizeof Tty.InBuf - static_cast<std::size_t>(Tty.InLen));
    ReleaseSignals(old);
    if (n == 0 || (n < 0 && errno == EIO)) TerminalGone();
    if (n <= 0) {  // EINTR, EAGAIN: poll again
        Flags.InputBusy = 0;
        return false;
    }
    Tty.InLen += static_cast<int>(n);
    if (Tty.TooSmall) Tty.BlindBytes = Tty.InLen;
    const std::uint64_t now = HostNowMs();
    if (CutReportOver(Tty.LastByteMs, now)) Tty.Tail = MouseTail{};
    Tty.LastByteMs = now;
    DecodeBuffered(false);
    return true;
}

// Takes in, without waiting, what the terminal sent before the size changed: it was
// typed under the state before the change (shown or hidden) and is treated so. Bytes
// the terminal wrote before it changed the size are readable by now: poll() on a
// terminal first moves what the kernel still holds for it into the input queue.
void ReadPending() {
    for (int i = 0; i < MaxPendingReads; ++i) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN) || !ReadInput()) return;
    }
}

// Waits up to timeoutMs (-1: no limit) for input or a signal and handles what came.
// An unfinished sequence shortens the wait to what is left of the Esc delay.
void PollOnce(int timeoutMs) {
    int wait = timeoutMs;
    if (Tty.InLen > 0) {
        const int left = EscWaitLeft(Tty.LastByteMs, HostNowMs(), Tty.Profile.EscDelayMs);
        if (wait < 0 || wait > left) wait = left;
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {Tty.WakePipe[0], POLLIN, 0}};
    const int ready = poll(fds, 2, wait);
    if (ready < 0) return;  // a signal: the caller looks at the flags
    if (fds[1].revents & POLLIN) {
        char drain[64];
        while (read(Tty.WakePipe[0], drain, sizeof drain) > 0) {
        }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
        ReadInput();
    else if (fds[0].revents & POLLNVAL)
        TerminalGone();
    if (Tty.InLen > 0 && EscWaitLeft(Tty.LastByteMs, HostNowMs(), Tty.Profile.EscDelayMs) == 0)
        DecodeBuffered(true);
}

void ShowTooSmall(int rows, int cols) {
    const std::string need = "zolcfg needs a terminal of at least " + std::to_string(MinCols) +
                             "x" + std::to_string(MinRows) + "; this one is " +
                             std::to_string(cols) + "x" + std::to_string(rows) + ".";
    // The second line below the first, however many rows a narrow terminal wraps it to.
    const int next = 1 + (static_cast<int>(need.size()) + cols - 1) / (cols > 0 ? cols : 1);
    Send("\x1b[0m\x1b[2J\x1b[1;1H\x1b[?25l" + need + "\x1b[" + std::to_string(next) +
         ";1HKeys are ignored until then.");
    Tty.Shown = TerminalView{};
}

void ActOnSignals() {
    if (Flags.ResumePending) {
        Flags.ResumePending = 0;
        TakeBack();
        Tty.Shown = TerminalView{};
        Flags.ResizePending = 1;  // the size may have changed while we were stopped
    }
    if (Flags.ResizePending) {
        Flags.ResizePending = 0;
        int rows = 0, cols = 0;
        const bool known = TerminalSize(rows, cols);
        Tty.TermRows = known ? rows : ScreenRows;
        const bool tooSmall = known && (rows < MinRows || cols < MinCols);
        if (tooSmall != Tty.TooSmall) ReadPending();
        // Shown again: what is left of a sequence typed unseen goes, not waiting for
        // its end, so that the next key typed starts afresh.
        if (Tty.TooSmall && !tooSmall && Tty.InLen > 0) DecodeBuffered(true);
        Tty.TooSmall = tooSmall;
        if (Tty.TooSmall)
            ShowTooSmall(rows, cols);
        else
            Tty.Shown = TerminalView{};  // terminals rearrange on resize: draw it all
    }
}

// Shows the screen's changes where it can be shown; withProbe: the start-up probe goes
// with the first frame.
void SendFrame(bool withProbe) {
    if (!Flags.Active || Tty.TooSmall || Tty.Screen == nullptr) return;
    std::string out;
    BuildFrame(Tty.Shown, *Tty.Screen, Tty.Profile.Frame, out,
               ChooseView(*Tty.Screen, Tty.TermRows, Tty.Profile.Frame.Colours));
    // The probe goes after the first frame, so a terminal that is slow to answer (or
    // never does) cannot delay it; only leaving waits for the answer. Where the
    // keyboard modes are not used (the Linux console), it asks for the device
    // attributes alone, for the round trip.
    if (withProbe && Flags.ProbeAt < 0) {
        out += Tty.Profile.KeyboardModes ? KittyProbe : AskAttrs;
        Tty.ProbePending = true;
        Flags.RepliesDue = Flags.RepliesDue + 1;
        Flags.ProbeAt = SinceStart();
        Flags.AskedAt = Flags.ProbeAt;
    }
    Send(out);
}

void Present() {
    if (Tty.Started) SendFrame(true);
}

// Shows the screen and waits until a key is queued (untilKey) or ms have passed; in
// either case also while the terminal is too small for the screen.
void Wait(bool untilKey, int ms) {
    const unsigned long keysBefore = Tty.KeysGiven;
    const std::uint64_t end = HostNowMs() + static_cast<std::uint64_t>(ms < 0 ? 0 : ms);
    for (;;) {
        ActOnSignals();
        Present();
        const std::uint64_t now = HostNowMs();
        if (!Tty.TooSmall && (untilKey ? Tty.KeysGiven != keysBefore : now >= end)) return;
        PollOnce(untilKey || Tty.TooSmall ? -1 : static_cast<int>(end - now));
    }
}

// --- The steps of HostStart ------------------------------------------------------

// Whether this terminal can be used at all: a terminal on both ends whose settings can
// be read (kept in Tty.Saved), whose TERM can show the screen and that is large enough
// if it says its size; and the wake pipe made. False, with the reason, when not.
bool CheckTerminal(const TerminalEnv& env, const TerminalProfile& profile, std::string& whyNot) {
    if (!isatty(STDIN_FILENO)) {
        whyNot = "standard input is not a terminal";
        return false;
    }
    if (!isatty(STDOUT_FILENO)) {
        whyNot = "standard output is not a terminal";
        return false;
    }
    // Started in the background: the settings to keep are the ones the terminal has
    // when it is ours, not the shell's of the moment.
    WaitForTheForeground();
    if (tcgetattr(STDIN_FILENO, &Tty.Saved) != 0) {
        whyNot = std::string("cannot read the terminal settings: ") + std::strerror(errno);
        return false;
    }
    if (!profile.CanShowScreen) {
        const char* term = env.Term;
        whyNot = term == nullptr || *term == '\0'
                     ? "TERM is not set; zolcfg needs a terminal with cursor addressing"
                     : std::string("TERM=") + term +
                           " has no cursor addressing; zolcfg needs a terminal with it";
        return false;
    }
    int rows = 0, cols = 0;
    if (TerminalSize(rows, cols) && (rows < MinRows || cols < MinCols)) {
        whyNot = "the terminal is " + std::to_string(cols) + "x" + std::to_string(rows) +
                 "; zolcfg needs at least " + std::to_string(MinCols) + "x" +
                 std::to_string(MinRows);
        return false;
    }
    if (Tty.WakePipe[0] < 0 && !MakeWakePipe()) {
        whyNot = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// What the terminal is: how its input is decoded (its dialect, the Linux console's
// keymap and shift state where it answers, the erase character the terminal was set
// to), and the modes it is held in from the start.
void ReadProfile(const TerminalProfile& profile) {
    Tty.Profile = profile;
    Tty.Decoding = DecodeOptions{};
    Tty.Decoding.Dialect = profile.Dialect;
    Tty.Decoding.Utf8 = profile.Utf8;
    Tty.Decoding.LineFeedIsEnter = true;
    std::uint8_t shiftState = 0;
    Tty.ConsoleAnswers = profile.LinuxConsole && ReadConsoleShift(STDIN_FILENO, shiftState);
    if (Tty.ConsoleAnswers) {
        // Which key sends which string depends on the keymap loaded (the kernel's own
        // numbers Shift+F1 as F11, the kbd keymaps as F13): the console says.
        Tty.Decoding.ConsoleKeys = Tty.ConsoleKeys;
        Tty.Decoding.ConsoleKeyCount = ReadConsoleKeymap(
            STDIN_FILENO, Tty.ConsoleKeys, static_cast<int>(std::size(Tty.ConsoleKeys)));
    }
    const cc_t erase = Tty.Saved.c_cc[VERASE];
    if (erase == 0x08 || erase == 0x7F) Tty.Decoding.EraseChar = erase;

    const bool mouse =
        Tty.Mouse == MouseChoice::Default ? profile.Mouse : Tty.Mouse == MouseChoice::On;
    Flags.Modes = StartModes(profile.KeyboardModes, mouse);
    Flags.Quiet = 0;
}

// A run begins afresh: its clock, the answers awaited, the input and what is shown.
void ResetState() {
    Tty.StartMs = HostNowMs();
    Flags.RepliesDue = 0;
    Flags.ProbeAt = -1;
    Flags.RoundTripMs = -1;
    Flags.AskedAt = 0;
    Flags.EndingSignal = 0;
    Flags.ResizePending = 0;
    Flags.ResumePending = 0;
    Tty.ProbePending = false;
    Tty.Exact = false;
    Tty.Held = 0;
    Tty.InLen = 0;
    Tty.BlindBytes = 0;
    Tty.Tail = MouseTail{};
    Tty.Shown = TerminalView{};
    Tty.TooSmall = false;
    int rows = 0, cols = 0;
    Tty.TermRows = TerminalSize(rows, cols) ? rows : ScreenRows;
}

// Every way out is covered before the terminal is changed in any way.
void CoverWaysOut() {
    if (!Tty.ExitHookSet) {
        std::atexit([] { HostStop(); });
        Tty.ExitHookSet = true;
    }
    InstallHandlers();
    // A file operation that the kernel will not interrupt must not hold them back.
    StartSignalStandby();
}

void TakeTerminal() {
    Flags.Owned = 1;
    Flags.Active = 1;
    EnterRawMode();
    Tty.Started = true;
    Send(ModeChangeText(0, ModesNow()));
}

}  // namespace

void HostConnect(const VideoMemory* screen, KeySink keys, MouseSink mouse) {
    Tty.Screen = screen;
    Tty.KeysTo = keys;
    Tty.MouseTo = mouse;
}

void HostUseMouse(MouseChoice choice) { Tty.Mouse = choice; }

bool HostStart(std::string& whyNot) {
    if (Tty.Started) return true;
    const TerminalEnv env = TerminalEnvNow();
    const TerminalProfile profile = MakeTerminalProfile(env);
    if (!CheckTerminal(env, profile, whyNot)) return false;
    ReadProfile(profile);
    ResetState();
    CoverWaysOut();
    TakeTerminal();
    return true;
}

void HostStop() {
    if (!Tty.Started) return;
    Tty.Started = false;
    // A stop or an end signal now is delivered after the handlers are gone: the default
    // action, on a terminal already given back.
    sigset_t old;
    HoldAll(old);
    // The screen as the program left it (cleared by Exit to DOS, the cursor at the top
    // left) before the alternate screen is left: a terminal without one (GNU screen's
    // default) shows it, and the shell's prompt starts where the cursor is. No probe:
    // its answer is no longer needed.
    SendFrame(false);
    if (Flags.Active) DrainReplies(true);
    GiveBack();
    Flags.Owned = 0;
    RemoveHandlers();
    ReleaseSignals(old);
}

void HostPresent() {
    ActOnSignals();
    Present();
}

void HostWaitKey() { Wait(true, 0); }

void HostExactKeys(bool on) {
    if (on == Tty.Exact) return;
    Tty.Exact = on;
    Tty.Held = 0;
    Tty.Decoding.LineFeedIsEnter = !on;
    if (Tty.Started) ChangeModes(WithExactKeys(ModesNow(), on, Tty.Profile.KeyboardModes));
}

void HostSleep(int ms) {
    if (!Tty.Started) {
        timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
        return;
    }
    Wait(false, ms);
}

void HostBell() {
    // After the frame, so the bell sounds with what the screen shows at that moment.
    HostPresent();
    if (Tty.Started)
        Send("\a");
    else
        WriteAll("\a", 1);
}

int HostViewTop() { return Tty.Shown.Known ? Tty.Shown.View.Top : 0; }

std::uint64_t HostNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}
