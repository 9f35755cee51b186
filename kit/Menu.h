// Pull-down menus: a tree of levels (a bar or a pull-down) and items, and the
// user's choice among them.
//
// A menu is built in one go: CreateMenu, then OpenMenuLevel / AddMenuItem /
// CloseMenuLevel in the shape of the tree (a level opened under an open level
// becomes the pull-down of that level's last item), then RewindMenu. After that
// ChooseMenuItem draws the menu, lets the user move through it and returns the
// chosen item's key; HideMenu erases it again, putting back what was beneath.
//
// Misuse (an item with no open level, an unknown handle) puts the menu support in
// its error state: every later operation does nothing and ChooseMenuItem returns
// key 0 with ending key 0. Lack of memory is reported by std::bad_alloc.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

enum class MenuOrientation : std::uint8_t { Across, Down };

// Frame characters (code page 437) of a level: top-left, bottom-left, top-right,
// bottom-right, horizontal, vertical.
using MenuFrameChars = std::array<std::uint8_t, 6>;

// Colours of a level, by the index of their use.
using MenuColourSet = std::array<std::uint8_t, 6>;
constexpr int MenuFrameColour = 0;
constexpr int MenuHeaderColour = 1;
constexpr int MenuItemColour = 2;  // item text and the empty inside of a level
constexpr int MenuHighlightColour = 3;
constexpr int MenuHotColour = 4;  // hot letter of an item that is not highlighted
constexpr int MenuHelpColour = 5;

// A menu, as CreateMenu hands it out; 0 is no menu.
using MenuHandle = int;

// Called with the highlighted item's key each time a highlight is drawn.
using MenuDisplayRoutine = void (*)(std::int32_t key);

// Ending keys of ChooseMenuItem besides the select keys.
constexpr std::uint8_t MenuEndEnter = 13;
constexpr std::uint8_t MenuEndEscape = 27;

// Puts the menu support in its start-up state: no menu, no error.
void ResetMenus();

// A new menu; the building operations below work on it. selectKeys are characters
// that end a choice at once on the highlighted item (ending key: the character).
MenuHandle CreateMenu(std::string_view selectKeys, MenuDisplayRoutine display);

// A new level that becomes the open one. Under an open level it becomes the
// pull-down of that level's last added item. Frame and colours are copied.
void OpenMenuLevel(int left, int top, int helpRow, MenuOrientation orientation,
                   const MenuFrameChars& frame, const MenuColourSet& colours,
                   std::string_view header);

// Adds an item to the open level. position: for an across level the column offset
// from the level's left column, for a down level the line number. hot: 1-based
// index of the hot letter in text (0: none). Texts are copied.
void AddMenuItem(std::string_view text, int position, int hot, std::int32_t key,
                 std::string_view help);

// The level above becomes the open one.
void CloseMenuLevel();

// Every level's first item becomes its highlighted item.
void RewindMenu(MenuHandle menu);

// Draws the top level with its help line unless the menu is on screen, and puts the
// focus (kit/Screen.h) on its highlighted item, as ChooseMenuItem shows it while it
// waits; reads no key. For a screen that shows the menu while the program is busy
// before the first choice; the caller takes the focus back before other work.
void ShowMenu(MenuHandle menu);

// Draws the top level unless the menu is on screen, then reads keys until the user
// chooses. The mouse does what a key does: a left click on an item of the open level
// is its hot letter, the wheel over an open pull-down is Up and Down, and a click
// beside an open pull-down is Esc, after which the level below takes the same click
// (on the item that opened the pull-down, only the Esc). Returns the chosen item's key and sets
// endKey: 13 for Enter or a hot letter, 27 for Esc on the top level, a select key's character, or 0
// in the error state. The menu stays on screen.
std::int32_t ChooseMenuItem(MenuHandle menu, std::uint8_t& endKey);

// Erases every level on screen, restoring what was beneath it. The highlights stay
// unless rewind asks for RewindMenu.
void HideMenu(MenuHandle menu, bool rewind);

// Whether the menu support is in its error state.
bool MenuFailed();
