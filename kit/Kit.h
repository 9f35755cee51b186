// The text-window kit as a whole: where a program (or a test) starts it. The kit's
// parts are Video (the screen), Keyboard (the type-ahead queue), Mouse (the mouse
// service and its queue), Screen (writes, cursor, pauses), Windows (the window stack
// and boxes), Prompts (yes/no and number fields) and Menu (pull-down menus); each
// service keeps its state in one record. Below the kit, the host (host/Host.h) shows
// the screen and decodes the keyboard and the mouse; the files are the file layer's
// (files/), beside the kit.
#pragma once
#include <string>

#include "base/MouseEvent.h"

// Puts the kit (screen, windows, box characters, menu, text attribute) in its
// start-up state and connects it to the host. The type-ahead and mouse queues are
// kept: keys typed before the program started wait for it, as in the BIOS buffer.
void StartKit();
// StartKit with an empty keyboard and mouse. Tests call it before each case.
void ResetKit();

// Whether the terminal is asked for mouse reports (base/MouseEvent.h). Called before
// TakeTerminal.
void UseMouse(MouseChoice choice);
// Takes the terminal for the kit's screen; false, with a one-line reason, when it
// cannot be used.
bool TakeTerminal(std::string& whyNot);
// Gives the terminal back exactly as it was found. Safe to call twice.
void GiveTerminalBack();
