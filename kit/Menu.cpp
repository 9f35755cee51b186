// The menu support: the tree of every menu built, what is on screen, and the key
// loop of ChooseMenuItem: NextMenuStep turns each key or click into a step, and
// TakeMenuStep makes it. Start reading at ChooseMenuItem.
#include "kit/Menu.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "kit/Input.h"
#include "kit/Keys.h"
#include "kit/Screen.h"
#include "kit/Video.h"

namespace {

struct MenuItem {
    std::string Text;
    int Position;
    int Hot;
    std::int32_t Key;
    std::string Help;
    int SubLevel;  // index of its pull-down in the menu's levels, or -1
};

struct MenuLevel {
    int Left, Top, HelpRow;
    MenuOrientation Orientation;
    MenuFrameChars Frame;
    MenuColourSet Colours;
    std::string Header;
    int Parent;  // index of the level above, or -1 for the top level
    std::vector<MenuItem> Items;
    int Highlight;
    // What the level covered while it is on screen.
    std::vector<Cell> SavedBelow;
    Cell SavedHelp[ScreenCols];
};

struct MenuRecord {
    std::string SelectKeys;
    MenuDisplayRoutine Display;
    std::vector<MenuLevel> Levels;
    std::vector<int> Shown;  // levels on screen, top level first; the last is the open one
};

// The menu support's state: every menu built, the one being built, and the error
// state.
struct MenuData {
    std::vector<MenuRecord> Menus;  // handle n is Menus[n - 1]
    bool Error = false;
    MenuHandle Building = 0;
    std::vector<int> BuildPath;  // levels opened and not yet closed while building
};
MenuData MenuSupport;

enum class MenuMove : std::uint8_t { Up, Down, Left, Right, Home, End, Enter, Escape, Help };

struct MenuKeyEntry {
    KeyWord First;
    char Second;  // letter of a two-key command's second key, 0 for a one-key command
    MenuMove Move;
};

// The keys the menu acts on. A two-key command's second key counts with or without
// Ctrl, in either case.
// clang-format off
constexpr MenuKeyEntry MenuKeyTable[] = {
    // first         second  move
    {KeyUp,          0,      MenuMove::Up},
    {CtrlKey('E'),   0,      MenuMove::Up},
    {CtrlKey('W'),   0,      MenuMove::Up},
    {KeyDown,        0,      MenuMove::Down},
    {CtrlKey('X'),   0,      MenuMove::Down},
    {CtrlKey('Z'),   0,      MenuMove::Down},
    {KeyLeft,        0,      MenuMove::Left},
    {CtrlKey('S'),   0,      MenuMove::Left},
    {KeyRight,       0,      MenuMove::Right},
    {CtrlKey('D'),   0,      MenuMove::Right},
    {KeyHome,        0,      MenuMove::Home},
    {CtrlKey('Q'),   'R',    MenuMove::Home},
    {KeyEnd,         0,      MenuMove::End},
    {CtrlKey('Q'),   'C',    MenuMove::End},
    {KeyEnter,       0,      MenuMove::Enter},
    {KeyEsc,         0,      MenuMove::Escape},
    {KeyF1,          0,      MenuMove::Help},
};
// clang-format on

MenuRecord* MenuOf(MenuHandle menu) {
    if (menu < 1 || menu > static_cast<int>(MenuSupport.Menus.size())) return nullptr;
    return &MenuSupport.Menus[static_cast<std::size_t>(menu - 1)];
}

char UpperAscii(std::uint8_t ch) {
    return static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
}

bool IsHotLetter(const MenuItem& item, std::uint8_t ch) {
    if (item.Hot < 1 || item.Hot > static_cast<int>(item.Text.size())) return false;
    return UpperAscii(static_cast<std::uint8_t>(
               item.Text[static_cast<std::size_t>(item.Hot - 1)])) == UpperAscii(ch);
}

bool SecondKeyMatches(KeyWord key, char letter) {
    const std::uint8_t ch = CharOf(key);
    return UpperAscii(ch) == letter || ch == (letter & 0x1F);
}

enum class MenuInput : std::uint8_t { Move, OtherKey, Mouse };

// Reads a key (and the second key of a two-key command) and finds its move, or reads
// a mouse event. OtherKey for a key the table does not hold; the first key is left
// in key. A mouse event in place of a second key voids the pair, as another key does.
MenuInput ReadMenuInput(KeyWord& key, MenuMove& move, MouseEvent& mouse) {
    KeyStroke first{};
    if (!WaitKeyOrMouseEvent(first, mouse)) return MenuInput::Mouse;
    key = first.Key;
    bool twoKey = false;
    for (const MenuKeyEntry& e : MenuKeyTable) {
        if (e.First != key) continue;
        if (e.Second == 0) {
            move = e.Move;
            return MenuInput::Move;
        }
        twoKey = true;
    }
    if (!twoKey) return MenuInput::OtherKey;
    KeyStroke second{};
    MouseEvent ignored{};
    if (!WaitKeyOrMouseEvent(second, ignored)) return MenuInput::OtherKey;
    for (const MenuKeyEntry& e : MenuKeyTable) {
        if (e.First == key && e.Second != 0 && SecondKeyMatches(second.Key, e.Second)) {
            move = e.Move;
            return MenuInput::Move;
        }
    }
    return MenuInput::OtherKey;  // an unknown second key voids the pair: key is still Ctrl-Q
}

// The level's rectangle, from its arguments and items.
struct Rect {
    int Left, Top, Right, Bottom;
};

int TextLength(const std::string& s) { return static_cast<int>(s.size()); }

Rect LevelRect(const MenuLevel& level) {
    Rect r{level.Left, level.Top, level.Left, level.Top};
    if (level.Orientation == MenuOrientation::Across) {
        r.Bottom = level.Top + 2;
        // Two columns past the end of the last item; the furthest one, so items added
        // out of order still lie inside the saved area.
        for (const MenuItem& item : level.Items)
            r.Right = std::max(r.Right, level.Left + item.Position + TextLength(item.Text) - 1 + 2);
    } else {
        int longest = 0;
        for (const MenuItem& item : level.Items) longest = std::max(longest, TextLength(item.Text));
        r.Right = level.Left + longest + 4 - 1;
        for (const MenuItem& item : level.Items)
            r.Bottom = std::max(r.Bottom, level.Top + item.Position + 1);
    }
    // At least the two corners, whatever positions the items were given.
    r.Right = std::max(r.Right, r.Left + 1);
    r.Bottom = std::max(r.Bottom, r.Top + 1);
    return r;
}

bool Holds(const Rect& r, int row, int col) {
    return row >= r.Top && row <= r.Bottom && col >= r.Left && col <= r.Right;
}

// The cells an item is drawn on: on the bar its text, in a pull-down its whole line
// inside the frame. Clicks are aimed at the same cells.
Rect ItemRect(const MenuLevel& level, int index) {
    const MenuItem& item = level.Items[static_cast<std::size_t>(index)];
    if (level.Orientation == MenuOrientation::Across) {
        const int col = level.Left + item.Position;
        return Rect{col, level.Top + 1, col + TextLength(item.Text) - 1, level.Top + 1};
    }
    const Rect r = LevelRect(level);
    const int row = level.Top + item.Position;
    return Rect{level.Left + 1, row, r.Right - 1, row};
}

void DrawHelp(const MenuLevel& level, const std::string& help) {
    std::string line = help.substr(0, std::min<std::size_t>(help.size(), ScreenCols));
    line.resize(ScreenCols, ' ');
    WriteAt(level.HelpRow, 1, line, level.Colours[MenuHelpColour]);
}

void DrawItem(const MenuRecord& menu, const MenuLevel& level, int index) {
    const MenuItem& item = level.Items[static_cast<std::size_t>(index)];
    const bool lit = index == level.Highlight;
    const std::uint8_t attr = level.Colours[lit ? MenuHighlightColour : MenuItemColour];
    const Rect cells = ItemRect(level, index);
    const int row = cells.Top, col = cells.Left;
    std::string shown;
    if (level.Orientation == MenuOrientation::Across) {
        shown = item.Text;
    } else {
        const Rect r = LevelRect(level);
        shown = " " + item.Text;
        shown.resize(static_cast<std::size_t>(std::max(0, r.Right - r.Left - 1)), ' ');
    }
    WriteAt(row, col, shown, attr);
    // In a pull-down the text stands behind one blank.
    const int textCol = level.Orientation == MenuOrientation::Across ? col : col + 1;
    if (lit) {
        DrawHelp(level, item.Help);
        if (menu.Display) menu.Display(item.Key);
    } else if (item.Hot >= 1 && item.Hot <= TextLength(item.Text)) {
        Recolour(1, row, textCol + item.Hot - 1, level.Colours[MenuHotColour]);
    }
}

void DrawLevel(MenuRecord& menu, int index) {
    MenuLevel& level = menu.Levels[static_cast<std::size_t>(index)];
    const Rect r = LevelRect(level);

    level.SavedBelow.clear();
    for (int row = r.Top; row <= r.Bottom; ++row)
        for (int col = r.Left; col <= r.Right; ++col) {
            const Cell* cell = CellAt(row, col);
            level.SavedBelow.push_back(cell ? *cell : Cell{' ', 7});
        }
    for (int col = 1; col <= ScreenCols; ++col) {
        const Cell* cell = CellAt(level.HelpRow, col);
        level.SavedHelp[col - 1] = cell ? *cell : Cell{' ', 7};
    }

    DrawHelp(level, "");
    const int width = r.Right - r.Left + 1;
    for (int row = r.Top; row <= r.Bottom; ++row)
        WriteAt(row, r.Left, std::string(static_cast<std::size_t>(width), ' '),
                level.Colours[MenuItemColour]);

    // Frame order: top-left, bottom-left, top-right, bottom-right, horizontal, vertical.
    const std::uint8_t frameAttr = level.Colours[MenuFrameColour];
    const auto& f = level.Frame;
    const auto frameLine = [&](std::uint8_t left, std::uint8_t fill, std::uint8_t right) {
        std::string line(static_cast<std::size_t>(width), static_cast<char>(fill));
        line.front() = static_cast<char>(left);
        line.back() = static_cast<char>(right);
        return line;
    };
    WriteAt(r.Top, r.Left, frameLine(f[0], f[4], f[2]), frameAttr);
    WriteAt(r.Bottom, r.Left, frameLine(f[1], f[4], f[3]), frameAttr);
    for (int row = r.Top + 1; row < r.Bottom; ++row) {
        WriteAt(row, r.Left, std::string(1, static_cast<char>(f[5])), frameAttr);
        WriteAt(row, r.Right, std::string(1, static_cast<char>(f[5])), frameAttr);
    }
    if (!level.Header.empty() && width > 2) {
        const std::string header = level.Header.substr(
            0, std::min<std::size_t>(level.Header.size(), static_cast<std::size_t>(width - 2)));
        const int col = r.Left + 1 + (width - 2 - TextLength(header)) / 2;
        WriteAt(r.Top, col, header, level.Colours[MenuHeaderColour]);
    }

    // The highlighted item last, so its help text is the one on the help row.
    for (int i = 0; i < static_cast<int>(level.Items.size()); ++i)
        if (i != level.Highlight) DrawItem(menu, level, i);
    if (level.Highlight >= 0 && level.Highlight < static_cast<int>(level.Items.size()))
        DrawItem(menu, level, level.Highlight);

    menu.Shown.push_back(index);
}

void EraseTopLevel(MenuRecord& menu) {
    MenuLevel& level = menu.Levels[static_cast<std::size_t>(menu.Shown.back())];
    const Rect r = LevelRect(level);
    std::size_t at = 0;
    for (int row = r.Top; row <= r.Bottom; ++row)
        for (int col = r.Left; col <= r.Right; ++col, ++at)
            if (Cell* cell = CellAt(row, col)) *cell = level.SavedBelow[at];
    for (int col = 1; col <= ScreenCols; ++col)
        if (Cell* cell = CellAt(level.HelpRow, col)) *cell = level.SavedHelp[col - 1];
    level.SavedBelow.clear();
    menu.Shown.pop_back();
}

// The terminal's resting cursor goes to the first letter of the open level's
// highlighted item, so that a screen reader reads the item chosen.
void FocusOnHighlight(const MenuRecord& menu) {
    const MenuLevel& level = menu.Levels[static_cast<std::size_t>(menu.Shown.back())];
    if (level.Highlight < 0 || level.Highlight >= static_cast<int>(level.Items.size())) return;
    const std::string& text = level.Items[static_cast<std::size_t>(level.Highlight)].Text;
    const Rect cells = ItemRect(level, level.Highlight);
    const int textCol = level.Orientation == MenuOrientation::Across ? cells.Left : cells.Left + 1;
    const std::size_t blanks = std::min(text.find_first_not_of(' '), text.size());
    SetFocus(cells.Top, textCol + static_cast<int>(blanks));
}

void MoveHighlight(MenuRecord& menu, int levelIndex, int to) {
    MenuLevel& level = menu.Levels[static_cast<std::size_t>(levelIndex)];
    const int from = level.Highlight;
    level.Highlight = to;
    if (from >= 0 && from < static_cast<int>(level.Items.size())) DrawItem(menu, level, from);
    DrawItem(menu, level, to);
}

void StepHighlight(MenuRecord& menu, int levelIndex, int step) {
    const MenuLevel& level = menu.Levels[static_cast<std::size_t>(levelIndex)];
    const int n = static_cast<int>(level.Items.size());
    MoveHighlight(menu, levelIndex, ((level.Highlight + step) % n + n) % n);
}

// The pull-down of the open level's highlighted item, or -1.
int SubLevelOfHighlight(const MenuRecord& menu) {
    const MenuLevel& level = menu.Levels[static_cast<std::size_t>(menu.Shown.back())];
    const int sub = level.Items[static_cast<std::size_t>(level.Highlight)].SubLevel;
    if (sub < 0 || menu.Levels[static_cast<std::size_t>(sub)].Items.empty()) return -1;
    return sub;
}

bool OpenSubLevel(MenuRecord& menu) {
    const int sub = SubLevelOfHighlight(menu);
    if (sub < 0) return false;
    DrawLevel(menu, sub);
    return true;
}

// The item of a level on screen at (row, col), or -1.
int ItemAt(const MenuLevel& level, int row, int col) {
    for (int i = 0; i < static_cast<int>(level.Items.size()); ++i)
        if (Holds(ItemRect(level, i), row, col)) return i;
    return -1;
}

// What one input asks of the open level, put as the key that does the same: a move,
// after highlighting Item when there is one (its hot letter or a click chose it); or
// the end of the choice by a select key.
struct MenuStep {
    bool Acts;                   // false: ignored, as an unknown key is
    MenuMove Move;               // Enter with Item: chosen as by its hot letter
    int Item;                    // the item to highlight first, or -1
    bool Again;                  // a click: after the move, the level below looks at the same event
    std::uint8_t SelectKey = 0;  // a select key's character, which ends the choice
};
constexpr MenuStep Ignored{false, MenuMove::Help, -1, false};

// A left click on an item of the open level chooses it as its hot letter does; the
// wheel over an open pull-down moves as Up and Down. A click anywhere else while a
// pull-down is open closes it as Esc does, and the level below then takes the same
// click (another bar item, say), except on the item that opened the pull-down, which
// just closes it. Clicks inside the pull-down's frame but on no item, releases, the
// other buttons and clicks beside the bar alone do nothing.
MenuStep MouseStepOf(const MenuRecord& menu, const MouseEvent& ev) {
    const MenuLevel& level = menu.Levels[static_cast<std::size_t>(menu.Shown.back())];
    const bool pulledDown = menu.Shown.size() > 1;
    const bool inside = Holds(LevelRect(level), ev.Row, ev.Col);
    switch (ev.Action) {
        case MouseAction::WheelUp:
        case MouseAction::WheelDown:
            if (level.Orientation != MenuOrientation::Down || !inside) return Ignored;
            return {true, ev.Action == MouseAction::WheelUp ? MenuMove::Up : MenuMove::Down, -1,
                    false};
        case MouseAction::Release:
            return Ignored;
        case MouseAction::Press:
            break;
    }
    if (ev.Button != MouseLeft) return Ignored;
    const int item = ItemAt(level, ev.Row, ev.Col);
    if (item >= 0) return {true, MenuMove::Enter, item, false};
    if (!pulledDown || inside) return Ignored;
    const MenuLevel& below =
        menu.Levels[static_cast<std::size_t>(menu.Shown[menu.Shown.size() - 2])];
    const int under = ItemAt(below, ev.Row, ev.Col);
    const bool opener = under == below.Highlight;
    return {true, MenuMove::Escape, -1, !opener};
}

// The level the user moves in: the last one drawn.
MenuLevel& OpenLevel(MenuRecord& menu) {
    return menu.Levels[static_cast<std::size_t>(menu.Shown.back())];
}

// Reads the next key or mouse event (or takes the click that closed a pull-down, for
// the level below) and says what it asks: a key of the menu's table is its move, a
// hot letter or a click on an item chooses that item, a select key ends the choice.
MenuStep NextMenuStep(MenuRecord& menu, std::optional<MouseEvent>& again) {
    KeyWord key = 0;
    MenuMove move = MenuMove::Help;
    MouseEvent mouse{};
    MenuInput input = MenuInput::Mouse;
    if (again) {
        mouse = *again;
        again.reset();
    } else {
        FocusOnHighlight(menu);
        input = ReadMenuInput(key, move, mouse);
    }
    switch (input) {
        case MenuInput::Move:
            return {true, move, -1, false};
        case MenuInput::Mouse: {
            const MenuStep step = MouseStepOf(menu, mouse);
            if (step.Again) again = mouse;
            return step;
        }
        case MenuInput::OtherKey:
            break;
    }
    const std::uint8_t ch = CharOf(key);
    if (ch < 32 || ch == 127) return Ignored;
    if (menu.SelectKeys.find(static_cast<char>(ch)) != std::string::npos)
        return {true, MenuMove::Enter, -1, false, ch};
    const MenuLevel& level = OpenLevel(menu);
    const auto hit = std::find_if(level.Items.begin(), level.Items.end(),
                                  [ch](const MenuItem& item) { return IsHotLetter(item, ch); });
    if (hit == level.Items.end()) return Ignored;
    return {true, MenuMove::Enter, static_cast<int>(hit - level.Items.begin()), false};
}

// Makes the move in the open level; sets chosen and endKey when it ends the choice.
void TakeMenuStep(MenuRecord& menu, const MenuStep& step, std::int32_t& chosen,
                  std::uint8_t& endKey) {
    const int open = menu.Shown.back();
    const MenuLevel& level = OpenLevel(menu);
    const bool down = level.Orientation == MenuOrientation::Down;
    const auto end = [&](std::uint8_t how) {
        chosen = level.Items[static_cast<std::size_t>(level.Highlight)].Key;
        endKey = how;
    };
    if (step.SelectKey != 0) return end(step.SelectKey);
    MenuMove move = step.Move;
    if (step.Item >= 0) {
        MoveHighlight(menu, open, step.Item);
        move = MenuMove::Enter;
    }
    switch (move) {
        case MenuMove::Up:
        case MenuMove::Down:
            if (down)
                StepHighlight(menu, open, move == MenuMove::Up ? -1 : 1);
            else
                OpenSubLevel(menu);
            break;
        case MenuMove::Left:
        case MenuMove::Right: {
            const int by = move == MenuMove::Left ? -1 : 1;
            if (!down) {
                StepHighlight(menu, open, by);
            } else if (level.Parent >= 0) {
                const int parent = level.Parent;
                EraseTopLevel(menu);
                StepHighlight(menu, parent, by);
                OpenSubLevel(menu);
            }
            break;
        }
        case MenuMove::Home:
            MoveHighlight(menu, open, 0);
            break;
        case MenuMove::End:
            MoveHighlight(menu, open, static_cast<int>(level.Items.size()) - 1);
            break;
        case MenuMove::Enter:
            if (!OpenSubLevel(menu)) end(MenuEndEnter);
            break;
        case MenuMove::Escape:
            if (menu.Shown.size() > 1)
                EraseTopLevel(menu);
            else
                end(MenuEndEscape);
            break;
        case MenuMove::Help:
            break;
    }
}

}  // namespace

