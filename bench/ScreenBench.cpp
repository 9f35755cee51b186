// Runs one program in an 80x25 pseudo-terminal and measures what a user on a slow
// link feels: the time from exec to the first complete frame (the end of the first
// burst of output), the bytes of that frame and of each change the given keys make,
// the CPU time, wake-ups and bytes while it waits idle for a key, and its peak RSS.
// The terminal is the end-to-end tests' harness (libvterm, which answers queries as
// a terminal would). Each change is also priced at its minimal encoding, from the
// screens before and after it: the changed cells' glyphs, one cursor move per run of
// changed cells and one SGR per change of attributes. Prints one JSON object.
//
// Each change's time is from its keys to the last byte of its burst. --min-ms makes
// every burst (the start-up's too) last at least that long before a quiet ends it,
// for screens that pause before they are done (a status window's pause); --env sets
// a variable of the program's environment (NAME=VALUE; a bare NAME removes it).
//
//   zolcfg_screenbench [--startup-only] [--idle SECONDS] [--dir DIR] [--min-ms MS]
//                      [--env NAME=VALUE]... [--action NAME=KEYS]... [--exit KEYS]
//                      -- PROGRAM ARGS...
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/PtyScreen.h"

namespace {

constexpr int Rows = 25, Cols = 80;
constexpr int QuietMs = 300;    // no output for this long: the burst is over
constexpr int LimitMs = 10000;  // no burst lasts longer

struct Snapshot {
    std::vector<ScreenCell> Cells = std::vector<ScreenCell>(Rows * Cols);
    int CursorRow = 0, CursorCol = 0;
    bool CursorVisible = true;
};

bool SamePen(const ScreenCell& a, const ScreenCell& b) {
    return a.Fore == b.Fore && a.Back == b.Back && a.Bold == b.Bold && a.Underline == b.Underline &&
           a.Reverse == b.Reverse && a.Blink == b.Blink;
}

Snapshot Take(const PtySession& t) {
    Snapshot s;
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c)
            s.Cells[static_cast<std::size_t>(r * Cols + c)] = CellOf(t, r + 1, c + 1);
    CursorPosition(t, s.CursorRow, s.CursorCol);
    s.CursorVisible = t.CursorVisible;
    return s;
}

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

int MoveCost(int row, int col) { return 4 + Digits(row) + Digits(col); }  // ESC [ r ; c H

int ColourCost(const CellColour& colour, bool back) {
    if (colour.Default) return 2;                                  // 39 / 49
    if (colour.Indexed && colour.Index < 8) return 2;              // 30-37 / 40-47
    if (colour.Indexed && colour.Index < 16) return back ? 3 : 2;  // 90-97 / 100-107
    if (colour.Indexed) return 5 + Digits(colour.Index);           // 38;5;n
    const int rgb = static_cast<int>(colour.Rgb);                  // 38;2;r;g;b
    return 5 + Digits(rgb >> 16 & 0xFF) + Digits(rgb >> 8 & 0xFF) + Digits(rgb & 0xFF) + 2;
}

