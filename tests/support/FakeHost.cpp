/*
 * Plays the terminal for the tests: the Host functions keep their state in globals and touch no
 * real screen, keyboard or clock. Input goes through the kit's own queues, and HostSleep moves the
 * clock on without waiting. ResetFakeHost must come before a test sets its flags and hooks,
 * because it puts them back to their defaults.
 */
#include "tests/support/FakeHost.h"

#include <gtest/gtest.h>

#include "base/CodePage.h"
#include "base/KeyLayout.h"
#include "host/Host.h"
#include "kit/Kit.h"
#include "kit/Mouse.h"
#include "kit/Screen.h"

// Another object defining this same name cannot be linked into the program: the linker reports a
// duplicate symbol.
void OnlyOneHostBackEndPerProgram() {}

std::vector<TimelineEvent> Timeline;
bool KeepTimeline = true;
std::uint64_t FakeNowMs = 0;
int FakePresents = 0;
int FakeBells = 0;
bool StopWhenKeysRunOut = false;
bool FakeMouseWanted = true;
MouseChoice FakeMouseChoice = MouseChoice::Default;
bool FakeExactKeys = false;
int FakeExactWaits = 0;
void (*WhenKeysRunOut)() = nullptr;
void (*WhenPresented)() = nullptr;

namespace {
// Key waits that found no keys, no help from the hook and no stop flag, since ResetFakeHost; keys
// queued in between do not set it back. The first 20 get Esc, the 21st throws.
int DryReads = 0;
constexpr int MaxDryReads = 20;
}  // namespace

void HostConnect(const VideoMemory*, KeySink, MouseSink) {}
void HostUseMouse(MouseChoice choice) {
    FakeMouseChoice = choice;
    FakeMouseWanted = choice != MouseChoice::Off;
}
void HostExactKeys(bool on) {
    FakeExactKeys = on;
    if (on) ++FakeExactWaits;
}
bool HostStart(std::string&) { return true; }
void HostStop() {}
void HostPresent() {
    ++FakePresents;
    if (WhenPresented) WhenPresented();
}

void HostWaitKey() {
    HostPresent();
    // The hook comes before the stop flag, so keys it queues keep the run going; if it queues
    // none, the wait ends as it would without a hook.
    if (WhenKeysRunOut != nullptr) {
        WhenKeysRunOut();
        if (KeyReady()) return;
    }
    if (StopWhenKeysRunOut) throw KeysRanOut{};
    if (++DryReads > MaxDryReads) throw KeysRanOut{};
    ADD_FAILURE() << "the program waited for a key after the test's keys ran out; answering Esc";
    PushKey(KeyStroke{0x011B, 0});
}

void HostSleep(int ms) {
    HostPresent();
    // Kept before the clock moves, so AtMs is the start: pauses of 1000 and 2000 from 0 are kept
    // at 0 and 1000, and the clock ends at 3000.
    if (KeepTimeline)
        Timeline.push_back(TimelineEvent{TimelineEvent::PauseEvent, ms, FakeNowMs, Video});
    FakeNowMs += static_cast<std::uint64_t>(ms);
}

void HostBell() {
    ++FakeBells;
    if (KeepTimeline)
        Timeline.push_back(TimelineEvent{TimelineEvent::BellEvent, 0, FakeNowMs, Video});
}

std::uint64_t HostNowMs() { return FakeNowMs; }
int HostViewTop() { return 0; }

void ResetFakeHost() {
    ResetKit();
    Timeline.clear();
    FakeNowMs = 0;
    FakePresents = 0;
    DryReads = 0;
    StopWhenKeysRunOut = false;
    WhenKeysRunOut = nullptr;
    WhenPresented = nullptr;
    KeepTimeline = true;
    FakeBells = 0;
    FakeMouseWanted = true;
    FakeMouseChoice = MouseChoice::Default;
    FakeExactKeys = false;
    FakeExactWaits = 0;
}

void QueueKey(KeyWord key, std::uint8_t shift) {
    if (!PushKey(KeyStroke{key, shift})) ADD_FAILURE() << "type-ahead queue full";
}

void QueueKeys(std::initializer_list<KeyWord> keys, std::uint8_t shift) {
    for (KeyWord k : keys) QueueKey(k, shift);
}

void QueueMouse(MouseAction action, int row, int col, std::uint8_t button, std::uint8_t shift) {
    if (!PushMouse(MouseEvent{action, button, row, col, shift}))
        ADD_FAILURE() << "mouse queue full";
}

void QueueClick(int row, int col, std::uint8_t button) {
    QueueMouse(MouseAction::Press, row, col, button);
    QueueMouse(MouseAction::Release, row, col, button);
}

void QueueWheel(int row, int col, int steps) {
    for (int i = 0; i < (steps < 0 ? -steps : steps); ++i)
        QueueMouse(steps < 0 ? MouseAction::WheelUp : MouseAction::WheelDown, row, col, 0);
}

void TypeText(std::string_view text) {
    for (const char c : text) {
        const std::uint8_t scan = ScanOfTypedChar(c);
        if (scan == 0) {
            ADD_FAILURE() << "TypeText cannot type " << int(c);
            continue;
        }
        // Scan code and character make one word: 's' is 0x1F73 without Shift, 'S' is 0x1F53 with
        // left Shift.
        QueueKey(MakeKeyWord(scan, static_cast<std::uint8_t>(c)),
                 TypedWithShift(c) ? ShiftLeft : 0);
    }
}

std::vector<int> PauseLengths() {
    std::vector<int> out;
    for (const auto& e : Timeline)
        if (e.What == TimelineEvent::PauseEvent) out.push_back(e.Ms);
    return out;
}

int BellCount() {
    int n = 0;
    // Counts kept bells, so bells rung with KeepTimeline off show in FakeBells alone.
    for (const auto& e : Timeline) n += e.What == TimelineEvent::BellEvent;
    return n;
}

std::string TextAt(const VideoMemory& screen, int row, int col, int length) {
    std::string out;
    // Rows and columns start at 1, and cells past the right edge are dropped: from ScreenCols with
    // length 5 comes one glyph.
    for (int c = col; c < col + length && c <= ScreenCols; ++c)
        out += GlyphUtf8(screen.Cells[row - 1][c - 1].Char);
    return out;
}

std::string TextAt(int row, int col, int length) { return TextAt(Video, row, col, length); }
std::string RowText(const VideoMemory& screen, int row) {
    return TextAt(screen, row, 1, ScreenCols);
}
std::string RowText(int row) { return RowText(Video, row); }

std::uint8_t AttrAt(int row, int col) { return Video.Cells[row - 1][col - 1].Attr; }

std::vector<std::uint8_t> RowAttrs(int row) {
    std::vector<std::uint8_t> out;
    for (const auto& cell : Video.Cells[row - 1]) out.push_back(cell.Attr);
    return out;
}

// Unlike TextAt this does not stop at the right edge, so the whole run must lie on the row; length
// 0 gives true.
bool AttrsAre(int row, int col, int length, std::uint8_t attr) {
    for (int c = col; c < col + length; ++c)
        if (Video.Cells[row - 1][c - 1].Attr != attr) return false;
    return true;
}

std::string Repeat(const char* glyph, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += glyph;
    return out;
}

std::string Padded(std::string text) {
    // The width is counted in bytes, so this suits ASCII text; anything longer than ScreenCols is
    // cut.
    text.resize(ScreenCols, ' ');
    return text;
}
