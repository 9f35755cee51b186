// Runs one program in an 80x25 pseudo-terminal and measures what a user on a slow
// link feels: the time from exec to the first complete frame (the end of the first
// burst of output), the bytes of that frame and of each change the given keys make,
// the CPU time, wake-ups and bytes while it waits idle for a key, and its peak RSS.
// The terminal is libvterm, which answers queries as a terminal would. Each change
// is also priced at its minimal encoding, from the screens before and after it: the
// changed cells' glyphs, one cursor move per run of changed cells and one SGR per
// change of attributes. Prints one JSON object.
//
//   zolcfg_screenbench [--startup-only] [--idle SECONDS] [--dir DIR]
//                      [--action NAME=KEYS]... [--exit KEYS] -- PROGRAM ARGS...
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int Rows = 25, Cols = 80;
constexpr int QuietMs = 300;     // no output for this long: the burst is over
constexpr int LimitMs = 10000;   // no burst lasts longer

double NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct Term {
    VTerm* Vt = nullptr;
    VTermScreen* Screen = nullptr;
    int Master = -1;
    bool CursorVisible = true;
};

void OnOutput(const char* bytes, std::size_t len, void* user) {
    auto& t = *static_cast<Term*>(user);
    while (len > 0) {
        const ssize_t n = write(t.Master, bytes, len);
        if (n <= 0) return;
        bytes += n;
        len -= static_cast<std::size_t>(n);
    }
}

int OnProp(VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Term*>(user)->CursorVisible = val->boolean;
    return 1;
}

const VTermScreenCallbacks Callbacks = {nullptr, nullptr, nullptr, OnProp,
                                        nullptr, nullptr, nullptr, nullptr};

// What one cell shows, comparable as a whole.
struct Look {
    std::string Glyph;
    int Fore = -1, Back = -1;  // palette index; -1 default; >= 256 an RGB value + 256
    bool Bold = false, Underline = false, Reverse = false, Blink = false;
    bool SamePen(const Look& o) const {
        return Fore == o.Fore && Back == o.Back && Bold == o.Bold && Underline == o.Underline &&
               Reverse == o.Reverse && Blink == o.Blink;
    }
    bool operator==(const Look& o) const { return Glyph == o.Glyph && SamePen(o); }
};

struct Snapshot {
    std::vector<Look> Cells = std::vector<Look>(Rows * Cols);
    int CursorRow = 0, CursorCol = 0;
    bool CursorVisible = true;
};

void AppendUtf8(std::string& s, std::uint32_t u) {
    if (u < 0x80) {
        s += static_cast<char>(u);
    } else if (u < 0x800) {
        s += static_cast<char>(0xC0 | u >> 6);
        s += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        s += static_cast<char>(0xE0 | u >> 12);
        s += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | u >> 18);
        s += static_cast<char>(0x80 | (u >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (u & 0x3F));
    }
}

int ColourOf(const VTermColor& c, bool isDefault) {
    if (isDefault) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return 256 + (c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue);
}

Snapshot Take(const Term& t) {
    Snapshot s;
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(t.Screen, VTermPos{r, c}, &cell);
            Look& l = s.Cells[static_cast<std::size_t>(r * Cols + c)];
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
                AppendUtf8(l.Glyph, cell.chars[i]);
            if (l.Glyph.empty()) l.Glyph = " ";
            l.Fore = ColourOf(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
            l.Back = ColourOf(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
            l.Bold = cell.attrs.bold;
            l.Underline = cell.attrs.underline;
            l.Reverse = cell.attrs.reverse;
            l.Blink = cell.attrs.blink;
        }
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(t.Vt), &pos);
    s.CursorRow = pos.row + 1;
    s.CursorCol = pos.col + 1;
    s.CursorVisible = t.CursorVisible;
    return s;
}

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

int MoveCost(int row, int col) { return 4 + Digits(row) + Digits(col); }  // ESC [ r ; c H

int ColourCost(int colour, bool back) {
    if (colour < 0) return 2;                          // 39 / 49
    if (colour < 8) return 2;                          // 30-37 / 40-47
    if (colour < 16) return back ? 3 : 2;              // 90-97 / 100-107
    if (colour < 256) return 5 + Digits(colour);       // 38;5;n
    const int rgb = colour - 256;                      // 38;2;r;g;b
    return 5 + Digits(rgb >> 16 & 0xFF) + Digits(rgb >> 8 & 0xFF) + Digits(rgb & 0xFF) + 2;
}

