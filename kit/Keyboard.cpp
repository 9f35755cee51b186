#include "kit/Keyboard.h"

std::uint8_t ShiftState = 0;

namespace {
KeyStroke Queue[TypeAheadSize];
int Head = 0;
int Count = 0;
unsigned long Pushed = 0;
unsigned long Taken = 0;
}  // namespace

void ResetKeyboard() {
    Head = 0;
    Count = 0;
    Pushed = 0;
    Taken = 0;
    ShiftState = 0;
}

bool PushKey(KeyStroke stroke) {
    if (Count == TypeAheadSize) return false;
    Queue[(Head + Count) % TypeAheadSize] = stroke;
    ++Count;
    ++Pushed;
    return true;
}

bool KeyReady() { return Count > 0; }
int QueuedKeys() { return Count; }
unsigned long KeysPushed() { return Pushed; }
unsigned long KeysTaken() { return Taken; }

KeyStroke TakeKey() {
    const KeyStroke stroke = Queue[Head];
    Head = (Head + 1) % TypeAheadSize;
    --Count;
    ++Taken;
    ShiftState = stroke.Shift;
    return stroke;
}
