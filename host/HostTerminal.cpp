// The terminal back-end: host/Host.h for a POSIX terminal.
//
// HostStart takes the terminal (raw mode, alternate screen, keyboard modes) as the
// terminal profile (host/TerminalProfile.h), made there once from TERM and the
// environment, says; frames go out through BuildFrame (host/HostOutput.h) in one write
// each; bytes come in through DecodeInput (host/HostInput.h), in one loop (DecodeBytes),
// and go to the key sink (the kit's type-ahead queue). All of the back-end's state is
// one record, Tty; what the signal handlers set stands apart in Flags.
// Every way out gives the terminal back as it was found: HostStop, exit(), every signal
// that ends the program, std::terminate, a stop (taken back again on every SIGCONT)
// and a hang-up.
//
// Signal handlers do only async-signal-safe work: write a restore string built in
// advance, put the saved termios back, set a flag and wake the wait loop through a
// pipe. The wait loop acts on the flags (redraw, take the terminal back). An end
// signal also waits, as leaving does, for the answers to queries still due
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
#include "host/TerminalProfile.h"

void OnlyOneHostBackEndPerProgram() {}

namespace {

// No screen shows something in all of its 25 rows, and each fits in 22: the view
// onto the screen follows what shows (ChooseView), so 22 rows are enough.
constexpr int MinRows = 22;
constexpr int MinCols = ScreenCols;
// How long leaving waits for the terminal's answer to its last query, so that a
// terminal slow to answer (a remote one) does not answer into the shell: RoundTrips
// times the round trip measured at start (from the probe to its answer), within
// ReplyWaitMs and ReplyWaitCapMs. A terminal that has not answered the probe yet counts
// as slow: the wait is up to the cap after the probe. One that lets the cap pass
// without an answer never answers, and is not waited for again.
constexpr int ReplyWaitMs = 500;
constexpr int ReplyWaitCapMs = 5000;
constexpr int RoundTrips = 3;
// How long after the last byte the rest of a mouse report that the Esc wait cut is
// still looked for (MouseTail); a second is far more than a link delays a report's
// rest, and after it the first bytes typed are keys again whatever they are.
constexpr int CutReportWaitMs = 1000;

// Alternate screen (with the cursor saved), bracketed paste off.
constexpr char AltScreenOn[] = "\x1b[?1049h";
constexpr char PasteOff[] = "\x1b[?2004l";
// xterm's modifyOtherKeys 1: Ctrl and Alt combinations as CSI 27 sequences; level 2
// also those that have a control character of their own (Ctrl+Shift+A is no ^A).
constexpr char OtherKeysOn[] = "\x1b[>4;1m";
constexpr char OtherKeysAll[] = "\x1b[>4;2m";
constexpr char OtherKeysOff[] = "\x1b[>4m";
// xterm's metaSendsEscape, saved and set (XTSAVE, DECSET 1036) and put back as it
// was (XTRESTORE): Alt with a key as ESC and the key, not the key's byte plus 80h,
// which arrives as a character that can also be typed for itself (Alt+z as U+00FA).
constexpr char MetaEscapeOn[] = "\x1b[?1036s\x1b[?1036h";
constexpr char MetaEscapeBack[] = "\x1b[?1036r";
// Kitty keyboard query, then primary device attributes: every terminal answers the
// second, so its answer ends the probe whether or not the first was understood.
constexpr char KittyProbe[] = "\x1b[?u\x1b[c";
constexpr char KittyPush[] = "\x1b[>1u";
// Over it, for an exact key: disambiguate (1), event types (2) and every key as an
// escape code, modifier keys too (8). Flag 8 alone is no superset of 1 in every kitty.
constexpr char KittyExactPush[] = "\x1b[>11u";
constexpr char KittyPop[] = "\x1b[<u";
constexpr char AskAttrs[] = "\x1b[c";
// Reads of what the terminal sent before a change of size: enough for any typing,
// bounded against a flood.
constexpr int MaxPendingReads = 64;
// Mouse reports of button presses and releases (no motion), in the SGR form.
constexpr char MouseOn[] = "\x1b[?1000h\x1b[?1006h";
constexpr char MouseOff[] = "\x1b[?1006l\x1b[?1000l";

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

// Built before the terminal is touched, so a handler only has to write it. The first
// byte, CAN, ends any escape sequence a signal may have cut in half.
struct RestoreText {
    char Text[160];
    int Length;
};

// What a signal handler sets, or reads while the program may change it, kept apart:
// each one a volatile sig_atomic_t. Times are milliseconds since Tty.StartMs, so that a
// handler reads each whole.
struct SignalFlags {
    volatile sig_atomic_t Active = 0;  // the terminal is in our modes now
    volatile sig_atomic_t Owned = 0;   // between HostStart and HostStop
    // How many sets of kitty flags we pushed (ours, and the exact key's over them): each
    // is popped on the way out.
    volatile sig_atomic_t KittyPushed = 0;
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

// Everything else the back-end keeps. What a handler reads of it (the restore texts,
// the saved termios, the wake pipe, the decoding options) is set before the handlers
// are installed; the input buffer only while Flags.InputBusy is clear.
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
    bool MouseModes = false;  // this run asks for mouse reports
    termios Saved{};          // the terminal as we found it
    // The modes we set, undone in reverse order, by how many kitty flag sets to pop first.
    RestoreText Restore[3]{};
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

void AddText(RestoreText& r, const char* s) {
    const int n = static_cast<int>(std::strlen(s));
    if (r.Length + n > static_cast<int>(sizeof r.Text)) return;
    std::memcpy(r.Text + r.Length, s, static_cast<std::size_t>(n));
    r.Length += n;
}

void BuildRestoreTexts() {
    for (int pops = 0; pops < static_cast<int>(std::size(Tty.Restore)); ++pops) {
        RestoreText* r = &Tty.Restore[pops];
        r->Length = 0;
        AddText(*r, "\x18");
        AddText(*r, LineDrawingOff(Tty.Profile.Frame));
        for (int i = 0; i < pops; ++i) AddText(*r, KittyPop);
        if (Tty.MouseModes) AddText(*r, MouseOff);
        if (Tty.Profile.KeyboardModes) AddText(*r, OtherKeysOff);
        if (Tty.Profile.KeyboardModes) AddText(*r, MetaEscapeBack);
        AddText(*r, PasteOff);
        AddText(*r, Tty.Profile.Frame.LinuxCursor ? "\x1b[?0c" : "\x1b[0 q");
        AddText(*r, "\x1b[?25h\x1b[0m\x1b[?1049l");
    }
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

// Async-signal-safe. Puts back what HostStart changed; does nothing when the terminal
// is not in our modes (already given back, or stopped).
void GiveBack() {
    if (!Flags.Active) return;
    Flags.Active = 0;
    const int pushed = Flags.KittyPushed;
    const RestoreText& r = Tty.Restore[std::clamp(pushed, 0, 2)];
    WriteAll(r.Text, static_cast<std::size_t>(r.Length));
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

// An answer to a device-attributes query has come: the first one answers the probe and
// gives the round trip.
void TakeAnswer() {
    if (Flags.RepliesDue > 0) Flags.RepliesDue = Flags.RepliesDue - 1;
    if (Flags.RoundTripMs < 0 && Flags.ProbeAt >= 0)
        Flags.RoundTripMs = SinceStart() - Flags.ProbeAt;
}

// The probe has gone unanswered for the whole cap: this terminal does not answer.
bool NeverAnswers(int now) {
    return Flags.RoundTripMs < 0 && Flags.ProbeAt >= 0 && now - Flags.ProbeAt >= ReplyWaitCapMs;
}

// Until when leaving waits for the answers still due.
int RepliesDeadline() {
    const int trip = Flags.RoundTripMs;
    if (trip < 0) return (Flags.ProbeAt >= 0 ? Flags.ProbeAt : Flags.AskedAt) + ReplyWaitCapMs;
    const int wait = RoundTrips * std::min(trip, ReplyWaitCapMs);
    return Flags.AskedAt + std::clamp(wait, ReplyWaitMs, ReplyWaitCapMs);
}

// The one decode loop: decodes bytes[0..len) of a buffer the size of the input buffer
// event by event and hands each to act with the offset it began at; returns how many
// bytes it used. An unfinished sequence at the end stays for more bytes, unless
// timedOut (the Esc delay has passed) or it fills the buffer by itself and so cannot
// wait for more; one cut by the end of a full read moves to the front and waits for
// its rest. Async-signal-safe when act is, as the decoder is pure.
template <typename Act>
int DecodeBytes(const std::uint8_t* bytes, int len, bool timedOut, MouseTail& tail, Act act) {
    constexpr int full = static_cast<int>(sizeof Tty.InBuf);
    int at = 0;
    while (at < len) {
        InputEvent ev;
        int n = DecodeInput(bytes + at, len - at, false, Tty.Decoding, tail, ev);
        if (n == 0 && (timedOut || (at == 0 && len == full)))
            n = DecodeInput(bytes + at, len - at, true, Tty.Decoding, tail, ev);
        if (n == 0) break;
        if (n < 0 || n > len - at) n = len - at;
        act(ev, at);
        at += n;
    }
    return at;
}

// On the way out, before the terminal is given back: turns off what would still report
// (the mouse, our kitty flags) and asks once more, then reads and drops what comes
// (clicks, keys typed meanwhile) until every answer asked for has come or the wait for
// this terminal is over. A terminal that is gone ends the wait at once, as its reads
// and writes fail. withBuffered: what the input buffer holds unread (the start of an
// answer) is taken in, which a signal handler may do only when it is not being changed.
// Async-signal-safe: write, poll, read, the clock and the decoder, which is pure.
void DrainReplies(bool withBuffered) {
    if (NeverAnswers(SinceStart())) {
        Flags.RepliesDue = 0;
    } else if (Tty.MouseModes || Flags.KittyPushed) {
        // CAN first: a signal may have cut a sequence of ours in half.
        char ask[sizeof "\x18" + sizeof MouseOff + 2 * sizeof KittyPop + sizeof AskAttrs] = "\x18";
        if (Tty.MouseModes) std::strcat(ask, MouseOff);
        const int pushed = Flags.KittyPushed;
        for (int i = 0; i < std::min(pushed, 2); ++i) std::strcat(ask, KittyPop);
        std::strcat(ask, AskAttrs);
        Flags.KittyPushed = 0;  // first, so that nothing pops twice
        if (!WriteAll(ask, std::strlen(ask))) return;
        Flags.RepliesDue = Flags.RepliesDue + 1;
        Flags.AskedAt = SinceStart();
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
        const int left = RepliesDeadline() - SinceStart();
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
        const int at = DecodeBytes(buf, len, false, tail, [](const InputEvent& ev, int) {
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
    GiveBack();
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

void ReleaseStops(const sigset_t& old) { sigprocmask(SIG_SETMASK, &old, nullptr); }

// Every signal held, for leaving: an end signal that comes meanwhile is delivered once
// the terminal has been given back and the handlers are gone, and ends the program as
// it would have.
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
    ReleaseStops(old);
    if (!ok) TerminalGone();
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

// modifyOtherKeys at the level of the moment: all keys while an exact key is waited for
// without kitty's flags.
const char* OtherKeysNow() {
    return Tty.Exact && Flags.KittyPushed < 2 ? OtherKeysAll : OtherKeysOn;
}

// The kitty flags pushed as Flags.KittyPushed counts them.
std::string KittyPushes() {
    std::string s;
    if (Flags.KittyPushed >= 1) s += KittyPush;
    if (Flags.KittyPushed >= 2) s += KittyExactPush;
    return s;
}

std::string ModesText() {
    std::string s = std::string(AltScreenOn) + PasteOff;
    if (Tty.Profile.KeyboardModes) s += OtherKeysNow();
    if (Tty.Profile.KeyboardModes) s += MetaEscapeOn;
    s += KittyPushes();
    if (Tty.MouseModes) s += MouseOn;
    return s;
}

// After every continue: the terminal is the shell's again; take it back as at start.
// Stopped from outside (SIGSTOP, SIGTTIN, SIGTTOU), the program gave nothing back, but
// the shell has set the terminal its own way meanwhile: raw mode and the keyboard
// modes are set again all the same. Not the alternate screen, which is still on:
// switching again would save the cursor over the one saved for the shell's screen.
// Our kitty flags are popped before they are pushed again, so the stack keeps its depth.
void TakeBack() {
    const bool stillOurs = Flags.Active;
    Flags.Active = 1;
    EnterRawMode();
    if (!stillOurs) {
        Send(ModesText());
        return;
    }
    std::string modes = PasteOff;
    if (Tty.Profile.KeyboardModes) modes += OtherKeysNow();
    for (int i = 0; i < Flags.KittyPushed; ++i) modes += KittyPop;
    Send(modes + KittyPushes());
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
    if (blind || Tty.TooSmall || !Tty.MouseModes) return;
    const int row = ScreenRowOf(ev.Row);
    const bool onScreen = row >= 1 && row <= ScreenRows && ev.Col >= 1 && ev.Col <= ScreenCols;
    ev.Row = onScreen ? row : 0;
    ev.Col = onScreen ? ev.Col : 0;
    ++Tty.KeysGiven;
    if (Tty.MouseTo != nullptr) Tty.MouseTo(ev);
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
            if (!Flags.KittyPushed && Flags.Active) {
                // First, so a signal from here on pops. An exact key waited for already
                // gets its flags over ours at once.
                Flags.KittyPushed = Tty.Exact ? 2 : 1;
                Send(KittyPushes());
            }
            break;
        case InputEvent::DeviceAttrs:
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
    const int at =
        DecodeBytes(Tty.InBuf, Tty.InLen, timedOut, Tty.Tail,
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
        ReleaseStops(old);
        return false;
    }
    Flags.InputBusy = 1;
    const ssize_t n = read(STDIN_FILENO, Tty.InBuf + Tty.InLen,
                           sizeof Tty.InBuf - static_cast<std::size_t>(Tty.InLen));
    ReleaseStops(old);
    if (n == 0 || (n < 0 && errno == EIO)) TerminalGone();
    if (n <= 0) {  // EINTR, EAGAIN: poll again
        Flags.InputBusy = 0;
        return false;
    }
    Tty.InLen += static_cast<int>(n);
    if (Tty.TooSmall) Tty.BlindBytes = Tty.InLen;
    const std::uint64_t now = HostNowMs();
    if (now - Tty.LastByteMs > CutReportWaitMs) Tty.Tail = MouseTail{};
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
        const std::uint64_t since = HostNowMs() - Tty.LastByteMs;
        const int left = since >= static_cast<std::uint64_t>(Tty.Profile.EscDelayMs)
                             ? 0
                             : Tty.Profile.EscDelayMs - static_cast<int>(since);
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
    if (Tty.InLen > 0 &&
        HostNowMs() - Tty.LastByteMs >= static_cast<std::uint64_t>(Tty.Profile.EscDelayMs))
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

void Present() {
    if (!Tty.Started || !Flags.Active || Tty.TooSmall || Tty.Screen == nullptr) return;
    std::string out;
    BuildFrame(Tty.Shown, *Tty.Screen, Tty.Profile.Frame, out,
               ChooseView(*Tty.Screen, Tty.TermRows, Tty.Profile.Frame.Colours));
    // The probe goes after the first frame, so a terminal that is slow to answer (or
    // never does) cannot delay it; only leaving waits for the answer. Where the
    // keyboard modes are not used (the Linux console), it asks for the device
    // attributes alone, for the round trip.
    if (Flags.ProbeAt < 0) {
        out += Tty.Profile.KeyboardModes ? KittyProbe : AskAttrs;
        Flags.RepliesDue = Flags.RepliesDue + 1;
        Flags.ProbeAt = SinceStart();
        Flags.AskedAt = Flags.ProbeAt;
    }
    Send(out);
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

}  // namespace

void HostConnect(const VideoMemory* screen, KeySink keys, MouseSink mouse) {
    Tty.Screen = screen;
    Tty.KeysTo = keys;
    Tty.MouseTo = mouse;
}

void HostUseMouse(MouseChoice choice) { Tty.Mouse = choice; }

bool HostStart(std::string& whyNot) {
    if (Tty.Started) return true;
    if (!isatty(STDIN_FILENO)) {
        whyNot = "standard input is not a terminal";
        return false;
    }
    if (!isatty(STDOUT_FILENO)) {
        whyNot = "standard output is not a terminal";
        return false;
    }
    if (tcgetattr(STDIN_FILENO, &Tty.Saved) != 0) {
        whyNot = std::string("cannot read the terminal settings: ") + std::strerror(errno);
        return false;
    }
    const TerminalEnv env = TerminalEnvNow();
    const TerminalProfile profile = MakeTerminalProfile(env);
    if (!profile.CanShowScreen) {
        const char* term = env.Term;
        whyNot = term == nullptr || *term == '\0'
                     ? "TERM is not set; zolcfg needs a terminal with cursor addressing"
                     : std::string("TERM=") + term +
                           " has no cursor addressing; zolcfg needs a terminal with it";
        return false;
    }
    int rows = 0, cols = 0;
    const bool sizeKnown = TerminalSize(rows, cols);
    if (sizeKnown && (rows < MinRows || cols < MinCols)) {
        whyNot = "the terminal is " + std::to_string(cols) + "x" + std::to_string(rows) +
                 "; zolcfg needs at least " + std::to_string(MinCols) + "x" +
                 std::to_string(MinRows);
        return false;
    }
    if (Tty.WakePipe[0] < 0 && !MakeWakePipe()) {
        whyNot = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }

    Tty.Profile = profile;
    Tty.Decoding = DecodeOptions{};
    Tty.Decoding.Dialect = profile.Dialect;
    Tty.Decoding.Utf8 = profile.Utf8;
    Tty.Decoding.LineFeedIsEnter = true;
    Tty.Exact = false;
    Tty.Held = 0;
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
    Tty.MouseModes =
        Tty.Mouse == MouseChoice::Default ? profile.Mouse : Tty.Mouse == MouseChoice::On;
    BuildRestoreTexts();

    Tty.StartMs = HostNowMs();
    Flags.RepliesDue = 0;
    Flags.ProbeAt = -1;
    Flags.RoundTripMs = -1;
    Flags.AskedAt = 0;
    Flags.KittyPushed = 0;
    Flags.EndingSignal = 0;
    Tty.InLen = 0;
    Tty.Tail = MouseTail{};

    // Every way out is covered before the terminal is changed in any way.
    if (!Tty.ExitHookSet) {
        std::atexit([] { HostStop(); });
        Tty.ExitHookSet = true;
    }
    InstallHandlers();
    // A file operation that the kernel will not interrupt must not hold them back.
    StartSignalStandby();
    Flags.Owned = 1;
    Flags.Active = 1;
    EnterRawMode();
    Tty.Shown = TerminalView{};
    Tty.TooSmall = false;
    Tty.TermRows = sizeKnown ? rows : ScreenRows;
    Tty.BlindBytes = 0;
    Flags.ResizePending = 0;
    Flags.ResumePending = 0;
    Tty.Started = true;
    Send(ModesText());
    return true;
}

void HostStop() {
    if (!Tty.Started) return;
    Tty.Started = false;
    // A stop or an end signal now is delivered after the handlers are gone: the default
    // action, on a terminal already given back.
    sigset_t old;
    HoldAll(old);
    if (Flags.Active) DrainReplies(true);
    GiveBack();
    Flags.Owned = 0;
    RemoveHandlers();
    ReleaseStops(old);
}

void HostPresent() {
    ActOnSignals();
    Present();
}

void HostWaitKey() { Wait(true, 0); }

void HostExactKeys(bool on) {
    if (on == Tty.Exact) return;
    // Every signal held: the count of flag sets pushed and the terminal's stack change
    // together, so a signal's way out pops exactly what is pushed.
    sigset_t old;
    HoldAll(old);
    Tty.Exact = on;
    Tty.Held = 0;
    Tty.Decoding.LineFeedIsEnter = !on;
    if (Tty.Started && Flags.Active) {
        std::string modes;
        if (on && Flags.KittyPushed == 1) {
            Flags.KittyPushed = 2;
            modes = KittyExactPush;
        } else if (on && Tty.Profile.KeyboardModes) {
            modes = OtherKeysAll;
        } else if (!on) {
            if (Flags.KittyPushed == 2) {
                Flags.KittyPushed = 1;
                modes = KittyPop;
            }
            // Level 1 again also where kitty's answer came during the wait.
            if (Tty.Profile.KeyboardModes) modes += OtherKeysOn;
        }
        Send(modes);
    }
    ReleaseStops(old);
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