// ESC [ and m around the parameters that differ, separated by ';'.
int SgrCost(const Look& from, const Look& to) {
    std::vector<int> parts;
    if (from.Fore != to.Fore) parts.push_back(ColourCost(to.Fore, false));
    if (from.Back != to.Back) parts.push_back(ColourCost(to.Back, true));
    if (from.Bold != to.Bold) parts.push_back(to.Bold ? 1 : 2);
    if (from.Underline != to.Underline) parts.push_back(to.Underline ? 1 : 2);
    if (from.Reverse != to.Reverse) parts.push_back(to.Reverse ? 1 : 2);
    if (from.Blink != to.Blink) parts.push_back(to.Blink ? 1 : 2);
    if (parts.empty()) return 0;
    int n = 3 + static_cast<int>(parts.size()) - 1;
    for (int p : parts) n += p;
    return n;
}

// The minimal encoding of the change from a to b; pen is the terminal's SGR state
// before it and is left as it is after.
long MinimalBytes(const Snapshot& a, const Snapshot& b, Look& pen) {
    long n = 0;
    for (int r = 0; r < Rows; ++r) {
        bool inRun = false;
        for (int c = 0; c < Cols; ++c) {
            const Look& want = b.Cells[static_cast<std::size_t>(r * Cols + c)];
            if (a.Cells[static_cast<std::size_t>(r * Cols + c)] == want) {
                inRun = false;
                continue;
            }
            if (!inRun) n += MoveCost(r + 1, c + 1);
            inRun = true;
            if (!pen.SamePen(want)) {
                n += SgrCost(pen, want);
                pen = want;
            }
            n += static_cast<long>(want.Glyph.size());
        }
    }
    if (b.CursorVisible != a.CursorVisible) n += 6;  // ESC [ ? 2 5 h / l
    if (b.CursorVisible && (b.CursorRow != a.CursorRow || b.CursorCol != a.CursorCol))
        n += MoveCost(b.CursorRow, b.CursorCol);
    return n;
}

struct Burst {
    long Bytes = 0;
    double LastByteMs = 0;  // when its last byte came
    long FrameMinimal = 0;  // the minimal encodings of each read's change, summed
    bool Ended = false;     // the program closed the terminal
};

// Reads until the output has been quiet for QuietMs, feeding the terminal.
Burst ReadBurst(Term& t, Look& framePen) {
    Burst b;
    char buf[65536];
    double last = NowMs();
    Snapshot before = Take(t);
    for (;;) {
        const double now = NowMs();
        const int wait = static_cast<int>(last + QuietMs - now);
        if (wait <= 0 || now - last > LimitMs) break;
        pollfd p{t.Master, POLLIN, 0};
        if (poll(&p, 1, wait) <= 0) continue;
        const ssize_t n = read(t.Master, buf, sizeof buf);
        if (n <= 0) {
            b.Ended = true;
            break;
        }
        last = NowMs();
        b.LastByteMs = last;
        b.Bytes += n;
        vterm_input_write(t.Vt, buf, static_cast<std::size_t>(n));
        Snapshot after = Take(t);
        b.FrameMinimal += MinimalBytes(before, after, framePen);
        before = std::move(after);
    }
    return b;
}

struct Usage {
    double CpuMs = 0;
    long Switches = 0;
};

Usage UsageOf(pid_t pid) {
    Usage u;
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0, waitNs = 0;
    if (sched >> ns >> waitNs) u.CpuMs = ns / 1e6;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            u.Switches += std::atol(line.substr(line.find(':') + 1).c_str());
    return u;
}

