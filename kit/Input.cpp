/*
 * Blocks until a keystroke or mouse event is there, and can turn the event into a key.
 * WaitKeyOrMouseEvent is the loop under the other waits: WaitKeyOrMouse looks up its events with
 * MouseKey, WaitKey does the same with no areas, and WaitExactKey puts the host's exact mode
 * around WaitKey.
 */
#include "kit/Input.h"

#include "host/Host.h"
#include "kit/Keyboard.h"
#include "kit/Mouse.h"

bool WaitKeyOrMouseEvent(KeyStroke& stroke, MouseEvent& event) {
    for (;;) {
        if (MouseEventDue()) {
            event = TakeMouseEvent();
            return false;
        }
        if (KeyReady()) {
            stroke = TakeKey();
            return true;
        }
        HostWaitKey();
    }
}

KeyStroke WaitKey() { return WaitKeyOrMouse({}); }

KeyStroke WaitExactKey() {
    HostExactKeys(true);
    const KeyStroke stroke = WaitKey();
    HostExactKeys(false);
    return stroke;
}

bool MouseKey(std::span<const MouseKeyArea> areas, const MouseEvent& event, KeyWord& key) {
    // Only the press of a click counts, so that it does not give its key twice.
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

KeyStroke WaitKeyOrMouse(std::span<const MouseKeyArea> areas) {
    for (;;) {
        KeyStroke stroke{};
        MouseEvent event{};
        if (WaitKeyOrMouseEvent(stroke, event)) return stroke;
        if (MouseKey(areas, event, stroke.Key)) return KeyStroke{stroke.Key, event.Shift};
    }
}