void ResetMenus() { MenuSupport = MenuData{}; }

bool MenuFailed() { return MenuSupport.Error; }

MenuHandle CreateMenu(std::string_view selectKeys, MenuDisplayRoutine display) {
    if (MenuSupport.Error) return 0;
    MenuSupport.Menus.push_back(MenuRecord{std::string(selectKeys), display, {}, {}});
    MenuSupport.Building = static_cast<MenuHandle>(MenuSupport.Menus.size());
    MenuSupport.BuildPath.clear();
    return MenuSupport.Building;
}

void OpenMenuLevel(int left, int top, int helpRow, MenuOrientation orientation,
                   const MenuFrameChars& frame, const MenuColourSet& colours,
                   std::string_view header) {
    if (MenuSupport.Error) return;
    MenuRecord* menu = MenuOf(MenuSupport.Building);
    if (!menu || (MenuSupport.BuildPath.empty() && !menu->Levels.empty())) {
        MenuSupport.Error = true;  // no menu being built, or a second top level
        return;
    }
    const int index = static_cast<int>(menu->Levels.size());
    int parent = -1;
    if (!MenuSupport.BuildPath.empty()) {
        parent = MenuSupport.BuildPath.back();
        MenuLevel& above = menu->Levels[static_cast<std::size_t>(parent)];
        if (above.Items.empty()) {
            MenuSupport.Error = true;  // a pull-down needs an item to belong to
            return;
        }
        above.Items.back().SubLevel = index;
    }
    MenuLevel& level = menu->Levels.emplace_back();
    level.Left = left;
    level.Top = top;
    level.HelpRow = helpRow;
    level.Orientation = orientation;
    level.Frame = frame;
    level.Colours = colours;
    level.Header = std::string(header);
    level.Parent = parent;
    level.Highlight = 0;
    MenuSupport.BuildPath.push_back(index);
}