void SendKeys(const Term& t, const std::string& keys) {
    if (write(t.Master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        std::perror("write");
}

}  // namespace

int main(int argc, char** argv) {
    bool startupOnly = false;
    double idleSeconds = 5;
    std::string dir, exitKeys;
    std::vector<std::pair<std::string, std::string>> actions;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--startup-only") startupOnly = true;
        else if (a == "--idle" && i + 1 < argc) idleSeconds = std::atof(argv[++i]);
        else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
        else if (a == "--exit" && i + 1 < argc) exitKeys = argv[++i];
        else if (a == "--action" && i + 1 < argc) {
            const std::string v = argv[++i];
            const auto eq = v.find('=');
            actions.emplace_back(v.substr(0, eq), eq == std::string::npos ? "" : v.substr(eq + 1));
        } else {
            std::fprintf(stderr, "zolcfg_screenbench: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (i >= argc) {
        std::fputs("usage: zolcfg_screenbench [options] -- PROGRAM ARGS...\n", stderr);
        return 2;
    }

    Term t;
    t.Vt = vterm_new(Rows, Cols);
    vterm_set_utf8(t.Vt, 1);
    vterm_output_set_callback(t.Vt, OnOutput, &t);
    t.Screen = vterm_obtain_screen(t.Vt);
    vterm_screen_enable_altscreen(t.Screen, 1);
    vterm_screen_set_callbacks(t.Screen, &Callbacks, &t);
    vterm_screen_reset(t.Screen, 1);

    winsize ws{};
    ws.ws_row = Rows;
    ws.ws_col = Cols;
    const double start = NowMs();
    const pid_t pid = forkpty(&t.Master, nullptr, nullptr, &ws);
    if (pid < 0) {
        std::perror("forkpty");
        return 2;
    }
    if (pid == 0) {
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        unsetenv("LC_ALL");
        unsetenv("COLORTERM");
        execvp(argv[i], argv + i);
        _exit(127);
    }

    const Snapshot blank = Take(t);
    Look pen;  // the terminal's default pen
    Look framePen;
    Burst first = ReadBurst(t, framePen);
    const Snapshot shown = Take(t);
    const long firstMinimal = MinimalBytes(blank, shown, pen);

    std::ostringstream json;
    json << "{\"startup_ms\": " << (first.LastByteMs > 0 ? first.LastByteMs - start : -1)
         << ", \"first_bytes\": " << first.Bytes << ", \"first_minimal\": " << firstMinimal;

    Snapshot before = shown;
    if (!startupOnly) {
        json << ", \"changes\": [";
        bool comma = false;
        for (const auto& [name, keys] : actions) {
            SendKeys(t, keys);
            Look changePen = pen;
            Burst b = ReadBurst(t, framePen);
            const Snapshot after = Take(t);
            const long minimal = MinimalBytes(before, after, changePen);
            long changed = 0;
            for (int c = 0; c < Rows * Cols; ++c) changed += !(before.Cells[static_cast<std::size_t>(c)] == after.Cells[static_cast<std::size_t>(c)]);
            pen = changePen;
            json << (comma ? ", " : "") << "{\"name\": \"" << name << "\", \"bytes\": " << b.Bytes
                 << ", \"minimal\": " << minimal << ", \"frame_minimal\": " << b.FrameMinimal
                 << ", \"cells\": " << changed << "}";
            comma = true;
            before = after;
        }
        json << "]";

        const Usage u0 = UsageOf(pid);
        long idleBytes = 0;
        const double idleEnd = NowMs() + idleSeconds * 1000;
        char buf[4096];
        for (double now = NowMs(); now < idleEnd; now = NowMs()) {
            pollfd p{t.Master, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(idleEnd - now) + 1) <= 0) continue;
            const ssize_t n = read(t.Master, buf, sizeof buf);
            if (n <= 0) break;
            idleBytes += n;
            vterm_input_write(t.Vt, buf, static_cast<std::size_t>(n));
        }
        const Usage u1 = UsageOf(pid);
        json << ", \"idle_cpu_ms\": " << u1.CpuMs - u0.CpuMs
             << ", \"idle_wakeups\": " << u1.Switches - u0.Switches
             << ", \"idle_bytes\": " << idleBytes;
    }

    if (!exitKeys.empty()) SendKeys(t, exitKeys);
    else kill(pid, SIGTERM);
    // Drain until the program closes its side, so it never blocks on a full terminal.
    const double giveUp = NowMs() + 3000;
    int status = 0;
    rusage ru{};
    pid_t done = 0;
    char buf[4096];
    while ((done = wait4(pid, &status, WNOHANG, &ru)) == 0) {
        if (NowMs() > giveUp) kill(pid, SIGKILL);
        pollfd p{t.Master, POLLIN, 0};
        if (poll(&p, 1, 20) > 0 && read(t.Master, buf, sizeof buf) <= 0) {
            done = wait4(pid, &status, 0, &ru);
            break;
        }
    }
    json << ", \"rss_kib\": " << ru.ru_maxrss << ", \"exit\": "
         << (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) << "}";
    std::puts(json.str().c_str());
    vterm_free(t.Vt);
    close(t.Master);
    return done == pid ? 0 : 1;
}
