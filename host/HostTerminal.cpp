// The terminal back-end: host/Host.h for a POSIX terminal.
//
// HostStart takes the terminal (raw mode, alternate screen, keyboard modes); frames go
// out through BuildFrame (host/HostOutput.h) in one write each; bytes come in through
// DecodeInput (host/HostInput.h) and go to the key sink (the kit's type-ahead queue).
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
// Mouse reports (button events only, unless HostUseMouse or ZOLCFG_NO_MOUSE say no)
// go to the mouse sink (the kit's mouse queue), their rows mapped by ScreenRowOf.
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

#include "host/ConsoleKeymap.h"
#include "host/Host.h"
#include "host/HostInput.h"
#include "host/HostOutput.h"

namespace {

// No screen shows something in all of its 25 rows, and each fits in 22: the view
// onto the screen follows what shows (ChooseView), so 22 rows are enough.
constexpr int MinRows = 22;
constexpr int MinCols = ScreenCols;
constexpr int DefaultEscDelayMs = 50;
constexpr int MaxEscDelayMs = 2000;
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
// xterm's modifyOtherKeys 1: Ctrl and Alt combinations as CSI 27 sequences.
constexpr char OtherKeysOn[] = "\x1b[>4;1m";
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
RestoreText RestorePlain;    // the modes we set, undone in reverse order
RestoreText RestoreWithPop;  // the same, after popping the kitty keyboard flags

termios Saved;                            // the terminal as we found it
volatile sig_atomic_t Active = 0;         // the terminal is in our modes now
volatile sig_atomic_t Owned = 0;          // between HostStart and HostStop
volatile sig_atomic_t KittyPushed = 0;    // kitty flags pushed: pop on the way out
volatile sig_atomic_t ResizePending = 0;  // SIGWINCH came
volatile sig_atomic_t ResumePending = 0;  // SIGCONT came
int WakePipe[2] = {-1, -1};

// What each signal did before HostStart, put back by HostStop; only those we changed.
struct sigaction OldActions[NSIG];
bool Changed[NSIG];
bool HangUpIgnored = false;  // SIGHUP was ignored when we started (nohup)
std::terminate_handler OldTerminate = nullptr;

bool Started = false;
const VideoMemory* Screen = nullptr;  // what HostConnect gave: the screen to show
KeySink Sink = nullptr;               // and where keystrokes go
MouseSink MouseTo = nullptr;          // and mouse events
bool MouseAllowed = true;             // HostUseMouse
bool MouseModes = false;              // this run asks for mouse reports
unsigned long KeysGiven = 0;          // keystrokes and mouse events handed on so far
bool LinuxConsole = false;            // a Linux VT whose shift state TIOCLINUX reports
// The console's function key strings, when it could be asked.
ConsoleKeyString ConsoleKeys[192];
bool KeyboardModes =
    true;               // modifyOtherKeys, metaSendsEscape, the kitty probe (not on the console)
bool TooSmall = false;  // the screen cannot be shown: keys typed now are dropped
int TermRows = ScreenRows;
FrameOptions Options;
DecodeOptions Decoding;
TerminalView Shown;
int EscDelayMs = DefaultEscDelayMs;

std::uint8_t InBuf[512];
int InLen = 0;
int BlindBytes = 0;  // bytes at the front of InBuf that came while the screen was hidden
std::uint64_t LastByteMs = 0;
MouseTail Tail;                       // what the bytes so far left of a cut mouse report
volatile sig_atomic_t InputBusy = 0;  // InBuf is being changed: a handler leaves it alone

// The terminal's answers, which the end-signal handler waits for too. Times are
// milliseconds since StartMs, so that a handler reads each whole.
std::uint64_t StartMs = 0;
volatile sig_atomic_t RepliesDue = 0;    // device-attribute answers still to come
volatile sig_atomic_t ProbeAt = -1;      // when the start-up probe went; -1: not yet
volatile sig_atomic_t RoundTripMs = -1;  // from the probe to its answer; -1: no answer yet
volatile sig_atomic_t AskedAt = 0;       // when the last query went
volatile sig_atomic_t EndingSignal = 0;  // the end signal being handled, once one is

void AddText(RestoreText& r, const char* s) {
    const int n = static_cast<int>(std::strlen(s));
    if (r.Length + n > static_cast<int>(sizeof r.Text)) return;
    std::memcpy(r.Text + r.Length, s, static_cast<std::size_t>(n));
    r.Length += n;
}

void BuildRestoreTexts() {
    for (RestoreText* r : {&RestorePlain, &RestoreWithPop}) {
        r->Length = 0;
        AddText(*r, "\x18");
        AddText(*r, LineDrawingOff(Options));
        if (r == &RestoreWithPop) AddText(*r, KittyPop);
        if (MouseModes) AddText(*r, MouseOff);
        if (KeyboardModes) AddText(*r, OtherKeysOff);
        if (KeyboardModes) AddText(*r, MetaEscapeBack);
        AddText(*r, PasteOff);
        AddText(*r, Options.LinuxCursor ? "\x1b[?0c" : "\x1b[0 q");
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
    if (!Active) return;
    Active = 0;
    const RestoreText& r = KittyPushed ? RestoreWithPop : RestorePlain;
    WriteAll(r.Text, static_cast<std::size_t>(r.Length));
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &Saved);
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
    WakePipe[0] = fds[0];
    WakePipe[1] = fds[1];
    return true;
}

void Wake() {
    const char b = 1;
    if (WakePipe[1] >= 0) (void)!write(WakePipe[1], &b, 1);
}

// Async-signal-safe, as the ones below.
int SinceStart() { return static_cast<int>(HostNowMs() - StartMs); }

// An answer to a device-attributes query has come: the first one answers the probe and
// gives the round trip.
void TakeAnswer() {
    if (RepliesDue > 0) RepliesDue = RepliesDue - 1;
    if (RoundTripMs < 0 && ProbeAt >= 0) RoundTripMs = SinceStart() - ProbeAt;
}

// The probe has gone unanswered for the whole cap: this terminal does not answer.
bool NeverAnswers(int now) {
    return RoundTripMs < 0 && ProbeAt >= 0 && now - ProbeAt >= ReplyWaitCapMs;
}

// Until when leaving waits for the answers still due.
int RepliesDeadline() {
    const int trip = RoundTripMs;
    if (trip < 0) return (ProbeAt >= 0 ? ProbeAt : AskedAt) + ReplyWaitCapMs;
    const int wait = RoundTrips * std::min(trip, ReplyWaitCapMs);
    return AskedAt + std::clamp(wait, ReplyWaitMs, ReplyWaitCapMs);
}

// On the way out, before the terminal is given back: turns off what would still report
// (the mouse, our kitty flags) and asks once more, then reads and drops what comes
// (clicks, keys typed meanwhile) until every answer asked for has come or the wait for
// this terminal is over. A terminal that is gone ends the wait at once, as its reads
// and writes fail. withBuffered: what InBuf holds unread (the start of an answer) is
// taken in, which a signal handler may do only when InBuf is not being changed.
// Async-signal-safe: write, poll, read, the clock and the decoder, which is pure.
void DrainReplies(bool withBuffered) {
    if (NeverAnswers(SinceStart())) {
        RepliesDue = 0;
    } else if (MouseModes || KittyPushed) {
        // CAN first: a signal may have cut a sequence of ours in half.
        char ask[sizeof "\x18" + sizeof MouseOff + sizeof KittyPop + sizeof AskAttrs] = "\x18";
        if (MouseModes) std::strcat(ask, MouseOff);
        if (KittyPushed) std::strcat(ask, KittyPop);
        std::strcat(ask, AskAttrs);
        KittyPushed = 0;  // first, so that nothing pops twice
        if (!WriteAll(ask, std::strlen(ask))) return;
        RepliesDue = RepliesDue + 1;
        AskedAt = SinceStart();
    }
    std::uint8_t buf[sizeof InBuf];
    int len = 0;
    MouseTail tail;
    if (withBuffered) {
        std::memcpy(buf, InBuf, static_cast<std::size_t>(InLen));
        len = InLen;
        tail = Tail;
    }
    while (RepliesDue > 0) {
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
        int at = 0;
        while (at < len) {
            InputEvent ev;
            int used = DecodeInput(buf + at, len - at, false, Decoding, tail, ev);
            // As in DecodeBuffered: only a sequence that fills the buffer alone is dropped.
            if (used == 0 && (at > 0 || len < static_cast<int>(sizeof buf))) break;
            if (used <= 0) used = len - at;
            if (ev.What == InputEvent::DeviceAttrs) TakeAnswer();
            at += used;
        }
        std::memmove(buf, buf + at, static_cast<std::size_t>(len - at));
        len -= at;
    }
}

// Every signal is held while an end signal is handled (its sa_mask), so handlers do
// not nest; one that comes after ends the program as the first one does.
void OnEndSignal(int sig) {
    if (EndingSignal != 0)
        sig = EndingSignal;
    else
        EndingSignal = sig;
    if (Active) DrainReplies(!InputBusy);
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
    if (Owned) {
        ResumePending = 1;
        Wake();
    }
    errno = savedErrno;
}

void OnContinue(int) {
    const int savedErrno = errno;
    if (Owned) {
        ResumePending = 1;
        Wake();
    }
    errno = savedErrno;
}

void OnResize(int) {
    const int savedErrno = errno;
    ResizePending = 1;
    Wake();
    errno = savedErrno;
}

void OnTerminate() {
    if (Active) DrainReplies(!InputBusy);
    GiveBack();
    if (OldTerminate) OldTerminate();  // prints the exception, then aborts
    std::abort();
}

// A signal that would end or stop the program and was ignored when it started (nohup,
// a background job of a shell without job control) stays ignored; a hang-up is then
// still noticed through the terminal itself.
void InstallHandlers() {
    const auto install = [](int sig, void (*handler)(int), bool keepIgnored) {
        struct sigaction old {};
        if (sig <= 0 || sig >= NSIG || Changed[sig] || sigaction(sig, nullptr, &old) != 0) return;
        if (keepIgnored && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) return;
        struct sigaction sa {};
        sa.sa_handler = handler;
        if (handler == OnEndSignal)
            sigfillset(&sa.sa_mask);
        else
            sigemptyset(&sa.sa_mask);
        if (sigaction(sig, &sa, nullptr) != 0) return;
        OldActions[sig] = old;
        Changed[sig] = true;
    };
    struct sigaction hangUp {};
    sigaction(SIGHUP, nullptr, &hangUp);
    HangUpIgnored = !(hangUp.sa_flags & SA_SIGINFO) && hangUp.sa_handler == SIG_IGN;
    for (int sig : EndSignals) install(sig, OnEndSignal, true);
#ifdef SIGRTMIN  // real-time signals are optional in POSIX (macOS has none)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig, OnEndSignal, true);
#endif
    install(SIGXFSZ, SIG_IGN, false);
    install(SIGTSTP, OnStop, true);
    install(SIGCONT, OnContinue, false);
    install(SIGWINCH, OnResize, false);
    OldTerminate = std::set_terminate(OnTerminate);
}

void RemoveHandlers() {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!Changed[sig]) continue;
        sigaction(sig, &OldActions[sig], nullptr);
        Changed[sig] = false;
    }
    std::set_terminate(OldTerminate);
}

