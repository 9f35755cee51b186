// A mouse service shaped like the DOS mouse driver's (INT 33h): the buttons held and
// the text cell under the pointer (function 3), and a queue of presses, releases and
// wheel steps beside the keyboard's type-ahead queue, kept in the order they came
// among the keys. The host back-end (or a test) puts events in with PushMouse; the
// readers below take them out together with the keys.
//
// A program takes the mouse where it reads keys: WaitKeyOrMouse turns a mouse event
// into the key that does the same on that screen (a table of MouseKeyArea), so a
// click and its key go down one path. WaitKey reads mouse events and ignores them,
// as it would ignore a key it does not know.
#pragma once
#include <cstdint>
#include <span>

#include "host/MouseEvent.h"
#include "kit/Keyboard.h"

// How many mouse events the queue holds; further ones are dropped.
constexpr int MouseQueueSize = 64;

void ResetMouse();
// Queues an event and updates the button state and the pointer's cell at once, as
// the driver does when the mouse moves. False when the queue is full.
bool PushMouse(const MouseEvent& event);
int QueuedMouseEvents();

// The buttons held (MouseLeft, MouseRight, MouseMiddle).
std::uint8_t MouseButtons();
// The cell under the pointer, 1-based, where the last event put it (the terminal
// reports no mere motion); 0 and 0 before any event and off the screen.
void MousePosition(int& row, int& col);

// Waits (blocking in the host) for the next keystroke or mouse event, whichever came
// first. True with key for a keystroke (ShiftState set as by WaitKey), false with
// event for a mouse event.
bool WaitKeyOrMouseEvent(KeyWord& key, MouseEvent& event);

// Screen cells where a mouse event stands for a key: a press of the left button
// (Action Press) or a wheel step (WheelUp, WheelDown) on one of them is Key.
struct MouseKeyArea {
    int Top, Left, Bottom, Right;  // 1-based, inclusive
    MouseAction Action;
    KeyWord Key;
};

// The key event stands for in areas (the first area that holds it); false for none.
bool MouseKey(std::span<const MouseKeyArea> areas, const MouseEvent& event, KeyWord& key);
// Waits for a keystroke, or a mouse event that areas turn into a key, and returns the
// key. Every other mouse event is read and ignored.
KeyWord WaitKeyOrMouse(std::span<const MouseKeyArea> areas);
