// The main menu tree as nested tables, and BuildMainMenu, which hands them to the
// menu support in the order the tree is built.
#include "shell/MenuTree.h"

#include <string_view>

#include "dialogs/Dialogs.h"
#include "dialogs/FileCommands.h"

MenuColourSet MenuColors = StartMenuColors;

namespace {

// The item of a switch setting: the key its row gives it, its yes/no dialog as the
// command, its first letter hot. A name no row has does not compile.
template <SettingName N>
void SwitchCommand() {
    SwitchDialog(SettingNamed<N>());
}
template <SettingName N>
constexpr MenuTreeItem SwitchItem(std::string_view text, int position, std::string_view help) {
    return {text, position, 1, SettingNamed<N>().Item, help, SwitchCommand<N>, nullptr};
}

// Bar items that open a pull-down run nothing: their keys come back only through Esc
// on the bar.
// clang-format off
constexpr MenuTreeItem TsrItems[] = {
    SwitchItem<"SwapMode">("Swap memory or full TSR?", 1,
        "Use swap method (only 7k resident) or full TSR mode (about 70k)"),
    SwitchItem<"AllowEms">("Force to disk swap?", 2,
        "Use Disk Swap only, DO NOT use EMS even if available"),
};
constexpr MenuTreeItem FilesItems[] = {
    // text                       pos hot key
    {"Get",                       1,  1,  GetItem,
        "Get the configuration from ZOL.EXE", GetItemCommand, nullptr},
    {"Save",                      2,  1,  SaveItem,
        "Save the configuration in ZOL.EXE", SaveCommand, nullptr},
    {"Exit to DOS",               3,  1,  ExitItem,
        "Exit the configuration system", ExitCommand, nullptr},
};
//                                    left top help orientation              frame
constexpr MenuTreeLevel TsrLevel   = {39,  9,  6,   MenuOrientation::Down,   &SubFrame, TsrItems};
constexpr MenuTreeLevel FilesLevel = {60,  9,  6,   MenuOrientation::Down,   &SubFrame, FilesItems};
constexpr MenuTreeItem BarItems[] = {
    {"Hot key",                   2,  1,  HotKeyItem,
        "Define your special Hot Key that pops up ZOL", HotKeyCommand, nullptr},
    {"Colors",                    11, 1,  ColorsItem,
        "Change the colors of the help window and marking block", ColourDialog, nullptr},
    SwitchItem<"SoundNotify">("Sound or windows", 19,
        "Use sound or windows to notify user of results"),
    {"Marker position",           37, 1,  MarkerItem,
        "Set default location and size of marker block", MarkerDialog, nullptr},
    {"Tsr handling",              54, 1,  TsrItem,
        "Set TSR to use EMS, disk or full memory", nullptr, &TsrLevel},
    {"Files",                     68, 1,  FilesItem,
        "Read the configuration and write the configuration to disk and exit", nullptr,
        &FilesLevel},
};
constexpr MenuTreeLevel BarLevel   = {4,   7,  6,   MenuOrientation::Across, &BarFrame, BarItems};
// clang-format on

void BuildLevel(const MenuTreeLevel& level) {
    OpenMenuLevel(level.Left, level.Top, level.HelpRow, level.Orientation, *level.Frame, MenuColors,
                  "");
    for (const MenuTreeItem& item : level.Items) {
        AddMenuItem(item.Text, item.Position, item.Hot, item.Key, item.Help);
        if (item.PullDown) BuildLevel(*item.PullDown);
    }
    CloseMenuLevel();
}

const MenuTreeItem* FindItem(const MenuTreeLevel& level, std::int32_t key) {
    for (const MenuTreeItem& item : level.Items) {
        if (item.Key == key) return &item;
        if (item.PullDown)
            if (const MenuTreeItem* found = FindItem(*item.PullDown, key)) return found;
    }
    return nullptr;
}

bool FindPath(const MenuTreeLevel& level, std::int32_t key, std::string& path) {
    for (const MenuTreeItem& item : level.Items) {
        if (item.Key == key) {
            path = std::string(item.Text);
            return true;
        }
        if (item.PullDown && FindPath(*item.PullDown, key, path)) {
            path = std::string(item.Text) + " > " + path;
            return true;
        }
    }
    return false;
}

}  // namespace

const MenuTreeLevel& MainMenuTree() { return BarLevel; }

MenuHandle BuildMainMenu() {
    const MenuHandle menu = CreateMenu("", nullptr);
    BuildLevel(BarLevel);
    RewindMenu(menu);
    return menu;
}

Command CommandFor(std::int32_t key) {
    const MenuTreeItem* item = FindItem(BarLevel, key);
    return item ? item->Run : nullptr;
}

std::string MenuPathTo(std::int32_t key) {
    std::string path;
    return FindPath(BarLevel, key, path) ? path : std::string();
}
