/*
 * Commands that guard unsaved changes: a refused question returns before anything is read or
 * ended, and leaving raises a flag for the caller's loop instead of ending the program.
 */
#include "shell/Commands.h"

#include "config/ConfigBlock.h"
#include "dialogs/Dialogs.h"
#include "dialogs/FileCommands.h"
#include "kit/Screen.h"

bool ExitChosen = false;

void HotKeyCommand() { HotKeyDialog(HotKeyCode(), ConfigBlock.HotKeyName); }

void GetItemCommand() {
    if (UnsavedChanges() && !DropChangesDialog("Get and lose your changes?")) return;
    GetCommand();
}

void ExitCommand() {
    if (UnsavedChanges() && !DropChangesDialog("Exit to DOS without saving?")) return;
    ExitChosen = true;
    ShowTextCursor();
    ClearScreen();
}
