// The dispatch table of the main loop.
#include "shell/Commands.h"

#include "config/ConfigBlock.h"
#include "config/FileCommands.h"
#include "config/Patcher.h"
#include "dialogs/Dialogs.h"
#include "kit/Screen.h"
#include "shell/MenuTree.h"

void (*CommandStandIn)(std::int32_t key) = nullptr;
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

namespace {

struct CommandEntry {
    std::int32_t Key;
    Command Run;
};

// clang-format off
constexpr CommandEntry CommandTable[] = {
    // item key      command
    {HotKeyItem,     HotKeyCommand},
    {ColorsItem,     ColourDialog},
    {SoundItem,      SoundWindowDialog},
    {MarkerItem,     MarkerDialog},
    {SwapModeItem,   SwapModeDialog},
    {DiskSwapItem,   DiskSwapDialog},
    {GetItem,        GetItemCommand},
    {SaveItem,       SaveCommand},
    {ExitItem,       ExitCommand},
    {TsrItem,        nullptr},  // opens its pull-down; comes back only through Esc on the bar
    {FilesItem,      nullptr},  // likewise
};
// clang-format on

}  // namespace

Command CommandFor(std::int32_t key) {
    for (const CommandEntry& e : CommandTable)
        if (e.Key == key) return e.Run;
    return nullptr;
}

void RunCommand(std::int32_t key) {
    const Command run = CommandFor(key);
    if (!run) return;
    if (CommandStandIn)
        CommandStandIn(key);
    else
        run();
}
