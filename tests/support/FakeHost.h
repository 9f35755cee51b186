// The host of the tests: a clock the test controls, keys queued by the test, and a
// timeline of the pauses and bells with the screen shown at each.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "host/Host.h"
#include "kit/Keyboard.h"
#include "kit/Mouse.h"
#include "kit/Video.h"

struct TimelineEvent {
    enum Kind { PauseEvent, BellEvent } What;
    int Ms;              // the pause's length; 0 for a bell
    std::uint64_t AtMs;  // the test clock when it began
    VideoMemory Screen;  // what the screen showed
};

extern std::vector<TimelineEvent> Timeline;
// Off: pauses and bells still pass the clock but are not kept (long soak runs).
extern bool KeepTimeline;
extern std::uint64_t FakeNowMs;
extern int FakePresents;
extern int FakeBells;  // every bell, kept or not

// Thrown by WaitKey when the test's keys are used up and StopWhenKeysRunOut is set
// (or after many dry reads otherwise, so a wrong path can never hang a test).
struct KeysRanOut {};
extern bool StopWhenKeysRunOut;
// Called first when the program waits for a key and the test's keys are used up;
// keys it queues reach the program as if typed then. nullptr (the default): none.
extern void (*WhenKeysRunOut)();
// Called each time the program puts the screen on the terminal (HostPresent, and
// before a pause or a key wait), with Video as shown. nullptr (the default): none.
extern void (*WhenPresented)();

// What the program last told HostUseMouse: Wanted is false only for Off (true, and
// Default, after ResetFakeHost).
extern bool FakeMouseWanted;
extern MouseChoice FakeMouseChoice;
// Whether the program waits for exact keys now (HostExactKeys), and how many times it
// began to since ResetFakeHost.
extern bool FakeExactKeys;
extern int FakeExactWaits;

// ResetKit, ResetConfigBlock is not included (config is above the kit), the clock
// at 0, an empty timeline, StopWhenKeysRunOut off, no WhenKeysRunOut.
void ResetFakeHost();

void QueueKeys(std::initializer_list<KeyWord> keys, std::uint8_t shift = 0);
void QueueKey(KeyWord key, std::uint8_t shift = 0);
// Mouse events, queued after the keys queued so far and before those queued later.
void QueueMouse(MouseAction action, int row, int col, std::uint8_t button = MouseLeft,
                std::uint8_t shift = 0);
// A press and a release of button at (row, col).
void QueueClick(int row, int col, std::uint8_t button = MouseLeft);
// steps wheel steps at (row, col): up for negative, down for positive.
void QueueWheel(int row, int col, int steps);
// Printable ASCII as a US keyboard types it (capitals and symbols with left Shift).
void TypeText(std::string_view text);

// Pauses only (explode steps included), in order: their lengths.
std::vector<int> PauseLengths();
int BellCount();

// Screen reading: characters as UTF-8 glyphs, attributes separately.
std::string RowText(int row);
std::string RowText(const VideoMemory& screen, int row);
std::string TextAt(int row, int col, int length);
std::string TextAt(const VideoMemory& screen, int row, int col, int length);
std::uint8_t AttrAt(int row, int col);
std::vector<std::uint8_t> RowAttrs(int row);
// n copies of a glyph, e.g. a frame line: Repeat("═", 10).
std::string Repeat(const char* glyph, int n);
// text with blanks up to the screen width.
std::string Padded(std::string text);
// Every attribute of the cells from (row, col) for length cells equals attr.
bool AttrsAre(int row, int col, int length, std::uint8_t attr);
