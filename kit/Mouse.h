// A mouse service shaped like the DOS mouse driver's (INT 33h): the buttons held and
// the text cell under the pointer (function 3), and a queue of presses, releases and
// wheel steps beside the keyboard's type-ahead queue, kept in the order they came
// among the keys. The host back-end (or a test) puts events in with PushMouse; the
// readers of kit/Input.h take them out together with the keys.
#pragma once
#include <cstdint>

#include "base/MouseEvent.h"

// How many mouse events the queue holds; further ones are dropped.
constexpr int MouseQueueSize = 64;

void ResetMouse();
// Queues an event and updates the button state and the pointer's cell at once, as
// the driver does when the mouse moves. False when the queue is full.
bool PushMouse(const MouseEvent& event);
int QueuedMouseEvents();
// Whether the next event is due: every keystroke that came before it has been taken.
bool MouseEventDue();
// Takes the next event; only when MouseEventDue.
MouseEvent TakeMouseEvent();

// The buttons held (MouseLeft, MouseRight, MouseMiddle).
std::uint8_t MouseButtons();
// The cell under the pointer, 1-based, where the last event put it (the terminal
// reports no mere motion); 0 and 0 before any event and off the screen.
void MousePosition(int& row, int& col);
