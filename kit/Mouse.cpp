#include "kit/Mouse.h"

#include "host/Host.h"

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

bool WaitKeyOrMouseEvent(KeyWord& key, MouseEvent& event) {
    for (;;) {
        if (Count > 0 && Queue[Head].KeysBefore <= KeysTaken()) {
            event = Queue[Head].Event;
            Head = (Head + 1) % MouseQueueSize;
            --Count;
            return false;
        }
        if (KeyReady()) {
            key = TakeKey();
            return true;
        }
        HostWaitKey();
    }
}

bool MouseKey(std::span<const MouseKeyArea> areas, const MouseEvent& event, KeyWord& key) {
    if (event.Action == MouseAction::Release) return false;
    if (event.Action == MouseAction::Press && event.Button != MouseLeft) return false;
    for (const MouseKeyArea& a : areas) {
        if (a.Action != event.Action) continue;
        if (event.Row < a.Top || event.Row > a.Bottom || event.Col < a.Left || event.Col > a.Right)
            continue;
        key = a.Key;
        return true;
    }
    return false;
}

KeyWord WaitKeyOrMouse(std::span<const MouseKeyArea> areas) {
    for (;;) {
        KeyWord key = 0;
        MouseEvent event{};
        if (WaitKeyOrMouseEvent(key, event) || MouseKey(areas, event, key)) return key;
    }
}
