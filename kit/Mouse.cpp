#include "kit/Mouse.h"

#include "kit/Keyboard.h"

namespace {

struct QueuedMouse {
    MouseEvent Event;
    // Keystrokes that had gone into the type-ahead queue when this event came: it is
    // next once they have all been taken.
    unsigned long KeysBefore;
};

QueuedMouse Queue[MouseQueueSize];
int Head = 0;
int Count = 0;
std::uint8_t Buttons = 0;
int PointerRow = 0, PointerCol = 0;

}  // namespace

void ResetMouse() {
    Head = 0;
    Count = 0;
    Buttons = 0;
    PointerRow = 0;
    PointerCol = 0;
}

bool PushMouse(const MouseEvent& event) {
    if (event.Action == MouseAction::Press) Buttons |= event.Button;
    if (event.Action == MouseAction::Release) Buttons &= static_cast<std::uint8_t>(~event.Button);
    PointerRow = event.Row;
    PointerCol = event.Col;
    if (Count == MouseQueueSize) return false;
    Queue[(Head + Count) % MouseQueueSize] = QueuedMouse{event, KeysPushed()};
    ++Count;
    return true;
}

int QueuedMouseEvents() { return Count; }

std::uint8_t MouseButtons() { return Buttons; }

void MousePosition(int& row, int& col) {
    row = PointerRow;
    col = PointerCol;
}

bool MouseEventDue() { return Count > 0 && Queue[Head].KeysBefore <= KeysTaken(); }

MouseEvent TakeMouseEvent() {
    const MouseEvent event = Queue[Head].Event;
    Head = (Head + 1) % MouseQueueSize;
    --Count;
    return event;
}
