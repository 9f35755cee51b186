// The terminal modes the back-end sets, as one table of on and off texts, and the texts
// that go from one set of modes to another or give the terminal back. Pure: the
// back-end keeps which modes are on (a ModeSet) and sends what these build.
#pragma once
#include <cstdint>
#include <string>

#include "host/HostOutput.h"

// In the order they are set; each is undone in the reverse order.
enum class TermMode : std::uint8_t {
    AltScreen,     // the alternate screen, the cursor saved with it
    PasteOff,      // bracketed paste off (it is off again on the way out)
    MetaEscape,    // xterm's metaSendsEscape: Alt with a key as ESC and the key
    OtherKeys,     // xterm's modifyOtherKeys 1: Ctrl and Alt combinations reported
    OtherKeysAll,  // and level 2 over it, for an exact key: those with a control byte too
    Kitty,         // kitty's keyboard flags 1 (disambiguate), pushed
    KittyExact,    // and over them flags 1, 2 and 8, for an exact key: modifier keys too
    Mouse,         // mouse reports of button presses and releases, in the SGR form
};
constexpr int TermModeCount = 8;

// A set of modes, one bit a mode: an int, as a signal handler reads it whole.
using ModeSet = int;
constexpr ModeSet ModeBit(TermMode m) { return 1 << static_cast<int>(m); }
constexpr bool HasMode(ModeSet set, TermMode m) { return (set & ModeBit(m)) != 0; }

struct TermModeRow {
    TermMode Mode;
    const char* On;
    const char* Off;
    // While it is on, the terminal sends reports of its own (clicks, key releases):
    // leaving turns it off and waits for the terminal's answer behind it, so that no
    // report is left for the shell.
    bool Reports;
};
extern const TermModeRow TermModeTable[TermModeCount];

const TermModeRow& RowOf(TermMode m);

// A text built without allocating, so that a signal handler can build it: what does
// not fit is left off whole.
struct FixedText {
    char Text[200];
    int Length = 0;
};
void AddText(FixedText& out, const char* s);

// Adds the text that takes the terminal from the modes in from to those in to: the
// modes that go off in reverse order, then those that come on in order.
void AddModeChange(ModeSet from, ModeSet to, FixedText& out);
std::string ModeChangeText(ModeSet from, ModeSet to);

// The text that gives the terminal back from the modes in on and from what frames may
// have left (line graphics, the cursor's shape and visibility, the pen): CAN first,
// which ends any sequence a signal cut in half; the modes off in reverse order; the
// alternate screen left last.
void BuildRestoreText(ModeSet on, const FrameOptions& frame, FixedText& out);

// The modes of on that make the terminal send reports.
ModeSet ReportingModes(ModeSet on);

// How the modes go in a run. At the start: the alternate screen and bracketed paste
// off; the keyboard modes where the terminal takes them (not the Linux console); the
// mouse where it is used.
ModeSet StartModes(bool keyboardModes, bool mouse);
// The terminal answered the kitty query: our flags pushed, and the exact key's over them
// when an exact key is waited for.
ModeSet WithKittyAnswer(ModeSet on, bool exact);
// An exact key waited for (exact) or no longer: kitty's flags for every key over ours
// where it answered, else modifyOtherKeys 2; then back to ours (and to level 1, also
// where kitty's answer came during the wait).
ModeSet WithExactKeys(ModeSet on, bool exact, bool keyboardModes);
// What sets the modes of on again on a terminal that a program run while we were
// stopped from outside may have changed, where the alternate screen and the cursor saved
// with it still stand (switching again would save the cursor over the one saved for the
// shell's screen): our kitty flags popped and pushed again, so that the stack keeps its
// depth; the keyboard, paste and mouse modes set again.
std::string ModesAgainText(ModeSet on);
