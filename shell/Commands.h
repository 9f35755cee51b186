// What the main loop runs for each item key of the main menu.
#pragma once
#include <cstdint>

using Command = void (*)();

// The command bound to an item key, or nullptr for keys that run nothing (the bar
// items that only open pull-downs, and any unknown key).
Command CommandFor(std::int32_t key);

// Runs the command bound to key, if any.
void RunCommand(std::int32_t key);

// "Hot key": the hot key dialog on the block's hot key code and name.
void HotKeyCommand();
// "Get": asks first when memory holds changes not saved, which Get would drop.
void GetItemCommand();
// "Exit to DOS": asks first when memory holds changes not saved; then, unless the
// answer was no, the normal cursor and a blank screen, and ExitChosen is set.
void ExitCommand();

// Set once "Exit to DOS" has gone ahead: the main loop then ends.
extern bool ExitChosen;

// For tests only: when set, RunCommand calls it with the key instead of the bound
// command, so the loop can be watched without running the dialogs.
extern void (*CommandStandIn)(std::int32_t key);
