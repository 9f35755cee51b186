// What the Linux console itself can tell about its keyboard: which string each
// function key sends under each keymap table, and the shift state held now. Both
// work only on a virtual console (not over ssh, not in a terminal emulator).
#pragma once
#include <cstdint>

#include "host/HostInput.h"

// The strings of F1 to F12 in the keymap tables of Shift, AltGr, Ctrl and Alt and
// their combinations, for the decoder. Returns how many were stored in out (at most
// capacity); 0 when the console cannot be asked.
int ReadConsoleKeymap(int fd, ConsoleKeyString* out, int capacity);
// The console's shift state (TIOCLINUX subcode 6); false when fd is no console.
bool ReadConsoleShift(int fd, std::uint8_t& state);
