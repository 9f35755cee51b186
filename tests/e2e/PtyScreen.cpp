// The pseudo-terminal harness: a child process on the slave side, libvterm fed from
// the master side, libvterm's answers (device attributes, cursor reports) written
// back to the program as a terminal's would be.
#include "tests/e2e/PtyScreen.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

std::uint64_t NowMs() { return static_cast<std::uint64_t>(PtyNowMs()); }

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

void WriteMaster(PtySession& s, const char* bytes, std::size_t len) {
    while (len > 0) {
        const ssize_t n = write(s.Master, bytes, len);
        if (n <= 0) return;
        bytes += n;
        len -= static_cast<std::size_t>(n);
    }
}

// The terminal answers the program: now, or held back for the answer delay.
void Answer(PtySession& s, const std::string& answer) {
    if (s.Master < 0) return;
    if (s.AnswerDelayMs > 0)
        s.HeldAnswers.emplace_back(NowMs() + static_cast<std::uint64_t>(s.AnswerDelayMs), answer);
    else
        WriteMaster(s, answer.data(), answer.size());
}

// libvterm's answers, its secondary device attributes replaced as the options say.
void OnTermOutput(const char* bytes, std::size_t len, void* user) {
    auto& s = *static_cast<PtySession*>(user);
    std::string answer(bytes, len);
    if (!s.SecondaryAttrs.empty() && answer.rfind("\x1b[>", 0) == 0 && answer.back() == 'c')
        answer = "\x1b[>" + s.SecondaryAttrs + "c";
    Answer(s, answer);
}

// The program's output into libvterm; a terminal of the kitty protocol answers its
// keyboard query right where the query stands, before what follows it.
void FeedTerminal(PtySession& s, const char* bytes, std::size_t len) {
    static constexpr std::string_view KittyQuery = "\x1b[?u";
    std::string_view rest(bytes, len);
    while (s.KittyFlags >= 0) {
        const auto at = rest.find(KittyQuery);
        if (at == std::string_view::npos) break;
        vterm_input_write(s.Term, rest.data(), at + KittyQuery.size());
        Answer(s, "\x1b[?" + std::to_string(s.KittyFlags) + "u");
        rest.remove_prefix(at + KittyQuery.size());
    }
    vterm_input_write(s.Term, rest.data(), rest.size());
}

// Writes the held answers that are due; returns how long until the next one is (-1: none).
int WriteDueAnswers(PtySession& s) {
    const std::uint64_t now = NowMs();
    while (!s.HeldAnswers.empty() && s.HeldAnswers.front().first <= now) {
        const std::string& answer = s.HeldAnswers.front().second;
        if (s.Master >= 0) WriteMaster(s, answer.data(), answer.size());
        s.HeldAnswers.erase(s.HeldAnswers.begin());
    }
    return s.HeldAnswers.empty() ? -1 : static_cast<int>(s.HeldAnswers.front().first - now);
}

int OnTermProp(VTermProp prop, VTermValue* val, void* user) {
    auto& s = *static_cast<PtySession*>(user);
    switch (prop) {
        case VTERM_PROP_CURSORVISIBLE:
            s.CursorVisible = val->boolean != 0;
            break;
        case VTERM_PROP_CURSORSHAPE:
            s.CursorShape = val->number;
            break;
        case VTERM_PROP_CURSORBLINK:
            s.CursorBlink = val->boolean != 0;
            break;
        case VTERM_PROP_ALTSCREEN:
            s.AltScreen = val->boolean != 0;
            break;
        case VTERM_PROP_MOUSE:
            s.MouseMode = val->number;
            break;
        default:
            break;
    }
    return 1;
}

int OnTermBell(void* user) {
    ++static_cast<PtySession*>(user)->Bells;
    return 1;
}

const VTermScreenCallbacks ScreenCallbacks = {
    nullptr, nullptr, nullptr, OnTermProp, OnTermBell, nullptr, nullptr, nullptr,
};

