// A BIOS-like keyboard service: a type-ahead queue of key words and the shift-state
// byte. The host back-end (or a test) puts keystrokes in; WaitKey takes them out.
// The mouse's queue (kit/Mouse.h) stands beside it.
#pragma once
#include <cstdint>

#include "host/KeyStroke.h"

// The shift-state byte (0040:0017): set to a keystroke's shift byte when WaitKey
// takes that keystroke from the queue.
extern std::uint8_t ShiftState;

// How many keystrokes the type-ahead queue holds; further ones are dropped, as a
// full BIOS buffer drops them.
constexpr int TypeAheadSize = 256;

// Empties the type-ahead queue and the mouse's queue.
void ResetKeyboard();
bool PushKey(KeyStroke stroke);  // false when the queue is full
bool KeyReady();
int QueuedKeys();

// Waits for a keystroke (blocking in the host) and returns its key word. Mouse
// events that come first are read and ignored.
KeyWord WaitKey();

// Takes the next keystroke without waiting; only when KeyReady.
KeyWord TakeKey();
// Keystrokes put into the queue and taken from it since the reset: the mouse queue
// keeps its events' places among the keys by them.
unsigned long KeysPushed();
unsigned long KeysTaken();
