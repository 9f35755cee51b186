// The main menu tree as tables, and BuildMainMenu, which hands them to the menu
// support in the order the tree is built.
#include "shell/MenuTree.h"

#include <iterator>
#include <string_view>

MenuColourSet MenuColors = StartMenuColors;

namespace {

struct MainMenuLevel {
    int Left, Top, HelpRow;
    MenuOrientation Orientation;
    const MenuFrameChars* Frame;
};

// clang-format off
constexpr MainMenuLevel BarLevel   = {4,  7, 6, MenuOrientation::Across, &BarFrame};
constexpr MainMenuLevel TsrLevel   = {39, 9, 6, MenuOrientation::Down,   &SubFrame};
constexpr MainMenuLevel FilesLevel = {60, 9, 6, MenuOrientation::Down,   &SubFrame};
// clang-format on

struct MainMenuItem {
    std::string_view Text;
    int Position;  // bar: column offset from the bar's left column; pull-down: line
    int Hot;       // 1-based index of the hot letter
    std::int32_t Key;
    std::string_view Help;
};

// Items in the order they are added, each with its help text on the line below.
// clang-format off
constexpr MainMenuItem MainMenuItems[] = {
    // text                       pos hot key
    // bar
    {"Hot key",                   2,  1,  HotKeyItem,
        "Define your special Hot Key that pops up ZOL"},
    {"Colors",                    11, 1,  ColorsItem,
        "Change the colors of the help window and marking block"},
    {"Sound or windows",          19, 1,  SoundItem,
        "Use sound or windows to notify user of results"},
    {"Marker position",           37, 1,  MarkerItem,
        "Set default location and size of marker block"},
    {"Tsr handling",              54, 1,  TsrItem,
        "Set TSR to use EMS, disk or full memory"},
    // pull-down of Tsr handling
    {"Swap memory or full TSR?",  1,  1,  SwapModeItem,
        "Use swap method (only 7k resident) or full TSR mode (about 70k)"},
    {"Force to disk swap?",       2,  1,  DiskSwapItem,
        "Use Disk Swap only, DO NOT use EMS even if available"},
    // bar
    {"Files",                     68, 1,  FilesItem,
        "Read the configuration and write the configuration to disk and exit"},
    // pull-down of Files
    {"Get",                       1,  1,  GetItem,
        "Get the configuration from ZOL.EXE"},
    {"Save",                      2,  1,  SaveItem,
        "Save the configuration in ZOL.EXE"},
    {"Exit to DOS",               3,  1,  ExitItem,
        "Exit the configuration system"},
};
// clang-format on
static_assert(std::size(MainMenuItems) == 11);

void OpenLevel(const MainMenuLevel& level) {
    OpenMenuLevel(level.Left, level.Top, level.HelpRow, level.Orientation, *level.Frame, MenuColors,
                  "");
}

// Adds the items first..last of the table.
void AddItems(int first, int last) {
    for (int i = first; i <= last; ++i) {
        const MainMenuItem& item = MainMenuItems[i];
        AddMenuItem(item.Text, item.Position, item.Hot, item.Key, item.Help);
    }
}

}  // namespace

MenuHandle BuildMainMenu() {
    const MenuHandle menu = CreateMenu("", nullptr);
    OpenLevel(BarLevel);
    AddItems(0, 4);  // Hot key .. Tsr handling
    OpenLevel(TsrLevel);
    AddItems(5, 6);  // Swap memory or full TSR?, Force to disk swap?
    CloseMenuLevel();
    AddItems(7, 7);  // Files
    OpenLevel(FilesLevel);
    AddItems(8, 10);  // Get, Save, Exit to DOS
    CloseMenuLevel();
    CloseMenuLevel();
    RewindMenu(menu);
    return menu;
}
