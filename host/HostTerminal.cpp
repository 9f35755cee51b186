// The terminal back-end: host/Host.h for a POSIX terminal.
//
// HostStart takes the terminal (raw mode, alternate screen, keyboard modes); frames go
// out through BuildFrame (host/HostOutput.h) in one write each; bytes come in through
// DecodeInput (host/HostInput.h) and go to the key sink (the kit's type-ahead queue). Every way out gives
// the terminal back as it was found: HostStop, exit(), the end and crash signals,
// std::terminate, a stop from outside (taken back again on SIGCONT) and a hang-up.
//
// Signal handlers do only async-signal-safe work: write a restore string built in
// advance, put the saved termios back, set a flag and wake the wait loop through a
// pipe. The wait loop acts on the flags (redraw, take the terminal back).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <string>

#include "host/Host.h"
#include "host/HostInput.h"
#include "host/HostOutput.h"

namespace {

constexpr int MinRows = ScreenRows;
constexpr int MinCols = ScreenCols;
constexpr int DefaultEscDelayMs = 50;
constexpr int MaxEscDelayMs = 2000;
// How long leaving waits for the answers to our own queries, so they cannot reach
// the shell; and after how long an unanswered query counts as never to be answered.
constexpr int ReplyDrainMs = 200;
constexpr int ReplyGiveUpMs = 1000;

// Alternate screen (with the cursor saved), bracketed paste off.
constexpr char ScreenModes[] = "\x1b[?1049h\x1b[?2004l";
// xterm's modifyOtherKeys 1: Ctrl and Alt combinations as CSI 27 sequences.
constexpr char OtherKeysOn[] = "\x1b[>4;1m";
constexpr char OtherKeysOff[] = "\x1b[>4m";
// Kitty keyboard query, then primary device attributes: every terminal answers the
// second, so its answer ends the probe whether or not the first was understood.
constexpr char KittyProbe[] = "\x1b[?u\x1b[c";
constexpr char KittyPush[] = "\x1b[>1u";
constexpr char KittyPop[] = "\x1b[<u";
constexpr char AskAttrs[] = "\x1b[c";
constexpr char TooSmallNotice[] = "zolcfg needs a terminal of at least 80x25";

// Signals that end the program: the terminal is given back, then the signal is
// raised again with its default action, so the exit status tells what happened.
constexpr int EndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                              SIGBUS, SIGFPE,  SIGILL, SIGABRT};
constexpr int OtherSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int HandledCount = std::size(EndSignals) + std::size(OtherSignals);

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

struct sigaction OldActions[HandledCount];
std::terminate_handler OldTerminate = nullptr;

bool Started = false;
const VideoMemory* Screen = nullptr;  // what HostConnect gave: the screen to show
KeySink Sink = nullptr;               // and where keystrokes go
unsigned long KeysGiven = 0;          // keystrokes handed to the sink so far
bool LinuxConsole = false;  // a Linux VT whose shift state TIOCLINUX reports
bool KeyboardModes = true;  // modifyOtherKeys and the kitty probe (not on TERM=linux)
bool TooSmall = false;
FrameOptions Options;
DecodeOptions Decoding;
TerminalView Shown;
int EscDelayMs = DefaultEscDelayMs;

std::uint8_t InBuf[512];
int InLen = 0;
std::uint64_t LastByteMs = 0;

bool ProbeSent = false;
int RepliesDue = 0;         // device-attribute answers still to come
std::uint64_t AskedMs = 0;  // when the last of them was asked for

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
        if (r == &RestoreWithPop) AddText(*r, KittyPop);
        if (KeyboardModes) AddText(*r, OtherKeysOff);
        AddText(*r, "\x1b[?2004l");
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

void OnEndSignal(int sig) {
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
    GiveBack();
    if (OldTerminate) OldTerminate();  // prints the exception, then aborts
    std::abort();
}

void InstallHandlers() {
    int i = 0;
    const auto install = [&](int sig, void (*handler)(int)) {
        struct sigaction sa {};
        sa.sa_handler = handler;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, &OldActions[i++]);
    };
    for (int sig : EndSignals) install(sig, OnEndSignal);
    install(SIGTSTP, OnStop);
    install(SIGCONT, OnContinue);
    install(SIGWINCH, OnResize);
    OldTerminate = std::set_terminate(OnTerminate);
}

void RemoveHandlers() {
    int i = 0;
    for (int sig : EndSignals) sigaction(sig, &OldActions[i++], nullptr);
    for (int sig : OtherSignals) sigaction(sig, &OldActions[i++], nullptr);
    std::set_terminate(OldTerminate);
}

