// The setting dialogs behind the menu items. Each is modal: it opens one window over
// the menu, edits fields of ConfigBlock in place, and closes its window again.
#pragma once
#include <cstdint>

#include "config/ConfigBlock.h"

// Foreground of every dialog window and dialog text, always on black: 14 (yellow),
// or 15 (white) with the monochrome switch.
extern std::uint8_t DialogFore;

// The yes/no dialog of a switch setting: the question of its row, answered into its
// byte.
void SwitchDialog(const Setting& s);
void MarkerDialog();                                           // "Marker position"
void ColourDialog();                                           // "Colors"
void HotKeyDialog(WordRef hotKeyCode, NameField& hotKeyName);  // "Hot key"
// Asks question ("Exit to DOS without saving?") over changes not saved; true for Y,
// false for N or Enter.
bool DropChangesDialog(const char* question);
// Asks whether Save may write over settings another program put into ZOL.EXE since
// it was last read or written; true for Y, false for N or Enter.
bool OverwriteChangeDialog();