// The terminal hung up: give back what can still be given back and end as a hang-up
// ends a program, without spinning on a dead descriptor.
[[noreturn]] void TerminalGone() {
    GiveBack();
    // Told to ignore the hang-up signal: end as a hang-up would, without raising it.
    if (!HangUpIgnored) {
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
    termios raw = Saved;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSADRAIN, not TCSAFLUSH: keys typed before the program was ready stay typed.
    tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
}

std::string ModesText(bool pushKitty) {
    std::string s = std::string(AltScreenOn) + PasteOff;
    if (KeyboardModes) s += OtherKeysOn;
    if (KeyboardModes) s += MetaEscapeOn;
    if (pushKitty) s += KittyPush;
    if (MouseModes) s += MouseOn;
    return s;
}

// After every continue: the terminal is the shell's again; take it back as at start.
// Stopped from outside (SIGSTOP, SIGTTIN, SIGTTOU), the program gave nothing back, but
// the shell has set the terminal its own way meanwhile: raw mode and the keyboard
// modes are set again all the same. Not the alternate screen, which is still on:
// switching again would save the cursor over the one saved for the shell's screen.
// Our kitty flags are popped before they are pushed again, so the stack keeps its depth.
void TakeBack() {
    const bool stillOurs = Active;
    Active = 1;
    EnterRawMode();
    if (!stillOurs) {
        Send(ModesText(KittyPushed));
        return;
    }
    std::string modes = PasteOff;
    if (KeyboardModes) modes += OtherKeysOn;
    if (KittyPushed) modes += std::string(KittyPop) + KittyPush;
    Send(modes);
}

int EscDelayFromEnv() {
    const char* v = std::getenv("ESCDELAY");
    if (v == nullptr || *v == '\0' || std::strlen(v) > 5) return DefaultEscDelayMs;
    for (const char* p = v; *p; ++p)
        if (*p < '0' || *p > '9') return DefaultEscDelayMs;
    const int ms = std::atoi(v);
    return ms <= MaxEscDelayMs ? ms : DefaultEscDelayMs;
}

void GiveKey(KeyStroke stroke) {
    ++KeysGiven;
    if (Sink != nullptr) Sink(stroke);
}

// The emulated screen's row that the terminal's row terminalRow shows: the view onto
// the screen starts HostViewTop() rows down. The one place mouse rows are mapped.
int ScreenRowOf(int terminalRow) { return terminalRow + HostViewTop(); }

// A mouse event ends a key wait as a keystroke does. Nothing goes on while the screen
// is not shown (too small, or blind: sent while it was), since the click could not
// have been aimed at it, nor when the mouse is left to the terminal: a terminal that
// another program left in a mouse mode still reports, and those are no clicks at us.
void GiveMouse(MouseEvent ev, bool blind) {
    if (blind || TooSmall || !MouseModes) return;
    const int row = ScreenRowOf(ev.Row);
    const bool onScreen = row >= 1 && row <= ScreenRows && ev.Col >= 1 && ev.Col <= ScreenCols;
    ev.Row = onScreen ? row : 0;
    ev.Col = onScreen ? ev.Col : 0;
    ++KeysGiven;
    if (MouseTo != nullptr) MouseTo(ev);
}

bool NoMouseFromEnv() {
    const char* v = std::getenv("ZOLCFG_NO_MOUSE");
    return v != nullptr && *v != '\0';
}

// blind: the event was typed while the screen could not be shown; a key is dropped
// then, so nothing typed unseen can run a command.
void HandleEvent(const InputEvent& ev, bool blind) {
    switch (ev.What) {
        case InputEvent::Key:
            if (!blind) GiveKey(ev.Stroke);
            break;
        case InputEvent::KittyFlags:
            if (!KittyPushed && Active) {
                KittyPushed = 1;  // first, so a signal from here on pops
                Send(KittyPush);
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

// Decodes what the buffer holds; an unfinished sequence stays for more bytes unless
// the Esc delay has passed (timedOut).
void DecodeBuffered(bool timedOut) {
    InputBusy = 1;
    // The console's bytes carry no modifiers; its shift state, read right after them,
    // does.
    std::uint8_t console = 0;
    Decoding.ConsoleShiftState =
        LinuxConsole && ReadConsoleShift(STDIN_FILENO, console) ? console : -1;
    int at = 0;
    while (at < InLen) {
        InputEvent ev;
        int n = DecodeInput(InBuf + at, InLen - at, false, Decoding, Tail, ev);
        // A buffer that the unfinished sequence fills by itself cannot wait for more;
        // one cut by the end of a full read moves to the front and waits for its rest.
        if (n == 0 && (timedOut || (at == 0 && InLen == static_cast<int>(sizeof InBuf))))
            n = DecodeInput(InBuf + at, InLen - at, true, Decoding, Tail, ev);
        if (n == 0) break;
        if (n < 0 || n > InLen - at) n = InLen - at;
        HandleEvent(ev, at < BlindBytes);
        at += n;
    }
    std::memmove(InBuf, InBuf + at, static_cast<std::size_t>(InLen - at));
    InLen -= at;
    BlindBytes = BlindBytes > at ? BlindBytes - at : 0;
    InputBusy = 0;
}

// Reads and decodes what the terminal has sent; false when nothing came.
bool ReadInput() {
    sigset_t old;
    HoldStops(old);
    // Given back since poll() said there was input (a stop came): the input has been
    // flushed, so read() would wait; the loop takes the terminal back first.
    if (!Active && Owned) {
        ReleaseStops(old);
        return false;
    }
    InputBusy = 1;
    const ssize_t n =
        read(STDIN_FILENO, InBuf + InLen, sizeof InBuf - static_cast<std::size_t>(InLen));
    ReleaseStops(old);
    if (n == 0 || (n < 0 && errno == EIO)) TerminalGone();
    if (n <= 0) {  // EINTR, EAGAIN: poll again
        InputBusy = 0;
        return false;
    }
    InLen += static_cast<int>(n);
    if (TooSmall) BlindBytes = InLen;
    const std::uint64_t now = HostNowMs();
    if (now - LastByteMs > CutReportWaitMs) Tail = MouseTail{};
    LastByteMs = now;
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
    if (InLen > 0) {
        const std::uint64_t since = HostNowMs() - LastByteMs;
        const int left = since >= static_cast<std::uint64_t>(EscDelayMs)
                             ? 0
                             : EscDelayMs - static_cast<int>(since);
        if (wait < 0 || wait > left) wait = left;
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
    const int ready = poll(fds, 2, wait);
    if (ready < 0) return;  // a signal: the caller looks at the flags
    if (fds[1].revents & POLLIN) {
        char drain[64];
        while (read(WakePipe[0], drain, sizeof drain) > 0) {
        }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
        ReadInput();
    else if (fds[0].revents & POLLNVAL)
        TerminalGone();
    if (InLen > 0 && HostNowMs() - LastByteMs >= static_cast<std::uint64_t>(EscDelayMs))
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
    Shown = TerminalView{};
}

void ActOnSignals() {
    if (ResumePending) {
        ResumePending = 0;
        TakeBack();
        Shown = TerminalView{};
        ResizePending = 1;  // the size may have changed while we were stopped
    }
    if (ResizePending) {
        ResizePending = 0;
        int rows = 0, cols = 0;
        const bool known = TerminalSize(rows, cols);
        TermRows = known ? rows : ScreenRows;
        const bool tooSmall = known && (rows < MinRows || cols < MinCols);
        if (tooSmall != TooSmall) ReadPending();
        // Shown again: what is left of a sequence typed unseen goes, not waiting for
        // its end, so that the next key typed starts afresh.
        if (TooSmall && !tooSmall && InLen > 0) DecodeBuffered(true);
        TooSmall = tooSmall;
        if (TooSmall)
            ShowTooSmall(rows, cols);
        else
            Shown = TerminalView{};  // terminals rearrange on resize: draw it all
    }
}

void Present() {
    if (!Started || !Active || TooSmall || Screen == nullptr) return;
    std::string out;
    BuildFrame(Shown, *Screen, Options, out, ChooseView(*Screen, TermRows, Options.Colours));
    // The probe goes after the first frame, so a terminal that is slow to answer (or
    // never does) cannot delay it; only leaving waits for the answer. Where the
    // keyboard modes are not used (the Linux console), it asks for the device
    // attributes alone, for the round trip.
    if (ProbeAt < 0) {
        out += KeyboardModes ? KittyProbe : AskAttrs;
        RepliesDue = RepliesDue + 1;
        ProbeAt = SinceStart();
        AskedAt = ProbeAt;
    }
    Send(out);
}

// Shows the screen and waits until a key is queued (untilKey) or ms have passed; in
// either case also while the terminal is too small for the screen.
void Wait(bool untilKey, int ms) {
    const unsigned long keysBefore = KeysGiven;
    const std::uint64_t end = HostNowMs() + static_cast<std::uint64_t>(ms < 0 ? 0 : ms);
    for (;;) {
        ActOnSignals();
        Present();
        const std::uint64_t now = HostNowMs();
        if (!TooSmall && (untilKey ? KeysGiven != keysBefore : now >= end)) return;
        PollOnce(untilKey || TooSmall ? -1 : static_cast<int>(end - now));
    }
}

}  // namespace

void HostConnect(const VideoMemory* screen, KeySink keys, MouseSink mouse) {
    Screen = screen;
    Sink = keys;
    MouseTo = mouse;
}

void HostUseMouse(bool on) { MouseAllowed = on; }

bool HostStart(std::string& whyNot) {
    if (Started) return true;
    if (!isatty(STDIN_FILENO)) {
        whyNot = "standard input is not a terminal";
        return false;
    }
    if (!isatty(STDOUT_FILENO)) {
        whyNot = "standard output is not a terminal";
        return false;
    }
    if (tcgetattr(STDIN_FILENO, &Saved) != 0) {
        whyNot = std::string("cannot read the terminal settings: ") + std::strerror(errno);
        return false;
    }
    const char* term = std::getenv("TERM");
    if (!TermCanShowScreen(term)) {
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
    if (WakePipe[0] < 0 && !MakeWakePipe()) {
        whyNot = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }

    TerminalEnv env;
    env.Term = term;
    env.ForceAscii = std::getenv("ZOLCFG_ASCII");
    env.ColorTerm = std::getenv("COLORTERM");
    env.NoColor = std::getenv("NO_COLOR");
    env.LcAll = std::getenv("LC_ALL");
    env.LcCtype = std::getenv("LC_CTYPE");
    env.Lang = std::getenv("LANG");
    Options = ChooseFrameOptions(env);
    Decoding = DecodeOptions{};
    Decoding.Dialect = DialectOfTerm(env.Term);
    const bool termLinux = Decoding.Dialect == KeyDialect::LinuxConsole;
    std::uint8_t shiftState = 0;
    LinuxConsole = termLinux && ReadConsoleShift(STDIN_FILENO, shiftState);
    KeyboardModes = !termLinux;
    if (LinuxConsole) {
        // Which key sends which string depends on the keymap loaded (the kernel's own
        // numbers Shift+F1 as F11, the kbd keymaps as F13): the console says.
        Decoding.ConsoleKeys = ConsoleKeys;
        Decoding.ConsoleKeyCount =
            ReadConsoleKeymap(STDIN_FILENO, ConsoleKeys, static_cast<int>(std::size(ConsoleKeys)));
    }
    Decoding.Utf8 = Options.Utf8;
    const cc_t erase = Saved.c_cc[VERASE];
    if (erase == 0x08 || erase == 0x7F) Decoding.EraseChar = erase;
    EscDelayMs = EscDelayFromEnv();
    MouseModes = MouseAllowed && !NoMouseFromEnv();
    BuildRestoreTexts();

    StartMs = HostNowMs();
    RepliesDue = 0;
    ProbeAt = -1;
    RoundTripMs = -1;
    AskedAt = 0;
    KittyPushed = 0;
    EndingSignal = 0;
    InLen = 0;
    Tail = MouseTail{};

    // Every way out is covered before the terminal is changed in any way.
    static bool exitHookSet = false;
    if (!exitHookSet) {
        std::atexit([] { HostStop(); });
        exitHookSet = true;
    }
    InstallHandlers();
    Owned = 1;
    Active = 1;
    EnterRawMode();
    Shown = TerminalView{};
    TooSmall = false;
    TermRows = sizeKnown ? rows : ScreenRows;
    BlindBytes = 0;
    ResizePending = 0;
    ResumePending = 0;
    Started = true;
    Send(ModesText(false));
    return true;
}

void HostStop() {
    if (!Started) return;
    Started = false;
    // A stop or an end signal now is delivered after the handlers are gone: the default
    // action, on a terminal already given back.
    sigset_t old;
    HoldAll(old);
    if (Active) DrainReplies(true);
    GiveBack();
    Owned = 0;
    RemoveHandlers();
    ReleaseStops(old);
}

void HostPresent() {
    ActOnSignals();
    Present();
}

void HostWaitKey() { Wait(true, 0); }

void HostSleep(int ms) {
    if (!Started) {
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
    if (Started)
        Send("\a");
    else
        WriteAll("\a", 1);
}

int HostViewTop() { return Shown.Known ? Shown.View.Top : 0; }

std::uint64_t HostNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}