std::vector<std::string> ChildEnvironment(const PtyOptions& o) {
    std::vector<std::string> env;
    const auto keep = [&](const char* name, const char* fallback) {
        const char* v = std::getenv(name);
        if (v != nullptr)
            env.push_back(std::string(name) + "=" + v);
        else if (fallback != nullptr)
            env.push_back(std::string(name) + "=" + fallback);
    };
    keep("PATH", "/usr/bin:/bin");
    keep("HOME", nullptr);
    keep("ASAN_OPTIONS", nullptr);
    keep("UBSAN_OPTIONS", nullptr);
    keep("LSAN_OPTIONS", nullptr);
    env.push_back("TERM=xterm-256color");
    env.push_back("LANG=C.UTF-8");
    for (const std::string& change : o.Env) {
        const std::string name = change.substr(0, change.find('='));
        for (auto it = env.begin(); it != env.end();) {
            if (it->compare(0, name.size() + 1, name + "=") == 0)
                it = env.erase(it);
            else
                ++it;
        }
        if (change.find('=') != std::string::npos) env.push_back(change);
    }
    return env;
}

std::vector<char*> PointersTo(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

void ReadAvailable(int& fd, std::string& into) {
    if (fd < 0) return;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) CloseFd(fd);  // the writer has gone
        return;                   // EAGAIN, or EIO from a terminal with no one on the other side
    }
}

