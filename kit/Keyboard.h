// A BIOS-like keyboard service: a type-ahead queue of keystrokes and the shift-state
// byte. The host back-end (or a test) puts keystrokes in; the readers of kit/Input.h
// take them out, with the mouse's events (kit/Mouse.h) in their places among them.
#pragma once
#include <cstdint>

#include "base/KeyStroke.h"

// How many keystrokes the type-ahead queue holds; further ones are dropped, as a
// full BIOS buffer drops them.
constexpr int TypeAheadSize = 256;

// The service's state, as the BIOS keeps its own in its data area: the type-ahead
// queue and the shift-state byte.
struct KeyboardData {
    KeyStroke Queue[TypeAheadSize];
    int Head = 0;  // the next keystroke to take
    int Count = 0;
    // Keystrokes put into the queue and taken from it since the reset.
    unsigned long Pushed = 0, Taken = 0;
    // The shift-state byte (0040:0017): set to a keystroke's shift byte when it is
    // taken from the queue.
    std::uint8_t ShiftState = 0;
};
extern KeyboardData Keyboard;

// Empties the type-ahead queue.
void ResetKeyboard();
bool PushKey(KeyStroke stroke);  // false when the queue is full
bool KeyReady();
int QueuedKeys();

// Takes the next keystroke without waiting; only when KeyReady.
KeyStroke TakeKey();
// Keystrokes put into the queue and taken from it since the reset: the mouse queue
// keeps its events' places among the keys by them.
unsigned long KeysPushed();
unsigned long KeysTaken();
