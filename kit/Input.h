// The readers of the keyboard's and the mouse's queues together, in the order things
// came: what a program waits on for its next keystroke or click.
//
// A program takes the mouse where it reads keys: WaitKeyOrMouse turns a mouse event
// into the key that does the same on that screen (a table of MouseKeyArea), so a
// click and its key go down one path. WaitKey reads mouse events and ignores them,
// as it would ignore a key it does not know.
#pragma once
#include <span>

#include "base/KeyStroke.h"
#include "base/MouseEvent.h"

// Waits (blocking in the host) for a keystroke and returns it, with the shift byte
// that came with it. Mouse events that come first are read and ignored.
KeyStroke WaitKey();

// WaitKey for a key taken as it was pressed (a hot key): while it waits, the host asks
// the terminal for its fullest report of keys, so that the shift byte tells right Shift
// from left where the terminal can and Ctrl+Shift with a letter keeps its Shift, and a
// bare LF stays Ctrl+J (every other wait reads it as Enter).
KeyStroke WaitExactKey();

// Waits for the next keystroke or mouse event, whichever came first. True with
// stroke for a keystroke, false with event for a mouse event.
bool WaitKeyOrMouseEvent(KeyStroke& stroke, MouseEvent& event);

// Screen cells where a mouse event stands for a key: a press of the left button
// (Action Press) or a wheel step (WheelUp, WheelDown) on one of them is Key.
struct MouseKeyArea {
    int Top, Left, Bottom, Right;  // 1-based, inclusive
    MouseAction Action;
    KeyWord Key;
};

// The key event stands for in areas (the first area that holds it); false for none.
bool MouseKey(std::span<const MouseKeyArea> areas, const MouseEvent& event, KeyWord& key);
// Waits for a keystroke, or a mouse event that areas turn into a key, and returns it
// (a key from the mouse with the shift byte the event reported). Every other mouse
// event is read and ignored.
KeyStroke WaitKeyOrMouse(std::span<const MouseKeyArea> areas);
