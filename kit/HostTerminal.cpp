// Placeholder terminal back-end: raw mode, full redraws, a few keys.
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "kit/CodePage.h"
#include "kit/Host.h"
#include "kit/Keyboard.h"
#include "kit/Video.h"

namespace {
// Filled by HostStart and put back by HostStop, which Started keeps from restoring settings that
// were never read.
termios Saved;
bool Started = false;

// write may take only part of the text, so the rest is sent from off onward; an error ends the
// sending.
void Send(const std::string& s) {
    std::size_t off = 0;
    while (off < s.size()) {
        ssize_t n = write(STDOUT_FILENO, s.data() + off, s.size() - off);
        if (n <= 0) return;
        off += static_cast<std::size_t>(n);
    }
}

// A negative timeout waits without limit. Bytes that stand for no key here are dropped, so a call
// can return with nothing queued.
void ReadKeys(int timeoutMs) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return;
    unsigned char buf[64];
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    for (ssize_t i = 0; i < n; ++i) {
        unsigned char c = buf[i];
        if (c == 27) PushKey(KeyStroke{0x011B, 0});
        else if (c == 13) PushKey(KeyStroke{0x1C0D, 0});
        else if (c >= 32 && c < 127) PushKey(KeyStroke{static_cast<KeyWord>(c), 0});
    }
}
}  // namespace

bool HostStart(std::string& whyNot) {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &Saved) != 0) {
        whyNot = "standard input is not a terminal";
        return false;
    }
    termios raw = Saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    // The alternate screen leaves the user's own screen contents untouched until HostStop switches
    // back.
    Send("\x1b[?1049h");
    Started = true;
    return true;
}

void HostStop() {
    if (!Started) return;
    // Resets the colours and shows the cursor, which HostPresent may have hidden, before leaving
    // the alternate screen.
    Send("\x1b[0m\x1b[?25h\x1b[?1049l");
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &Saved);
    Started = false;
}

void HostPresent() {
    // PC colours have blue in bit 0 and red in bit 2, ANSI colours the other way round. Attribute
    // 14 is bright with low bits 6, which map to 3, giving code 93, bright yellow.
    static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    std::string out = "\x1b[H";
    for (int r = 0; r < ScreenRows; ++r) {
        out += "\x1b[" + std::to_string(r + 1) + ";1H";
        for (int c = 0; c < ScreenCols; ++c) {
            const Cell& cell = Video.Cells[r][c];
            // Bit 7 of the attribute is masked off, leaving eight backgrounds.
            const int fg = cell.Attr & 15, bg = (cell.Attr >> 4) & 7;
            out += "\x1b[0;" + std::to_string((fg & 8 ? 90 : 30) + ansi[fg & 7]) + ";" +
                   std::to_string(40 + ansi[bg]) + "m";
            out += GlyphUtf8(cell.Char);
        }
    }
    // The cursor position is 1-based like the terminal's, so it needs no + 1, unlike r above.
    out += "\x1b[" + std::to_string(Video.CursorRow) + ";" + std::to_string(Video.CursorCol) + "H";
    out += Video.Shape == CursorShape::Hidden ? "\x1b[?25l" : "\x1b[?25h";
    Send(out);
}

void HostWaitKey() {
    HostPresent();
    while (!KeyReady()) ReadKeys(-1);
}

void HostSleep(int ms) {
    HostPresent();
    const std::uint64_t end = HostNowMs() + static_cast<std::uint64_t>(ms);
    // ReadKeys returns as soon as input comes, so the time left is worked out afresh each round.
    for (std::uint64_t now = HostNowMs(); now < end; now = HostNowMs())
        ReadKeys(static_cast<int>(end - now));
}

void HostBell() { Send("\a"); }

std::uint64_t HostNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}