// ESC [ and m around the parameters that differ, separated by ';'.
int SgrCost(const ScreenCell& from, const ScreenCell& to) {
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
long MinimalBytes(const Snapshot& a, const Snapshot& b, ScreenCell& pen) {
    long n = 0;
    for (int r = 0; r < Rows; ++r) {
        bool inRun = false;
        for (int c = 0; c < Cols; ++c) {
            const ScreenCell& want = b.Cells[static_cast<std::size_t>(r * Cols + c)];
            if (a.Cells[static_cast<std::size_t>(r * Cols + c)] == want) {
                inRun = false;
                continue;
            }
            if (!inRun) n += MoveCost(r + 1, c + 1);
            inRun = true;
            if (!SamePen(pen, want)) {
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

// Reads until the output has been quiet for QuietMs, and at least minMs have passed
// since start, feeding the terminal.
Burst ReadBurst(PtySession& t, ScreenCell& framePen, double start, int minMs) {
    Burst b;
    double last = PtyNowMs();
    Snapshot before = Take(t);
    for (;;) {
        const double now = PtyNowMs();
        const double quietFrom = std::max(last, start + minMs);
        const int wait = static_cast<int>(quietFrom + QuietMs - now);
        if (wait <= 0 || now - last > LimitMs + minMs) break;
        const int n = ReadOutput(t, wait);
        if (n == 0) continue;
        if (n < 0) {
            b.Ended = true;
            break;
        }
        last = PtyNowMs();
        b.LastByteMs = last;
        b.Bytes += n;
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

}  // namespace

int main(int argc, char** argv) {
    bool startupOnly = false;
    double idleSeconds = 5;
    int minMs = 0;
    std::vector<std::string> env;
    std::string dir, exitKeys;
    std::vector<std::pair<std::string, std::string>> actions;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--startup-only")
            startupOnly = true;
        else if (a == "--idle" && i + 1 < argc)
            idleSeconds = std::atof(argv[++i]);
        else if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--exit" && i + 1 < argc)
            exitKeys = argv[++i];
        else if (a == "--min-ms" && i + 1 < argc)
            minMs = std::atoi(argv[++i]);
        else if (a == "--env" && i + 1 < argc)
            env.emplace_back(argv[++i]);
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

    PtySession t;
    PtyOptions o;
    o.Rows = Rows;
    o.Cols = Cols;
    o.WorkDir = dir;
    o.Program = argv[i];
    o.Args.assign(argv + i + 1, argv + argc);
    o.Env = env;
    if (!StartProgram(t, o)) {
        std::fprintf(stderr, "zolcfg_screenbench: %s\n", t.Failure.c_str());
        return 2;
    }

    const Snapshot blank = Take(t);
    ScreenCell pen;  // the terminal's default pen
    ScreenCell framePen;
    Burst first = ReadBurst(t, framePen, t.StartMs, minMs);
    const Snapshot shown = Take(t);
    const long firstMinimal = MinimalBytes(blank, shown, pen);

    std::ostringstream json;
    json << "{\"startup_ms\": " << (first.LastByteMs > 0 ? first.LastByteMs - t.StartMs : -1)
         << ", \"first_bytes\": " << first.Bytes << ", \"first_minimal\": " << firstMinimal;

    Snapshot before = shown;
    if (!startupOnly) {
        json << ", \"changes\": [";
        bool comma = false;
        for (const auto& [name, keys] : actions) {
            const double sent = PtyNowMs();
            SendBytes(t, keys);
            ScreenCell changePen = pen;
            Burst b = ReadBurst(t, framePen, sent, minMs);
            const Snapshot after = Take(t);
            const long minimal = MinimalBytes(before, after, changePen);
            long changed = 0;
            for (std::size_t c = 0; c < before.Cells.size(); ++c)
                changed += before.Cells[c] == after.Cells[c] ? 0 : 1;
            pen = changePen;
            json << (comma ? ", " : "") << "{\"name\": \"" << name
                 << "\", \"ms\": " << (b.LastByteMs > 0 ? b.LastByteMs - sent : -1)
                 << ", \"bytes\": " << b.Bytes << ", \"minimal\": " << minimal
                 << ", \"frame_minimal\": " << b.FrameMinimal << ", \"cells\": " << changed << "}";
            comma = true;
            before = after;
        }
        json << "]";

        const Usage u0 = UsageOf(t.Pid);
        long idleBytes = 0;
        const double idleEnd = PtyNowMs() + idleSeconds * 1000;
        for (double now = PtyNowMs(); now < idleEnd; now = PtyNowMs()) {
            const int n = ReadOutput(t, static_cast<int>(idleEnd - now) + 1);
            if (n < 0) break;
            idleBytes += n;
        }
        const Usage u1 = UsageOf(t.Pid);
        json << ", \"idle_cpu_ms\": " << u1.CpuMs - u0.CpuMs
             << ", \"idle_wakeups\": " << u1.Switches - u0.Switches
             << ", \"idle_bytes\": " << idleBytes;
    }

    if (!exitKeys.empty())
        SendBytes(t, exitKeys);
    else
        SignalProgram(t, SIGTERM);
    // Reads on while waiting, so the program never blocks on a full terminal.
    if (!WaitForExit(t, 3000)) {
        SignalProgram(t, SIGKILL);
        WaitForExit(t, 3000);
    }
    json << ", \"rss_kib\": " << t.Usage.ru_maxrss
         << ", \"exit\": " << (ExitCode(t) >= 0 ? ExitCode(t) : 128 + EndSignal(t)) << "}";
    std::puts(json.str().c_str());
    return t.Exited ? 0 : 1;
}
