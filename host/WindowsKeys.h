// The Windows console's key records to BIOS keystrokes: the pure half of the console
// back-end's input. A record (ReadConsoleInputW's KEY_EVENT_RECORD) carries the
// virtual key, the set-1 scan code, the character and the state of each modifier, left
// and right apart, for every press and release: the shift byte comes out exact,
// right Shift included, with no terminal protocol. Nothing here calls the system, so
// tests drive it with records as Windows and Wine send them, on any host.
#pragma once
#include <cstdint>

#include "base/BiosKeys.h"
#include "base/KeyStroke.h"

// The control-key state of a record, as wincon.h numbers it.
constexpr std::uint32_t ConRightAlt = 0x0001;
constexpr std::uint32_t ConLeftAlt = 0x0002;
constexpr std::uint32_t ConRightCtrl = 0x0004;
constexpr std::uint32_t ConLeftCtrl = 0x0008;
constexpr std::uint32_t ConShift = 0x0010;
constexpr std::uint32_t ConNumLock = 0x0020;
constexpr std::uint32_t ConScrollLock = 0x0040;
constexpr std::uint32_t ConCapsLock = 0x0080;
constexpr std::uint32_t ConEnhanced = 0x0100;  // a gray key, or the right Ctrl or Alt

struct ConsoleKeyRecord {
    bool Down;
    std::uint16_t Repeat;  // wRepeatCount: a held key's presses in one record
    std::uint16_t VirtualKey;
    std::uint16_t ScanCode;
    char16_t Char;  // UTF-16 unit the layout types; 0 for none
    std::uint32_t State;
};

// The modifier keys held, as their own records have told: each Shift's side comes only
// from its own press (scan 2Ah left, 36h right); the state bits say only "a Shift".
constexpr std::uint8_t ConHeldLeftShift = 0x01;
constexpr std::uint8_t ConHeldRightShift = 0x02;
struct ConsoleKeyState {
    std::uint8_t HeldShifts = 0;
};

// The PC key a record stands for, or None (a modifier or lock key, a key the PC keyboard
// lacks). The virtual key decides where it names the key (the cursor and editing
// keys, the keypad's, the function keys), whether or not the record has ConEnhanced,
// which Wine leaves off; the scan code for the keys of the main block, so that a
// letter is the key in its place whatever the layout.
PcKey PcKeyOfRecord(const ConsoleKeyRecord& record);

// The shift byte of a record's moment: Ctrl and Alt from either side's bit, Shift on
// the side or sides held (left when no press told which), the lock states.
std::uint8_t ShiftOfRecord(const ConsoleKeyRecord& record, const ConsoleKeyState& state);

// Takes one record. A modifier key's press or release only changes state; a key's
// press gives the keystroke INT 16h function 0 would deliver (true), as the BIOS
// key-word table has it for the key and the shift byte, except that a character the
// layout types without Ctrl or Alt is taken as typed (a letter in its case, a
// non-ASCII one as its code page 437 code with scan 0, as Alt with the keypad gives
// it; Alt's release that carries a character composed on the keypad gives that).
// False for other releases and for what function 0 drops. A record's Repeat count is
// the caller's to honour.
bool TranslateConsoleKey(const ConsoleKeyRecord& record, ConsoleKeyState& state, KeyStroke& out);
