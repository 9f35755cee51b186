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
// "Exit to DOS": the normal cursor and a blank screen; the main loop then ends.
void ExitCommand();

// For tests only: when set, RunCommand calls it with the key instead of the bound
// command, so the loop can be watched without running the dialogs.
extern void (*CommandStandIn)(std::int32_t key);