void AddMenuItem(std::string_view text, int position, int hot, std::int32_t key,
                 std::string_view help) {
    if (MenuSupport.Error) return;
    MenuRecord* menu = MenuOf(MenuSupport.Building);
    if (!menu || MenuSupport.BuildPath.empty()) {
        MenuSupport.Error = true;
        return;
    }
    menu->Levels[static_cast<std::size_t>(MenuSupport.BuildPath.back())].Items.push_back(
        MenuItem{std::string(text), position, hot, key, std::string(help), -1});
}

void CloseMenuLevel() {
    if (MenuSupport.Error) return;
    if (MenuSupport.BuildPath.empty()) {
        MenuSupport.Error = true;
        return;
    }
    MenuSupport.BuildPath.pop_back();
}

void RewindMenu(MenuHandle menu) {
    if (MenuSupport.Error) return;
    MenuRecord* m = MenuOf(menu);
    if (!m) {
        MenuSupport.Error = true;
        return;
    }
    for (MenuLevel& level : m->Levels) level.Highlight = 0;
}

// The menu of a handle, when it has a top level with items; nullptr (and the error
// state) otherwise.
MenuRecord* UsableMenu(MenuHandle handle) {
    if (MenuSupport.Error) return nullptr;
    MenuRecord* found = MenuOf(handle);
    if (!found || found->Levels.empty() || found->Levels.front().Items.empty()) {
        MenuSupport.Error = true;
        return nullptr;
    }
    return found;
}

