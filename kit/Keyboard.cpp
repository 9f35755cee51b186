#include "kit/Keyboard.h"

#include "host/Host.h"

std::uint8_t ShiftState = 0;

namespace {
KeyStroke Queue[TypeAheadSize];
int Head = 0;
int Count = 0;
}  // namespace

void ResetKeyboard() {
    Head = 0;
    Count = 0;
    ShiftState = 0;
}

bool PushKey(KeyStroke stroke) {
    if (Count == TypeAheadSize) return false;
    Queue[(Head + Count) % TypeAheadSize] = stroke;
    ++Count;
    return true;
}

bool KeyReady() { return Count > 0; }
int QueuedKeys() { return Count; }

KeyWord WaitKey() {
    while (Count == 0) HostWaitKey();
    const KeyStroke stroke = Queue[Head];
    Head = (Head + 1) % TypeAheadSize;
    --Count;
    ShiftState = stroke.Shift;
    return stroke.Key;
}
