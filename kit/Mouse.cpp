#include "kit/Mouse.h"

#include "kit/Keyboard.h"

namespace {

struct QueuedMouse {
    MouseEvent Event;
    // Keystrokes that had gone into the type-ahead queue when this event came: it is
    // next once they have all been taken.
    unsigned long KeysBefore;
};

// The service's state, as the driver keeps its own: the queue, the buttons held and
// the cell under the pointer.
struct MouseData {
    QueuedMouse Queue[MouseQueueSize];
    int Head = 0;  // the next event to take
    int Count = 0;
    std::uint8_t Buttons = 0;
    int PointerRow = 0, PointerCol = 0;
};
MouseData Mouse;

}  // namespace

void ResetMouse() { Mouse = MouseData{}; }

bool PushMouse(const MouseEvent& event) {
    if (event.Action == MouseAction::Press) Mouse.Buttons |= event.Button;
    if (event.Action == MouseAction::Release)
        Mouse.Buttons &= static_cast<std::uint8_t>(~event.Button);
    Mouse.PointerRow = event.Row;
    Mouse.PointerCol = event.Col;
    if (Mouse.Count == MouseQueueSize) return false;
    Mouse.Queue[(Mouse.Head + Mouse.Count) % MouseQueueSize] = QueuedMouse{event, KeysPushed()};
    ++Mouse.Count;
    return true;
}

int QueuedMouseEvents() { return Mouse.Count; }

std::uint8_t MouseButtons() { return Mouse.Buttons; }

void MousePosition(int& row, int& col) {
    row = Mouse.PointerRow;
    col = Mouse.PointerCol;
}

bool MouseEventDue() {
    return Mouse.Count > 0 && Mouse.Queue[Mouse.Head].KeysBefore <= KeysTaken();
}

MouseEvent TakeMouseEvent() {
    const MouseEvent event = Mouse.Queue[Mouse.Head].Event;
    Mouse.Head = (Mouse.Head + 1) % MouseQueueSize;
    --Mouse.Count;
    return event;
}