// The terminal hung up: give back what can still be given back and end as a hang-up
// ends a program, without spinning on a dead descriptor.
[[noreturn]] void TerminalGone() {
    GiveBack();
    signal(SIGHUP, SIG_DFL);
    raise(SIGHUP);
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

void ReleaseStops(const sigset_t& old) {
    sigprocmask(SIG_SETMASK, &old, nullptr);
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
    std::string s = ScreenModes;
    if (KeyboardModes) s += OtherKeysOn;
    if (pushKitty) s += KittyPush;
    return s;
}

// After a stop: the terminal is the shell's again; take it back as at start.
void TakeBack() {
    Active = 1;
    EnterRawMode();
    Send(ModesText(KittyPushed));
}

int EscDelayFromEnv() {
    const char* v = std::getenv("ESCDELAY");
    if (v == nullptr || *v == '\0' || std::strlen(v) > 5) return DefaultEscDelayMs;
    for (const char* p = v; *p; ++p)
        if (*p < '0' || *p > '9') return DefaultEscDelayMs;
    const int ms = std::atoi(v);
    return ms <= MaxEscDelayMs ? ms : DefaultEscDelayMs;
}

bool ConsoleShiftState(std::uint8_t& state) {
#ifdef TIOCLINUX
    char arg = 6;  // subcode 6: the shift state
    if (ioctl(STDIN_FILENO, TIOCLINUX, &arg) != 0) return false;
    state = static_cast<std::uint8_t>(arg);
    return true;
#else
    (void)state;
    return false;
#endif
}

void GiveKey(KeyStroke stroke) {
    ++KeysGiven;
    if (Sink != nullptr) Sink(stroke);
}

void HandleEvent(const InputEvent& ev) {
    std::uint8_t console = 0;
    // The console's bytes carry no modifiers; its shift state does (bits KG_SHIFT,
    // KG_CTRL, KG_ALT). That also revives keys the bytes alone made a dropped one
    // (ESC HT: Alt+Tab to an xterm, Shift+Tab on the console).
    if (LinuxConsole && ev.KeyId != 0 &&
        (ev.What == InputEvent::Key || ev.What == InputEvent::Nothing) &&
        ConsoleShiftState(console)) {
        std::uint8_t mods = ev.Mods;
        if (console & 1 << 0) mods |= ModShift;
        if (console & 1 << 2) mods |= ModCtrl;
        if (console & 1 << 3) mods |= ModAlt;
        KeyStroke stroke{};
        if (TranslateKey(ev.KeyId, mods, Decoding, stroke)) GiveKey(stroke);
        return;
    }
    switch (ev.What) {
        case InputEvent::Key:
            GiveKey(ev.Stroke);
            break;
        case InputEvent::KittyFlags:
            if (!KittyPushed && Active) {
                KittyPushed = 1;  // first, so a signal from here on pops
                Send(KittyPush);
            }
            break;
        case InputEvent::DeviceAttrs:
            if (RepliesDue > 0) --RepliesDue;
            break;
        case InputEvent::Nothing:
            break;
    }
}

// Decodes what the buffer holds; an unfinished sequence stays for more bytes unless
// the Esc delay has passed (timedOut).
void DecodeBuffered(bool timedOut) {
    int at = 0;
    while (at < InLen) {
        InputEvent ev;
        int n = DecodeInput(InBuf + at, InLen - at, false, Decoding, ev);
        // A buffer that the unfinished sequence fills by itself cannot wait for more;
        // one cut by the end of a full read moves to the front and waits for its rest.
        if (n == 0 && (timedOut || (at == 0 && InLen == static_cast<int>(sizeof InBuf))))
            n = DecodeInput(InBuf + at, InLen - at, true, Decoding, ev);
        if (n == 0) break;
        if (n < 0 || n > InLen - at) n = InLen - at;
        HandleEvent(ev);
        at += n;
    }
    std::memmove(InBuf, InBuf + at, static_cast<std::size_t>(InLen - at));
    InLen -= at;
}

void ReadInput() {
    sigset_t old;
    HoldStops(old);
    // Given back since poll() said there was input (a stop came): the input has been
    // flushed, so read() would wait; the loop takes the terminal back first.
    if (!Active && Owned) {
        ReleaseStops(old);
        return;
    }
    const ssize_t n =
        read(STDIN_FILENO, InBuf + InLen, sizeof InBuf - static_cast<std::size_t>(InLen));
    ReleaseStops(old);
    if (n == 0 || (n < 0 && errno == EIO)) TerminalGone();
    if (n < 0) return;  // EINTR, EAGAIN: poll again
    InLen += static_cast<int>(n);
    LastByteMs = HostNowMs();
    DecodeBuffered(false);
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

void ShowTooSmall() {
    Send(std::string("\x1b[0m\x1b[2J\x1b[1;1H\x1b[?25l") + TooSmallNotice);
    Shown = TerminalView{};
}

void ActOnSignals() {
    if (ResumePending) {
        ResumePending = 0;
        if (!Active) TakeBack();
        Shown = TerminalView{};
        ResizePending = 1;  // the size may have changed while we were stopped
    }
    if (ResizePending) {
        ResizePending = 0;
        int rows = 0, cols = 0;
        TooSmall = TerminalSize(rows, cols) && (rows < MinRows || cols < MinCols);
        if (TooSmall)
            ShowTooSmall();
        else
            Shown = TerminalView{};  // terminals rearrange on resize: draw it all
    }
}

void Present() {
    if (!Started || !Active || TooSmall || Screen == nullptr) return;
    std::string out;
    BuildFrame(Shown, *Screen, Options, out);
    // The probe goes after the first frame, so a terminal that is slow to answer (or
    // never does) cannot delay it; nothing ever waits for the answer.
    if (!ProbeSent && KeyboardModes) {
        ProbeSent = true;
        out += KittyProbe;
        RepliesDue = 1;
        AskedMs = HostNowMs();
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

// Reads and drops input until the terminal has answered what we asked, so no answer
// arrives after we leave and lands in the shell's input.
void DrainReplies() {
    if (RepliesDue > 0 && HostNowMs() - AskedMs > static_cast<std::uint64_t>(ReplyGiveUpMs))
        RepliesDue = 0;  // this terminal does not answer
    if (KittyPushed) {
        // Pop now, and ask once more: reports sent before the pop arrive before the answer.
        std::string s = KittyPop;
        s += AskAttrs;
        KittyPushed = 0;
        Send(s);
        ++RepliesDue;
        AskedMs = HostNowMs();
    }
    const std::uint64_t end = HostNowMs() + ReplyDrainMs;
    while (RepliesDue > 0) {
        const std::uint64_t now = HostNowMs();
        if (now >= end) break;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(end - now)) <= 0) continue;
        const ssize_t n =
            read(STDIN_FILENO, InBuf + InLen, sizeof InBuf - static_cast<std::size_t>(InLen));
        if (n <= 0) break;
        InLen += static_cast<int>(n);
        int at = 0;
        while (at < InLen) {
            InputEvent ev;
            int used = DecodeInput(InBuf + at, InLen - at, false, Decoding, ev);
            // As in DecodeBuffered: only a sequence that fills the buffer alone is dropped.
            if (used == 0 && (at > 0 || InLen < static_cast<int>(sizeof InBuf))) break;
            if (used <= 0) used = InLen - at;
            if (ev.What == InputEvent::DeviceAttrs && RepliesDue > 0) --RepliesDue;
            at += used;
        }
        std::memmove(InBuf, InBuf + at, static_cast<std::size_t>(InLen - at));
        InLen -= at;
    }
}

}  // namespace

void HostConnect(const VideoMemory* screen, KeySink sink) {
    Screen = screen;
    Sink = sink;
}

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
    int rows = 0, cols = 0;
    if (TerminalSize(rows, cols) && (rows < MinRows || cols < MinCols)) {
        whyNot = "the terminal is " + std::to_string(cols) + "x" + std::to_string(rows) +
                 "; zolcfg needs at least 80x25";
        return false;
    }
    if (WakePipe[0] < 0 && !MakeWakePipe()) {
        whyNot = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }

    TerminalEnv env;
    env.Term = std::getenv("TERM");
    env.ColorTerm = std::getenv("COLORTERM");
    env.NoColor = std::getenv("NO_COLOR");
    env.LcAll = std::getenv("LC_ALL");
    env.LcCtype = std::getenv("LC_CTYPE");
    env.Lang = std::getenv("LANG");
    Options = ChooseFrameOptions(env);
    const bool termLinux = env.Term != nullptr && std::strcmp(env.Term, "linux") == 0;
    std::uint8_t shiftState = 0;
    LinuxConsole = termLinux && ConsoleShiftState(shiftState);
    KeyboardModes = !termLinux;
    Decoding = DecodeOptions{};
    Decoding.Utf8 = Options.Utf8;
    const cc_t erase = Saved.c_cc[VERASE];
    if (erase == 0x08 || erase == 0x7F) Decoding.EraseChar = erase;
    EscDelayMs = EscDelayFromEnv();
    BuildRestoreTexts();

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
    InLen = 0;
    ProbeSent = false;
    RepliesDue = 0;
    KittyPushed = 0;
    ResizePending = 0;
    ResumePending = 0;
    Started = true;
    Send(ModesText(false));
    return true;
}

void HostStop() {
    if (!Started) return;
    Started = false;
    // A stop now would be delivered after the handlers are gone: the default action,
    // on a terminal already given back.
    sigset_t old;
    HoldStops(old);
    if (Active) DrainReplies();
    GiveBack();
    Owned = 0;
    RemoveHandlers();
    ReleaseStops(old);
}

void HostPresent() {
    ActOnSignals();
    Present();
}

void HostWaitKey() {
    Wait(true, 0);
}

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

std::uint64_t HostNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}