// One read of the terminal into Output and libvterm: the bytes, 0 when there are
// none now, -1 when the terminal has closed.
int ReadOnce(PtySession& s) {
    if (s.Master < 0) return -1;
    char buf[65536];
    const ssize_t n = read(s.Master, buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    if (n <= 0) return -1;
    s.Output.append(buf, static_cast<std::size_t>(n));
    FeedTerminal(s, buf, static_cast<std::size_t>(n));
    return static_cast<int>(n);
}

void ReadTerminal(PtySession& s) {
    while (ReadOnce(s) > 0) {
    }
}

void CheckExit(PtySession& s) {
    if (s.Exited || s.WaitPid <= 0) return;
    int status = 0;
    if (wait4(s.WaitPid, &status, WNOHANG, &s.Usage) != s.WaitPid) return;
    s.Exited = true;
    s.Status = status;
    if (s.Slave >= 0) tcgetattr(s.Slave, &s.After);
}

// Waits up to ms for output and takes in whatever has arrived.
void Pump(PtySession& s, int ms) {
    const int nextAnswer = WriteDueAnswers(s);
    if (nextAnswer >= 0 && nextAnswer < ms) ms = nextAnswer;
    pollfd fds[3] = {{s.Master, POLLIN, 0}, {s.ErrPipe, POLLIN, 0}, {s.OutPipe, POLLIN, 0}};
    poll(fds, 3, ms);
    ReadTerminal(s);
    ReadAvailable(s.ErrPipe, s.Stderr);
    ReadAvailable(s.OutPipe, s.PipedStdout);
    const bool wasRunning = !s.Exited;
    CheckExit(s);
    if (wasRunning && s.Exited) {
        // What the program wrote just before it ended.
        ReadTerminal(s);
        ReadAvailable(s.ErrPipe, s.Stderr);
        ReadAvailable(s.OutPipe, s.PipedStdout);
    }
}

CellColour ColourOf(const VTermColor& c, bool isDefault) {
    CellColour r;
    if (isDefault) return r;
    r.Default = false;
    r.Indexed = VTERM_COLOR_IS_INDEXED(&c);
    if (r.Indexed)
        r.Index = c.indexed.idx;
    else
        r.Rgb = static_cast<std::uint32_t>(c.rgb.red) << 16 |
                static_cast<std::uint32_t>(c.rgb.green) << 8 | c.rgb.blue;
    return r;
}

// The job of the parent that does job control, for its signal handlers: fg (SIGUSR1)
// gives it the terminal and continues it, bg (SIGUSR2) continues it where it is.
volatile pid_t ControlledJob = -1;
termios ShellSettings{};  // the terminal's settings before the job
void OnForeground(int) {
    tcsetpgrp(STDIN_FILENO, ControlledJob);
    kill(-ControlledJob, SIGCONT);
}

// The shell takes the terminal back from a stopped job, set as it was before the job.
void TakeTheTerminal() {
    tcsetpgrp(STDIN_FILENO, getpgrp());
    tcsetattr(STDIN_FILENO, TCSANOW, &ShellSettings);
}
void OnBackground(int) { kill(-ControlledJob, SIGCONT); }

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void RunChild(const PtySession& s, const PtyOptions& o, int errWrite, int outWrite,
                           int pidWrite, char** argv, char** envp) {
    setsid();
    ioctl(s.Slave, TIOCSCTTY, 0);
    dup2(s.Slave, STDIN_FILENO);
    dup2(outWrite >= 0 ? outWrite : s.Slave, STDOUT_FILENO);
    dup2(errWrite, STDERR_FILENO);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);  // the crash-signal tests must not leave core files
    if (o.FileSizeLimit > 0) {
        const auto limit = static_cast<rlim_t>(o.FileSizeLimit);
        const rlimit fileSize{limit, limit};
        setrlimit(RLIMIT_FSIZE, &fileSize);
    }
    for (int sig : o.IgnoredSignals) signal(sig, SIG_IGN);
    if (!o.WorkDir.empty() && chdir(o.WorkDir.c_str()) != 0) _exit(126);
    for (int fd = 3; fd < 256; ++fd)
        if (fd != pidWrite) close(fd);
    if (o.AsJob) {
        const pid_t job = fork();
        if (job == 0) {
            close(pidWrite);
            // Into the foreground before exec, so the program's first tcsetattr does
            // not stop it; whichever of the two processes gets here first does it.
            signal(SIGTTOU, SIG_IGN);
            setpgid(0, 0);
            if (!o.InBackground) tcsetpgrp(STDIN_FILENO, getpid());
            signal(SIGTTOU, SIG_DFL);
            execve(argv[0], argv, envp);
            _exit(127);
        }
        // A shell's part: the job's group in the foreground, its status passed on.
        signal(SIGTTOU, SIG_IGN);
        setpgid(job, job);
        tcgetattr(STDIN_FILENO, &ShellSettings);
        ControlledJob = job;
        if (!o.InBackground) tcsetpgrp(STDIN_FILENO, job);
        struct sigaction control {};
        sigemptyset(&control.sa_mask);
        control.sa_handler = OnForeground;
        sigaction(SIGUSR1, &control, nullptr);
        control.sa_handler = OnBackground;
        sigaction(SIGUSR2, &control, nullptr);
        (void)!write(pidWrite, &job, sizeof job);
        close(pidWrite);
        int status = 0;
        for (;;) {
            const pid_t got = waitpid(job, &status, o.JobControl ? WUNTRACED : 0);
            if (got < 0 && errno == EINTR) continue;
            if (got == job && WIFSTOPPED(status)) {
                TakeTheTerminal();
                continue;
            }
            break;
        }
        if (WIFSIGNALED(status)) {
            signal(WTERMSIG(status), SIG_DFL);
            kill(getpid(), WTERMSIG(status));
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    execve(argv[0], argv, envp);
    _exit(127);
}

}  // namespace

PtySession::~PtySession() {
    if (!Exited && Pid > 0) {
        kill(Pid, SIGKILL);
        if (WaitPid != Pid) kill(WaitPid, SIGKILL);
        waitpid(WaitPid, nullptr, 0);
    }
    CloseFd(Master);
    CloseFd(Slave);
    CloseFd(ErrPipe);
    CloseFd(OutPipe);
    if (Term != nullptr) vterm_free(Term);
}

double PtyNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

namespace {

// Notes what went wrong (with the system's reason when err is not 0); false.
bool Fail(PtySession& s, const std::string& what, int err = 0) {
    s.Failure += what + (err != 0 ? std::string(": ") + std::strerror(err) : "") + "; ";
    return false;
}

// The program's path: as given when it names a directory, else the first executable
// of that name along PATH (empty when there is none).
std::string ProgramPath(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::string dir(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

// A new pseudo-terminal of the given size, through the POSIX calls alone.
bool OpenTerminal(PtySession& s, int rows, int cols) {
    s.Master = posix_openpt(O_RDWR | O_NOCTTY);
    if (s.Master < 0) return Fail(s, "posix_openpt", errno);
    if (grantpt(s.Master) != 0 || unlockpt(s.Master) != 0) return Fail(s, "grantpt", errno);
    const char* name = ptsname(s.Master);
    if (name == nullptr) return Fail(s, "ptsname", errno);
    s.Slave = open(name, O_RDWR | O_NOCTTY);
    if (s.Slave < 0) return Fail(s, std::string("open ") + name, errno);
    fcntl(s.Master, F_SETFD, FD_CLOEXEC);
    fcntl(s.Slave, F_SETFD, FD_CLOEXEC);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (ioctl(s.Master, TIOCSWINSZ, &ws) != 0) return Fail(s, "TIOCSWINSZ", errno);
    return true;
}

}  // namespace

bool StartProgram(PtySession& s, const PtyOptions& o) {
    const std::string program = ProgramPath(o.Program);
    if (program.empty()) return Fail(s, "no program " + o.Program);
    if (!OpenTerminal(s, o.Rows, o.Cols)) return false;
    tcgetattr(s.Slave, &s.Before);
    int errPipe[2], outPipe[2] = {-1, -1}, pidPipe[2];
    if (pipe(errPipe) != 0 || pipe(pidPipe) != 0 || (o.StdoutToPipe && pipe(outPipe) != 0))
        return Fail(s, "pipe", errno);

    s.AnswerDelayMs = o.AnswerDelayMs;
    s.KittyFlags = o.KittyFlags;
    s.SecondaryAttrs = o.SecondaryAttrs;
    s.Term = vterm_new(o.Rows, o.Cols);
    vterm_set_utf8(s.Term, 1);
    vterm_output_set_callback(s.Term, OnTermOutput, &s);
    s.Screen = vterm_obtain_screen(s.Term);
    vterm_screen_enable_altscreen(s.Screen, o.NoAltScreen ? 0 : 1);
    vterm_screen_set_callbacks(s.Screen, &ScreenCallbacks, &s);
    vterm_screen_reset(s.Screen, 1);

    std::vector<std::string> args{program};
    args.insert(args.end(), o.Args.begin(), o.Args.end());
    std::vector<std::string> env = ChildEnvironment(o);
    std::vector<char*> argv = PointersTo(args), envp = PointersTo(env);

    s.StartMs = PtyNowMs();
    const pid_t pid = fork();
    if (pid < 0) return Fail(s, "fork", errno);
    if (pid == 0) RunChild(s, o, errPipe[1], outPipe[1], pidPipe[1], argv.data(), envp.data());

    close(errPipe[1]);
    close(pidPipe[1]);
    if (outPipe[1] >= 0) close(outPipe[1]);
    s.ErrPipe = errPipe[0];
    s.OutPipe = outPipe[0];
    s.WaitPid = s.Pid = pid;
    if (o.AsJob) {
        pid_t job = -1;
        if (read(pidPipe[0], &job, sizeof job) != static_cast<ssize_t>(sizeof job)) {
            close(pidPipe[0]);
            return Fail(s, "the job did not start");
        }
        s.Pid = job;
    }
    close(pidPipe[0]);
    for (int fd : {s.Master, s.ErrPipe, s.OutPipe})
        if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return true;
}

bool SendBytes(PtySession& s, std::string_view bytes) {
    const double giveUp = PtyNowMs() + 1000;
    while (!bytes.empty() && s.Master >= 0) {
        const ssize_t n = write(s.Master, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        if (PtyNowMs() > giveUp) break;
        // The terminal is full: take in what the program wrote, so it can read on.
        Pump(s, 10);
    }
    if (bytes.empty()) return true;
    return Fail(s, "could not type " + std::to_string(bytes.size()) + " bytes");
}

int ReadOutput(PtySession& s, int timeoutMs) {
    if (s.Master < 0) return -1;
    pollfd p{s.Master, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return 0;
    return ReadOnce(s);
}

void SendMouse(PtySession& s, int row, int col, int button, bool pressed) {
    vterm_mouse_move(s.Term, row - 1, col - 1, VTERM_MOD_NONE);
    vterm_mouse_button(s.Term, button, pressed, VTERM_MOD_NONE);  // written to the program
}

void SendClick(PtySession& s, int row, int col) {
    SendMouse(s, row, col, 1, true);
    SendMouse(s, row, col, 1, false);
}

std::string MouseModesLeftSet(const PtySession& s) {
    std::string left;
    for (const char* mode :
         {"9", "1000", "1001", "1002", "1003", "1004", "1005", "1006", "1015", "1016"}) {
        const std::string set = std::string("\x1b[?") + mode + "h";
        const std::string reset = std::string("\x1b[?") + mode + "l";
        const auto lastSet = s.Output.rfind(set);
        if (lastSet == std::string::npos) continue;
        const auto lastReset = s.Output.rfind(reset);
        if (lastReset == std::string::npos || lastReset < lastSet)
            left += (left.empty() ? "?" : " ?") + std::string(mode);
    }
    return left;
}

bool WaitUntil(PtySession& s, const std::function<bool(const PtySession&)>& pred, int timeoutMs) {
    const std::uint64_t end = NowMs() + static_cast<std::uint64_t>(timeoutMs);
    for (;;) {
        if (pred(s)) return true;
        if (s.Exited) return false;
        const std::uint64_t now = NowMs();
        if (now >= end) return false;
        // Short slices only so that an exit is noticed; output wakes the poll at once.
        Pump(s, static_cast<int>(std::min<std::uint64_t>(end - now, 10)));
    }
}

bool WaitForText(PtySession& s, int row, int col, std::string_view text, int timeoutMs) {
    const std::string want(text);
    const int length = static_cast<int>(want.size());  // ASCII texts: one cell per byte
    return WaitUntil(
        s, [&](const PtySession& p) { return ScreenText(p, row, col, length) == want; }, timeoutMs);
}

namespace {
// The cells a UTF-8 text takes, one a character.
int CellsOf(std::string_view text) {
    int n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}
}  // namespace

bool WaitForFrame(PtySession& s, const std::vector<FramePart>& parts, int timeoutMs) {
    const auto shows = [](const PtySession& p, const FramePart& part) {
        return ScreenText(p, part.Row, part.Col, CellsOf(part.Text)) == part.Text;
    };
    if (WaitUntil(
            s,
            [&](const PtySession& p) {
                return std::all_of(parts.begin(), parts.end(),
                                   [&](const FramePart& part) { return shows(p, part); });
            },
            timeoutMs))
        return true;
    std::string missing;
    for (const FramePart& part : parts)
        if (!shows(s, part))
            missing += " \"" + part.Text + "\" at " + std::to_string(part.Row) + "," +
                       std::to_string(part.Col) + " (there: \"" +
                       ScreenText(s, part.Row, part.Col, CellsOf(part.Text)) + "\")";
    s.Failure += "the frame did not come whole:" + missing + "; ";
    return false;
}

bool WaitForExit(PtySession& s, int timeoutMs) {
    WaitUntil(
        s, [](const PtySession& p) { return p.Exited; }, timeoutMs);
    return s.Exited;
}

namespace {

// What the program's process is blocked in, from /proc/PID/syscall: the system call's
// number and arguments, or "running". Idle: poll (7) with a negative timeout, or ppoll
// (271) without one, on x86-64; other machines are not told apart and never idle.
enum class Blocked { Idle, Busy, Unknown };
Blocked WhatItWaitsIn(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    std::string first;
    if (!(file >> first)) return Blocked::Unknown;
    if (first == "running") return Blocked::Busy;
    unsigned long long args[3] = {};
    for (unsigned long long& a : args)
        if (!(file >> std::hex >> a)) return Blocked::Unknown;
    const long number = std::strtol(first.c_str(), nullptr, 10);
#if defined(__x86_64__)
    if (number == 7 && static_cast<std::int32_t>(args[2] & 0xFFFFFFFFu) < 0) return Blocked::Idle;
    if (number == 271 && args[2] == 0) return Blocked::Idle;
    return Blocked::Busy;
#else
    (void)number;
    return Blocked::Unknown;
#endif
}

}  // namespace

int BytesUnread(const PtySession& s) {
    if (s.Slave < 0) return -1;
    // poll() on a terminal first moves what the kernel still holds on its way to it
    // into the input queue, which FIONREAD counts: typed bytes are never missed.
    pollfd p{s.Slave, POLLIN, 0};
    poll(&p, 1, 0);
    int typed = -1;
    return ioctl(s.Slave, FIONREAD, &typed) == 0 ? typed : -1;
}

bool WaitForIdle(PtySession& s, int timeoutMs) {
    Blocked last = Blocked::Busy;
    const bool idle = WaitUntil(
        s,
        [&](const PtySession& p) {
            if (BytesUnread(p) != 0) return false;
            last = WhatItWaitsIn(p.Pid);
            if (last != Blocked::Idle) return false;
            // Blocked for a key: what it wrote before is in the terminal by now.
            pollfd out{p.Master, POLLIN, 0};
            return poll(&out, 1, 0) == 0;
        },
        timeoutMs);
    if (!idle)
        Fail(s, last == Blocked::Unknown ? "cannot tell what the program waits in"
                                         : "the program did not come to wait for a key");
    return idle;
}

// The fields of /proc/PID/stat after the command's name: the state first, then the
// parent, the process group, the session, the terminal and its foreground group.
std::vector<std::string> StatFields(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) return fields;
    std::istringstream rest(line.substr(close + 1));
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

bool IsStopped(const PtySession& s) {
    const std::vector<std::string> fields = StatFields(s.Pid);
    return !fields.empty() && fields[0] == "T";
}

bool WaitForStop(PtySession& s, int timeoutMs) { return WaitUntil(s, IsStopped, timeoutMs); }

void Settle(PtySession& s, int ms) {
    const std::uint64_t end = NowMs() + static_cast<std::uint64_t>(ms);
    WaitUntil(
        s, [&](const PtySession&) { return NowMs() >= end; }, ms + 1000);
}

bool DeliverAnswers(PtySession& s, int timeoutMs) {
    const std::uint64_t end = NowMs() + static_cast<std::uint64_t>(timeoutMs);
    while (!s.HeldAnswers.empty() && NowMs() < end) Pump(s, 10);
    return s.HeldAnswers.empty();
}

std::string InputLeft(PtySession& s) {
    std::string left;
    termios was{};
    if (s.Slave < 0 || tcgetattr(s.Slave, &was) != 0) return left;
    // Out of canonical mode a partial line can be read too; nothing waits for more.
    termios now = was;
    now.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    now.c_cc[VMIN] = 0;
    now.c_cc[VTIME] = 0;
    tcsetattr(s.Slave, TCSANOW, &now);
    char buf[256];
    ssize_t n;
    while ((n = read(s.Slave, buf, sizeof buf)) > 0) left.append(buf, static_cast<std::size_t>(n));
    tcsetattr(s.Slave, TCSANOW, &was);
    return left;
}

void SignalProgram(PtySession& s, int sig) {
    if (s.Pid > 0 && !s.Exited) kill(s.Pid, sig);
}

bool JobHasTheTerminal(const PtySession& s) {
    // Asked of the program, not of the terminal: tcgetpgrp() answers only inside the
    // terminal's own session, which the tests are not.
    if (s.Pid <= 0) return false;
    const std::vector<std::string> fields = StatFields(s.Pid);
    constexpr std::size_t Group = 2, Foreground = 5;
    return fields.size() > Foreground && fields[Group] == fields[Foreground];
}

void ContinueJob(PtySession& s, bool inForeground) {
    if (s.WaitPid > 0 && s.WaitPid != s.Pid && !s.Exited)
        kill(s.WaitPid, inForeground ? SIGUSR1 : SIGUSR2);
}

void ResizeTerminal(PtySession& s, int rows, int cols) {
    vterm_set_size(s.Term, rows, cols);
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(s.Master, TIOCSWINSZ, &ws);
}

void HangUp(PtySession& s) {
    CloseFd(s.Master);
    // The program may still hold the terminal open through its own descriptors only.
    CloseFd(s.Slave);
}

ScreenCell CellOf(const PtySession& s, int row, int col) {
    ScreenCell out;
    VTermScreenCell cell{};
    if (!vterm_screen_get_cell(s.Screen, VTermPos{row - 1, col - 1}, &cell)) {
        out.Glyph = "?";
        return out;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        const std::uint32_t u = cell.chars[i];
        if (u < 0x80) {
            out.Glyph += static_cast<char>(u);
        } else if (u < 0x800) {
            out.Glyph += static_cast<char>(0xC0 | u >> 6);
            out.Glyph += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out.Glyph += static_cast<char>(0xE0 | u >> 12);
            out.Glyph += static_cast<char>(0x80 | (u >> 6 & 0x3F));
            out.Glyph += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out.Glyph += static_cast<char>(0xF0 | u >> 18);
            out.Glyph += static_cast<char>(0x80 | (u >> 12 & 0x3F));
            out.Glyph += static_cast<char>(0x80 | (u >> 6 & 0x3F));
            out.Glyph += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    if (out.Glyph.empty()) out.Glyph = " ";
    out.Fore = ColourOf(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
    out.Back = ColourOf(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
    out.Bold = cell.attrs.bold != 0;
    out.Underline = cell.attrs.underline != 0;
    out.Reverse = cell.attrs.reverse != 0;
    out.Blink = cell.attrs.blink != 0;
    return out;
}

ScreenCell PenNow(const PtySession& s) {
    ScreenCell pen;
    VTermState* state = vterm_obtain_state(s.Term);
    VTermValue v{};
    const auto flag = [&](VTermAttr attr) {
        return vterm_state_get_penattr(state, attr, &v) && v.boolean;
    };
    pen.Bold = flag(VTERM_ATTR_BOLD);
    pen.Underline = vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &v) && v.number != 0;
    pen.Reverse = flag(VTERM_ATTR_REVERSE);
    pen.Blink = flag(VTERM_ATTR_BLINK);
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
    pen.Fore = ColourOf(v.color, VTERM_COLOR_IS_DEFAULT_FG(&v.color));
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
    pen.Back = ColourOf(v.color, VTERM_COLOR_IS_DEFAULT_BG(&v.color));
    return pen;
}

std::string ScreenText(const PtySession& s, int row, int col, int length) {
    std::string text;
    for (int c = col; c < col + length; ++c) text += CellOf(s, row, c).Glyph;
    return text;
}

std::string ScreenRow(const PtySession& s, int row) {
    int rows = 0, cols = 0;
    vterm_get_size(s.Term, &rows, &cols);
    return ScreenText(s, row, 1, cols);
}

std::string ScreenDump(const PtySession& s) {
    std::string dump;
    if (!s.Failure.empty()) dump += "harness: " + s.Failure + "\n";
    if (s.Term == nullptr) return dump;
    int rows = 0, cols = 0;
    vterm_get_size(s.Term, &rows, &cols);
    dump += "screen:\n";
    for (int r = 1; r <= rows; ++r) dump += ScreenRow(s, r) + "|\n";
    return dump + "stderr: " + s.Stderr;
}

void CursorPosition(const PtySession& s, int& row, int& col) {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(s.Term), &pos);
    row = pos.row + 1;
    col = pos.col + 1;
}

int ExitCode(const PtySession& s) {
    return s.Exited && WIFEXITED(s.Status) ? WEXITSTATUS(s.Status) : -1;
}

int EndSignal(const PtySession& s) {
    return s.Exited && WIFSIGNALED(s.Status) ? WTERMSIG(s.Status) : 0;
}

bool SameTermios(const termios& a, const termios& b) { return TermiosDiff(a, b).empty(); }

std::string TermiosDiff(const termios& a, const termios& b) {
    std::ostringstream d;
    const auto flag = [&](const char* name, tcflag_t x, tcflag_t y) {
        if (x != y) d << name << " " << std::hex << x << " -> " << y << std::dec << "; ";
    };
    flag("iflag", a.c_iflag, b.c_iflag);
    flag("oflag", a.c_oflag, b.c_oflag);
    flag("cflag", a.c_cflag, b.c_cflag);
    flag("lflag", a.c_lflag, b.c_lflag);
    for (int i = 0; i < NCCS; ++i)
        if (a.c_cc[i] != b.c_cc[i])
            d << "c_cc[" << i << "] " << int(a.c_cc[i]) << " -> " << int(b.c_cc[i]) << "; ";
    if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b)) d << "speed; ";
    return d.str();
}

std::string InputForTheShell(PtySession& s, int timeoutMs) {
    static constexpr std::string_view Marker = "{end of input}";
    std::string left;
    if (s.Master < 0) return "(no terminal)";
    WriteMaster(s, Marker.data(), Marker.size());
    const std::uint64_t end = NowMs() + static_cast<std::uint64_t>(timeoutMs);
    for (;;) {
        left += InputLeft(s);
        const auto at = left.find(Marker);
        if (at != std::string::npos) return left.erase(at, Marker.size());
        if (NowMs() >= end) return left + " (the end marker did not come)";
        pollfd p{s.Slave, POLLIN, 0};
        poll(&p, 1, 10);
    }
}
