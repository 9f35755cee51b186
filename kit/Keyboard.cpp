/*
 * Keeps keystrokes in a ring inside one global record, first in, first out; Pushed and Taken go on
 * counting while Head wraps.
 */
#include "kit/Keyboard.h"

KeyboardData Keyboard;

void ResetKeyboard() { Keyboard = KeyboardData{}; }

bool PushKey(KeyStroke stroke) {
    if (Keyboard.Count == TypeAheadSize) return false;
    // With Head 250 and Count 10 the stroke goes to slot 260 % 256 = 4.
    Keyboard.Queue[(Keyboard.Head + Keyboard.Count) % TypeAheadSize] = stroke;
    ++Keyboard.Count;
    ++Keyboard.Pushed;
    return true;
}

bool KeyReady() { return Keyboard.Count > 0; }
int QueuedKeys() { return Keyboard.Count; }
unsigned long KeysPushed() { return Keyboard.Pushed; }
unsigned long KeysTaken() { return Keyboard.Taken; }

KeyStroke TakeKey() {
    const KeyStroke stroke = Keyboard.Queue[Keyboard.Head];
    Keyboard.Head = (Keyboard.Head + 1) % TypeAheadSize;
    --Keyboard.Count;
    ++Keyboard.Taken;
    Keyboard.ShiftState = stroke.Shift;
    return stroke;
}
