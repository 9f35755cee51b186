// The commands of the main menu that are the shell's own; the dialogs and the file
// commands are the others. Which command each item runs is the menu tree's
// (shell/MenuTree.h).
#pragma once
#include <cstdint>

using Command = void (*)();

// "Hot key": the hot key dialog on the block's hot key code and name.
void HotKeyCommand();
// "Get": asks first when memory holds changes not saved, which Get would drop.
void GetItemCommand();
// "Exit to DOS": asks first when memory holds changes not saved; then, unless the
// answer was no, the normal cursor and a blank screen, and ExitChosen is set.
void ExitCommand();

// Set once "Exit to DOS" has gone ahead: the main loop then ends.
extern bool ExitChosen;
