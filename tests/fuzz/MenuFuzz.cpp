// The menu support on random trees and random keys and mouse events. The first byte picks the real
// main menu or a tree built from the input through the building operations, misuse
// included; the rest are rounds of keys, each ended by enough Esc keys to leave the
// tree's deepest level. Every choice ends and returns an item key of the tree with a known ending
// key (key 0 with ending key 0 exactly in the error state); the cells a menu may
// cover are the only ones that change while it is up; the cursor comes back; after
// HideMenu the screen is what it was before, and no window is open.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "kit/Input.h"
#include "kit/Keys.h"
#include "kit/Menu.h"
#include "kit/Mouse.h"
#include "kit/Screen.h"
#include "kit/Windows.h"
#include "shell/MenuTree.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/FakeHost.h"

namespace {

// Reads the input a byte at a time; 0 once it is used up.
struct ByteSource {
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t At = 0;
    bool Empty() const { return At >= Size; }
    std::uint8_t Next() { return Empty() ? 0 : Data[At++]; }
};

// The box a level may cover, worked out from what it was given: frame around the
// widest or lowest item, at least the two corners.
struct Box {
    int Left, Top, Right, Bottom, HelpRow;
};

// The fuzzer's own record of the tree it asked for, to know the item keys, the
// boxes and whether the building operations had to fail.
struct ModelLevel {
    Box Area;
    MenuOrientation Orientation;
    int Items = 0;
    int NextPosition = 1;
    int Extent = 0;  // across: last column offset used; down: widest text
};

std::set<std::int32_t> ItemKeys;
int Depth;  // levels of the deepest pull-down
std::vector<Box> Boxes;
std::vector<std::int32_t> Displayed;
VideoMemory Guard;

void RecordDisplay(std::int32_t key) {
    Displayed.push_back(key);
    // Drawing never moves the cursor: a stray write past the last cell would land here.
    FUZZ_CHECK(Video.CursorRow == Guard.CursorRow && Video.CursorCol == Guard.CursorCol);
}

constexpr MenuFrameChars Frame = {201, 200, 187, 188, 205, 186};

// Builds a menu from the input. Returns the handle and whether misuse was asked for.
MenuHandle BuildRandomMenu(ByteSource& in, bool& misused) {
    misused = false;
    const std::string selectKeys = (in.Next() & 1) ? "xy" : "";
    const MenuHandle menu = CreateMenu(selectKeys, RecordDisplay);
    std::vector<ModelLevel> open;
    std::vector<ModelLevel> all;
    bool topMade = false;
    Depth = 0;
    const int ops = 1 + in.Next() % 48;
    static constexpr char Letters[] = "ABCDEabcdexy1 ";
    for (int op = 0; op < ops && !in.Empty(); ++op) {
        const std::uint8_t b = in.Next();
        switch (b % 8) {
            case 0:
            case 1:
            case 2:
            case 3: {  // an item
                const int length = in.Next() % 12;
                std::string text;
                for (int i = 0; i < length; ++i) text += Letters[in.Next() % (sizeof Letters - 1)];
                const int hot = in.Next() % 14;
                const std::int32_t key = static_cast<std::int32_t>(in.Next()) * 1000 + op;
                if (open.empty()) {
                    misused = true;  // no level to hold it
                    AddMenuItem(text, 1, hot, key, "");
                    break;
                }
                // Positions grow as a caller lays items out: across, each behind the
                // one before; down, each on a line below the one before.
                ModelLevel& level = open.back();
                const int position = level.NextPosition;
                Box& area = level.Area;
                if (level.Orientation == MenuOrientation::Across) {
                    level.Extent = position + length - 1;
                    level.NextPosition = position + length + b / 64;
                    area.Right = std::max(area.Left + 1, area.Left + level.Extent + 2);
                } else {
                    level.Extent = std::max(level.Extent, length);
                    level.NextPosition = position + 1 + b / 128;
                    area.Right = std::max(area.Left + 1, area.Left + level.Extent + 3);
                    area.Bottom = area.Top + position + 1;
                }
                ++level.Items;
                if (!misused) ItemKeys.insert(key);
                AddMenuItem(text, position, hot, key, text + " help");
                break;
            }
            case 4:
            case 5: {  // a level, under the open one or as the top level
                ModelLevel level;
                level.Area.Left = in.Next() % 90 - 4;
                level.Area.Top = in.Next() % 30 - 2;
                level.Area.HelpRow = in.Next() % 28 - 1;
                level.Orientation = (b & 8) ? MenuOrientation::Down : MenuOrientation::Across;
                level.Area.Right = level.Area.Left + 1;
                level.Area.Bottom =
                    level.Area.Top + (level.Orientation == MenuOrientation::Across ? 2 : 1);
                if (open.empty() ? topMade : open.back().Items == 0) misused = true;
                topMade = true;
                open.push_back(level);
                Depth = std::max(Depth, static_cast<int>(open.size()));
                MenuColourSet colours;
                for (auto& c : colours) c = in.Next();
                OpenMenuLevel(level.Area.Left, level.Area.Top, level.Area.HelpRow,
                              level.Orientation, Frame, colours, (b & 16) ? "Head" : "");
                break;
            }
            case 6:
            case 7:  // back to the level above
                if (open.empty()) {
                    misused = true;
                } else {
                    all.push_back(open.back());
                    open.pop_back();
                }
                CloseMenuLevel();
                break;
        }
    }
    for (ModelLevel& level : open) all.push_back(level);
    for (const ModelLevel& level : all) Boxes.push_back(level.Area);
    RewindMenu(menu);
    return menu;
}

// The main menu's boxes and item keys, from its tree: a level's frame around its
// items as the layout rules place them.
void AddMainMenuBoxes(const MenuTreeLevel& level) {
    Box box{level.Left, level.Top, level.Left + 1, level.Top + 1, level.HelpRow};
    for (const MenuTreeItem& item : level.Items) {
        const int length = static_cast<int>(item.Text.size());
        if (level.Orientation == MenuOrientation::Across) {
            box.Right = std::max(box.Right, level.Left + item.Position + length - 1 + 2);
            box.Bottom = level.Top + 2;
        } else {
            box.Right = std::max(box.Right, level.Left + length + 3);
            box.Bottom = std::max(box.Bottom, level.Top + item.Position + 1);
        }
        ItemKeys.insert(item.Key);
        if (item.PullDown) AddMainMenuBoxes(*item.PullDown);
    }
    Boxes.push_back(box);
}

bool InSomeBox(int row, int col) {
    for (const Box& b : Boxes) {
        if (row == b.HelpRow) return true;
        if (row >= b.Top && row <= b.Bottom && col >= b.Left && col <= b.Right) return true;
    }
    return false;
}

// The key that byte b (and for any key word at all, the two bytes after it) stands for.
KeyWord KeyOf(std::uint8_t b, ByteSource& in) {
    static constexpr KeyWord Named[] = {
        KeyUp,        KeyDown,      KeyLeft,      KeyRight,     KeyHome,      KeyEnd,
        KeyEnter,     KeyEsc,       KeyF1,        CtrlKey('E'), CtrlKey('W'), CtrlKey('X'),
        CtrlKey('Z'), CtrlKey('S'), CtrlKey('D'), CtrlKey('Q'), CtrlKey('R'), CtrlKey('C'),
    };
    static constexpr char Typed[] = "hcsmtfgeHCSMTFGErRaAbBdxy1 \x7f";
    if (b < 2 * std::size(Named)) return Named[b % std::size(Named)];
    if (b < 250) return MakeKeyWord(0x1E, static_cast<std::uint8_t>(Typed[b % (sizeof Typed - 1)]));
    return MakeKeyWord(in.Next(), in.Next());  // any key word at all
}

// Queues the next key, or now and then a mouse event at any cell (0, 0: off the
// screen) with any button.
void QueueNextInput(ByteSource& in) {
    const std::uint8_t b = in.Next();
    if (b < 224 || b >= 248) {
        QueueKey(KeyOf(b, in));
        return;
    }
    static constexpr std::uint8_t Buttons[] = {MouseLeft, MouseLeft, MouseRight, MouseMiddle};
    const auto action = static_cast<MouseAction>(b % 4);
    const int row = in.Next() % (ScreenRows + 1), col = in.Next() % (ScreenCols + 1);
    const bool off = row == 0 || col == 0;
    const std::uint8_t button =
        action == MouseAction::WheelUp || action == MouseAction::WheelDown ? 0 : Buttons[b / 4 % 4];
    PushMouse(MouseEvent{action, button, off ? 0 : row, off ? 0 : col, 0});  // dropped when full
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    ResetFakeHost();
    KeepTimeline = false;
    StopWhenKeysRunOut = true;
    ItemKeys.clear();
    Depth = 2;  // the main menu's: the bar and a pull-down
    Boxes.clear();
    Displayed.clear();
    ByteSource in{data, size};

    const std::uint8_t mode = in.Next();
    bool misused = false;
    std::string selectKeys;
    MenuHandle menu;
    if (mode & 1) {
        MenuColors = (mode & 2) ? MonoMenuColors : StartMenuColors;
        menu = BuildMainMenu();
        AddMainMenuBoxes(MainMenuTree());
    } else {
        menu = BuildRandomMenu(in, misused);
        selectKeys = "xy";
    }
    // An empty bar fails at the first choice; anything else must build cleanly.
    const bool emptyTop = !misused && ItemKeys.empty();
    FUZZ_CHECK(MenuFailed() == misused);

    // A guard pattern under the menu: every cell different from its neighbours.
    for (int r = 1; r <= ScreenRows; ++r)
        for (int c = 1; c <= ScreenCols; ++c)
            *CellAt(r, c) =
                Cell{static_cast<std::uint8_t>(r * 31 + c), static_cast<std::uint8_t>(r + c * 3)};
    Video.CursorRow = 17;
    Video.CursorCol = 33;
    Video.Shape = CursorShape::Block;
    Guard = Video;

    for (int round = 0; round < 8 && !in.Empty(); ++round) {
        const int count = 1 + in.Next() % 200;
        for (int i = 0; i < count && !in.Empty(); ++i) QueueNextInput(in);
        // Esc leaves one level at a time, and ends the choice on the bar; one more for
        // a Ctrl-Q that takes the first as its second key.
        for (int i = 0; i < Depth + 1; ++i) QueueKey(KeyEsc);

        std::uint8_t endKey = 0xFF;
        std::int32_t key = -1;
        try {
            key = ChooseMenuItem(menu, endKey);
        } catch (const KeysRanOut&) {
            FUZZ_CHECK(false && "a choice did not end on Esc");
        }
        if (endKey == 0) {
            FUZZ_CHECK(key == 0 && MenuFailed() && (misused || emptyTop));
        } else {
            FUZZ_CHECK(!MenuFailed());
            FUZZ_CHECK(ItemKeys.count(key) == 1);
            FUZZ_CHECK(endKey == MenuEndEnter || endKey == MenuEndEscape ||
                       selectKeys.find(static_cast<char>(endKey)) != std::string::npos);
        }
        for (std::int32_t shown : Displayed) FUZZ_CHECK(ItemKeys.count(shown) == 1);
        Displayed.clear();
        FUZZ_CHECK(Video.CursorRow == Guard.CursorRow && Video.CursorCol == Guard.CursorCol &&
                   Video.Shape == Guard.Shape);
        for (int r = 1; r <= ScreenRows; ++r)
            for (int c = 1; c <= ScreenCols; ++c)
                if (!InSomeBox(r, c)) FUZZ_CHECK(*CellAt(r, c) == Guard.Cells[r - 1][c - 1]);

        // Mostly as the main loop does it: erase, keep the highlights, choose again.
        // Sometimes the menu stays up for the next choice.
        if (in.Next() % 4 != 0) {
            HideMenu(menu, (in.Next() & 1) != 0);
            for (int r = 1; r <= ScreenRows; ++r)
                for (int c = 1; c <= ScreenCols; ++c)
                    FUZZ_CHECK(*CellAt(r, c) == Guard.Cells[r - 1][c - 1]);
        }
        while (KeyReady()) WaitKey();  // Esc keys the choice did not need
        FUZZ_CHECK(WindowDepth() == 0);
    }
    HideMenu(menu, true);
    for (int r = 1; r <= ScreenRows; ++r)
        for (int c = 1; c <= ScreenCols; ++c)
            FUZZ_CHECK(*CellAt(r, c) == Guard.Cells[r - 1][c - 1]);
    return 0;
}