void ShowMenu(MenuHandle handle) {
    MenuRecord* menu = UsableMenu(handle);
    if (!menu) return;
    if (menu->Shown.empty()) DrawLevel(*menu, 0);
    FocusOnHighlight(*menu);
}

std::int32_t ChooseMenuItem(MenuHandle handle, std::uint8_t& endKey) {
    endKey = 0;
    MenuRecord* found = UsableMenu(handle);
    if (!found) return 0;
    MenuRecord& menu = *found;

    const int cursorRow = Video.CursorRow, cursorCol = Video.CursorCol;
    const CursorShape cursorShape = Video.Shape;
    const int focusRow = Video.FocusRow, focusCol = Video.FocusCol;
    HideTextCursor();
    if (menu.Shown.empty()) DrawLevel(menu, 0);

    std::int32_t chosen = 0;
    std::optional<MouseEvent> again;  // a click that closed a pull-down, for the level below
    while (endKey == 0) {
        const MenuStep step = NextMenuStep(menu, again);
        if (step.Acts) TakeMenuStep(menu, step, chosen, endKey);
    }

    Video.CursorRow = cursorRow;
    Video.CursorCol = cursorCol;
    Video.Shape = cursorShape;
    SetFocus(focusRow, focusCol);
    return chosen;
}

void HideMenu(MenuHandle handle, bool rewind) {
    if (MenuSupport.Error) return;
    MenuRecord* menu = MenuOf(handle);
    if (!menu) {
        MenuSupport.Error = true;
        return;
    }
    while (!menu->Shown.empty()) EraseTopLevel(*menu);
    if (rewind) RewindMenu(handle);
}
