// The colours of the resident program's marking block and help window: the whole
// screen becomes a sample, and each arrow key steps one colour until Esc.
#include <cstdint>
#include <iterator>
#include <string>

#include "dialogs/Dialogs.h"
#include "kit/Input.h"
#include "kit/Keyboard.h"
#include "kit/Keys.h"
#include "kit/Screen.h"
#include "kit/Video.h"
#include "kit/Windows.h"

namespace {

// The colour fields are words and may hold anything after a Get; a sample shows
// only their low four bits, built here so the result always stays a byte.
std::uint8_t SampleAttr(const std::uint8_t (&fore)[2], const std::uint8_t (&back)[2]) {
    return static_cast<std::uint8_t>((ReadWord(back) & 15) * 16 + (ReadWord(fore) & 15));
}

constexpr int MarkSampleRow = 9, MarkSampleCol = 7;
constexpr char MarkSampleText[] = " This is a sample of the marking block ";
constexpr int MarkSampleEnd = MarkSampleCol + static_cast<int>(std::size(MarkSampleText)) - 2;
// The help sample's box: left, top, right, bottom.
constexpr int HelpLeft = 10, HelpTop = 4, HelpRight = 41, HelpBottom = 7;

void DrawMarkSample() {
    WriteAt(MarkSampleRow, MarkSampleCol, MarkSampleText,
            SampleAttr(ConfigBlock.MarkFore, ConfigBlock.MarkBack));
}

void DrawHelpSample() {
    const std::uint8_t h = SampleAttr(ConfigBlock.HelpFore, ConfigBlock.HelpBack);
    DrawBox(HelpLeft, HelpTop, HelpRight, HelpBottom, h, h, "");
    WriteText(" This is a sample of the help ", 5, 11, h);
    WriteText(" screen colors.               ", 6, 11, h);
}

struct Instruction {
    int Row, Col;
    std::uint8_t Attr;
    const char* Text;
};

// row col attr text
// clang-format off
constexpr Instruction Instructions[] = {
    {12, 56, 15,  "Marking Block"},
    {13, 49, 15,  "Use up arrow key to change"},
    {14, 49, 15,  "the foreground color and the"},
    {15, 49, 15,  "down arrow key to change the"},
    {16, 49, 15,  "background color."},
    {18, 49, 15,  "       Help Window"},
    {19, 49, 15,  "Use left arrow key to change"},
    {20, 49, 15,  "the foreground color and the"},
    {21, 49, 15,  "rightarrow key to change the"},
    {22, 49, 15,  "background color."},
    {24, 48, 112, "      Press <Esc> to save      "},
};
// clang-format on

// The instruction that reads "Press <Esc> to save", on its bar in attribute 112.
constexpr const Instruction& SaveBar = Instructions[std::size(Instructions) - 1];
constexpr int SaveBarEnd =
    SaveBar.Col + static_cast<int>(std::char_traits<char>::length(SaveBar.Text)) - 1;

// The mouse as the keys: the wheel over the marking sample is Up and Down, over the
// help sample Left and Right; a left click on the bar of "Press <Esc> to save" is Esc.
// clang-format off
constexpr MouseKeyArea ColourMouseAreas[] = {
    // top          left           bottom         right          event                   key
    {MarkSampleRow, MarkSampleCol, MarkSampleRow, MarkSampleEnd, MouseAction::WheelUp,   KeyUp},
    {MarkSampleRow, MarkSampleCol, MarkSampleRow, MarkSampleEnd, MouseAction::WheelDown, KeyDown},
    {HelpTop,       HelpLeft,      HelpBottom,    HelpRight,     MouseAction::WheelUp,   KeyLeft},
    {HelpTop,       HelpLeft,      HelpBottom,    HelpRight,     MouseAction::WheelDown, KeyRight},
    {SaveBar.Row,   SaveBar.Col,   SaveBar.Row,   SaveBarEnd,    MouseAction::Press,     KeyEsc},
};
// clang-format on

void ReadScanAndChar(std::uint8_t& scan, std::uint8_t& ch) {
    const KeyWord key = WaitKeyOrMouse(ColourMouseAreas).Key;
    scan = ScanOf(key);
    ch = CharOf(key);
}

// Compared by scan code only, so the keypad digits step as well. Each colour counts up
// to its row's highest value and wraps to its lowest, 0 (a value above the range, from
// a file, wraps at its first step). Each key's sample is where the terminal's cursor
// rests after it (its first letter), so that a braille display or a screen reader
// that follows the cursor shows the sample being changed.
struct ColourStep {
    std::uint8_t Scan;
    const Setting& Colour;
    int SampleRow, SampleCol;
};

// The first letter of each sample: behind the marking sample's blank, and of the help
// sample's first line, which begins a blank inside the box.
constexpr int MarkFocusCol = MarkSampleCol + 1, HelpFocusRow = HelpTop + 1,
              HelpFocusCol = HelpLeft + 2;

// clang-format off
constexpr ColourStep ColourSteps[] = {
    // scan     setting                       sample
    {ScanUp,    SettingNamed<"MarkFore">(),   MarkSampleRow, MarkFocusCol},
    {ScanDown,  SettingNamed<"MarkBack">(),   MarkSampleRow, MarkFocusCol},
    {ScanLeft,  SettingNamed<"HelpFore">(),   HelpFocusRow,  HelpFocusCol},
    {ScanRight, SettingNamed<"HelpBack">(),   HelpFocusRow,  HelpFocusCol},
};
// clang-format on

void StepColour(std::uint8_t scan) {
    for (const ColourStep& s : ColourSteps) {
        if (s.Scan != scan) continue;
        const std::uint16_t value = SettingValue(s.Colour, ConfigBlock);
        SetSettingValue(
            s.Colour, ConfigBlock,
            value >= s.Colour.High ? s.Colour.Low : static_cast<std::uint16_t>(value + 1));
        SetFocus(s.SampleRow, s.SampleCol);
    }
}

}  // namespace

void ColourDialog() {
    HideTextCursor();
    // Shown and removed in one step; every other window keeps the effect, unless the
    // user has turned it off for them all.
    const bool explode = Windows.ExplodeWindows;
    Windows.ExplodeWindows = false;
    OpenWindow(1, 1, 25, 80, 0, "");
    Windows.ExplodeWindows = explode;
    // The start-up set: single vertical and double horizontal lines.
    SetBoxChars(StartBoxChars.Vertical, StartBoxChars.Horizontal, StartBoxChars.LowerRight,
                StartBoxChars.UpperRight, StartBoxChars.LowerLeft, StartBoxChars.UpperLeft);
    DrawBox(47, 11, 79, 25, 15, 15, "");
    for (const Instruction& i : Instructions) WriteText(i.Text, i.Row, i.Col, i.Attr);
    DrawMarkSample();
    DrawHelpSample();
    // The marking block's sample first, as the instructions begin with it.
    const int focusRow = Video.FocusRow, focusCol = Video.FocusCol;
    SetFocus(MarkSampleRow, MarkFocusCol);

    std::uint8_t scan = 0, ch = 0;
    do {
        ReadScanAndChar(scan, ch);
        StepColour(scan);
        DrawMarkSample();
        DrawHelpSample();
    } while (scan != ScanEsc);

    SetFocus(focusRow, focusCol);
    CloseWindow();
}
