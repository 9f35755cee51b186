// The main menu tree as nested tables, and BuildMainMenu, which hands them to the
// menu support in the order the tree is built.
#include "shell/MenuTree.h"

#include <span>
#include <string_view>

#include "dialogs/Dialogs.h"
#include "dialogs/FileCommands.h"

MenuColourSet MenuColors = StartMenuColors;

namespace {

struct MenuLevelData;

struct MainMenuItem {
    std::string_view Text;
    int Position;  // bar: column offset from the bar's left column; pull-down: line
    int Hot;       // 1-based index of the hot letter
    std::int32_t Key;
    std::string_view Help;
    Command Run;                    // what the main loop runs for the key; nullptr: nothing
    const MenuLevelData* PullDown;  // the level this item opens; nullptr: none
};

struct MenuLevelData {
    int Left, Top, HelpRow;
    MenuOrientation Orientation;
    const MenuFrameChars* Frame;
    std::span<const MainMenuItem> Items;
};

// Each level's items in the order they are added; an item's pull-down is built right
// after it. Bar items that open a pull-down run nothing: their keys come back only
// through Esc on the bar.
// clang-format off
constexpr MainMenuItem TsrItems[] = {
    // text                       pos hot key
    {"Swap memory or full TSR?",  1,  1,  SwapModeItem,
        "Use swap method (only 7k resident) or full TSR mode (about 70k)", SwapModeDialog, nullptr},
    {"Force to disk swap?",       2,  1,  DiskSwapItem,
        "Use Disk Swap only, DO NOT use EMS even if available", DiskSwapDialog, nullptr},
};
constexpr MainMenuItem FilesItems[] = {
    {"Get",                       1,  1,  GetItem,
        "Get the configuration from ZOL.EXE", GetItemCommand, nullptr},
    {"Save",                      2,  1,  SaveItem,
        "Save the configuration in ZOL.EXE", SaveCommand, nullptr},
    {"Exit to DOS",               3,  1,  ExitItem,
        "Exit the configuration system", ExitCommand, nullptr},
};
//                                    left top help orientation              frame
constexpr MenuLevelData TsrLevel   = {39,  9,  6,   MenuOrientation::Down,   &SubFrame, TsrItems};
constexpr MenuLevelData FilesLevel = {60,  9,  6,   MenuOrientation::Down,   &SubFrame, FilesItems};
constexpr MainMenuItem BarItems[] = {
    {"Hot key",                   2,  1,  HotKeyItem,
        "Define your special Hot Key that pops up ZOL", HotKeyCommand, nullptr},
    {"Colors",                    11, 1,  ColorsItem,
        "Change the colors of the help window and marking block", ColourDialog, nullptr},
    {"Sound or windows",          19, 1,  SoundItem,
        "Use sound or windows to notify user of results", SoundWindowDialog, nullptr},
    {"Marker position",           37, 1,  MarkerItem,
        "Set default location and size of marker block", MarkerDialog, nullptr},
    {"Tsr handling",              54, 1,  TsrItem,
        "Set TSR to use EMS, disk or full memory", nullptr, &TsrLevel},
    {"Files",                     68, 1,  FilesItem,
        "Read the configuration and write the configuration to disk and exit", nullptr,
        &FilesLevel},
};
constexpr MenuLevelData BarLevel   = {4,   7,  6,   MenuOrientation::Across, &BarFrame, BarItems};
// clang-format on

void BuildLevel(const MenuLevelData& level) {
    OpenMenuLevel(level.Left, level.Top, level.HelpRow, level.Orientation, *level.Frame, MenuColors,
                  "");
    for (const MainMenuItem& item : level.Items) {
        AddMenuItem(item.Text, item.Position, item.Hot, item.Key, item.Help);
        if (item.PullDown) BuildLevel(*item.PullDown);
    }
    CloseMenuLevel();
}

const MainMenuItem* FindItem(const MenuLevelData& level, std::int32_t key) {
    for (const MainMenuItem& item : level.Items) {
        if (item.Key == key) return &item;
        if (item.PullDown)
            if (const MainMenuItem* found = FindItem(*item.PullDown, key)) return found;
    }
    return nullptr;
}

bool FindPath(const MenuLevelData& level, std::string_view text, std::string& path) {
    for (const MainMenuItem& item : level.Items) {
        if (item.Text == text) {
            path = std::string(item.Text);
            return true;
        }
        if (item.PullDown && FindPath(*item.PullDown, text, path)) {
            path = std::string(item.Text) + " > " + path;
            return true;
        }
    }
    return false;
}

}  // namespace

MenuHandle BuildMainMenu() {
    const MenuHandle menu = CreateMenu("", nullptr);
    BuildLevel(BarLevel);
    RewindMenu(menu);
    return menu;
}

Command CommandFor(std::int32_t key) {
    const MainMenuItem* item = FindItem(BarLevel, key);
    return item ? item->Run : nullptr;
}

std::string MenuPathTo(std::string_view item) {
    std::string path;
    return FindPath(BarLevel, item, path) ? path : std::string();
}
