/*
 * Resets the kit's services and hands the host the screen record and the functions that queue its
 * input.
 */
#include "kit/Kit.h"

#include "host/Host.h"
#include "kit/Keyboard.h"
#include "kit/Menu.h"
#include "kit/Mouse.h"
#include "kit/Screen.h"
#include "kit/Windows.h"

void StartKit() {
    ResetVideo();
    ResetWindows();
    ResetMenus();
    HostConnect(&Video, PushKey, PushMouse);
    const Cell* under = CellAt(Video.CursorRow, Video.CursorCol);
    // Bit 7 is cleared, so 0x87 under the cursor gives 0x07.
    TextAttr = under->Attr & 0x7F;
}

void UseMouse(MouseChoice choice) { HostUseMouse(choice); }
bool TakeTerminal(std::string& whyNot) { return HostStart(whyNot); }
void GiveTerminalBack() { HostStop(); }

void ResetKit() {
    ResetKeyboard();
    ResetMouse();
    StartKit();
}
