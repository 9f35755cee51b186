// The main menu: a bar of six items, two of them with pull-downs, and a help line
// above the bar. The item keys are what the main loop dispatches on.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "config/ConfigBlock.h"
#include "kit/Menu.h"
#include "shell/Commands.h"

// Item keys of the main menu. The items whose dialogs set settings have the keys the
// settings' table gives them (config/ConfigBlock.h): HotKeyItem, ColorsItem,
// MarkerItem, and each switch's Item.
constexpr std::int32_t TsrItem = 60;
constexpr std::int32_t FilesItem = 0;
constexpr std::int32_t GetItem = 40;
constexpr std::int32_t SaveItem = 41;
constexpr std::int32_t ExitItem = 42;

// Menu colours by use: frame, header, item text, highlighted item, hot letter, help line.
// clang-format off
constexpr MenuColourSet StartMenuColors = {0x0E, 0x2E, 0x03, 0x1E, 0x0B, 0x0E};
constexpr MenuColourSet MonoMenuColors  = {0x0F, 0x0F, 0x07, 0x70, 0x0F, 0x0F};
// Frames: top-left, bottom-left, top-right, bottom-right, horizontal, vertical.
constexpr MenuFrameChars BarFrame = {201, 200, 187, 188, 205, 186};  // ╔ ╚ ╗ ╝ ═ ║
constexpr MenuFrameChars SubFrame = {203, 200, 203, 188, 205, 186};  // ╦ ╚ ╦ ╝ ═ ║
// clang-format on

// The colours every menu level copies when it is opened: StartMenuColors, or
// MonoMenuColors once the monochrome switch is seen.
extern MenuColourSet MenuColors;

// The tree as tables: each level's place and items, in the order they are added; an
// item's pull-down is built right after it. BuildMainMenu hands them to the menu
// support; the tests take the items, their keys and the levels' places from here.
struct MenuTreeLevel;
struct MenuTreeItem {
    std::string_view Text;
    int Position;  // bar: column offset from the bar's left column; pull-down: line
    int Hot;       // 1-based index of the hot letter
    std::int32_t Key;
    std::string_view Help;
    Command Run;                    // what the main loop runs for the key; nullptr: nothing
    const MenuTreeLevel* PullDown;  // the level this item opens; nullptr: none
};
struct MenuTreeLevel {
    int Left, Top, HelpRow;
    MenuOrientation Orientation;
    const MenuFrameChars* Frame;
    std::span<const MenuTreeItem> Items;
};
// The bar, the tree's top level.
const MenuTreeLevel& MainMenuTree();

// Builds the whole tree once, with every highlight on the first item of its level.
MenuHandle BuildMainMenu();

// The command an item key runs, or nullptr for keys that run nothing (the bar items
// that only open pull-downs, and any unknown key).
Command CommandFor(std::int32_t key);

// The way to the item with that key, as the user goes there: "Tsr handling > Force to
// disk swap?", or "Colors" for an item of the bar; empty when there is none.
std::string MenuPathTo(std::int32_t key);
