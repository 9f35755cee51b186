// The colours of the resident program's marking block and help window: the whole
// screen becomes a sample, and each arrow key steps one colour until Esc.
#include <cstdint>

#include "dialogs/Dialogs.h"
#include "kit/Keyboard.h"
#include "kit/Keys.h"
#include "kit/Screen.h"
#include "kit/Windows.h"

namespace {

// The colour fields are words and may hold anything after a Get; a sample shows
// only their low four bits, built here so the result always stays a byte.
std::uint8_t SampleAttr(const std::uint8_t (&fore)[2], const std::uint8_t (&back)[2]) {
    return static_cast<std::uint8_t>((ReadWord(back) & 15) * 16 + (ReadWord(fore) & 15));
}

void DrawMarkSample() {
    WriteAt(9, 7, " This is a sample of the marking block ",
            SampleAttr(ConfigBlock.MarkFore, ConfigBlock.MarkBack));
}

void DrawHelpSample() {
    const std::uint8_t h = SampleAttr(ConfigBlock.HelpFore, ConfigBlock.HelpBack);
    DrawBox(10, 4, 41, 7, h, h, "");
    WriteText(" This is a sample of the help ", 5, 11, h);
    WriteText(" screen colors.               ", 6, 11, h);
}

void ReadScanAndChar(std::uint8_t& scan, std::uint8_t& ch) {
    const KeyWord key = WaitKey();
    scan = ScanOf(key);
    ch = CharOf(key);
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

// Compared by scan code only, so the keypad digits with Num Lock step as well.
struct ColourStep {
    std::uint8_t Scan;
    std::uint8_t (ConfigBlockImage::*Field)[2];
    std::uint16_t WrapAt;  // the field becomes 0 when it reaches this (unsigned)
};

// scan       field                          wraps at
// clang-format off
constexpr ColourStep ColourSteps[] = {
    {ScanUp,    &ConfigBlockImage::MarkFore, 16},
    {ScanDown,  &ConfigBlockImage::MarkBack,  8},
    {ScanLeft,  &ConfigBlockImage::HelpFore, 16},
    {ScanRight, &ConfigBlockImage::HelpBack,  8},
};
// clang-format on

void StepColour(std::uint8_t scan) {
    for (const ColourStep& s : ColourSteps) {
        if (s.Scan != scan) continue;
        std::uint8_t(&field)[2] = ConfigBlock.*s.Field;
        const std::uint16_t next = static_cast<std::uint16_t>(ReadWord(field) + 1);
        WriteWord(field, next >= s.WrapAt ? 0 : next);
    }
}

}  // namespace

void ColourDialog() {
    HideTextCursor();
    // Shown and removed in one step; every other window keeps the effect.
    ExplodeWindows = false;
    OpenWindow(1, 1, 25, 80, 0, "");
    ExplodeWindows = true;
    SetBoxChars(179, 205, 190, 184, 212, 213);
    DrawBox(47, 11, 79, 25, 15, 15, "");
    for (const Instruction& i : Instructions) WriteText(i.Text, i.Row, i.Col, i.Attr);
    DrawMarkSample();
    DrawHelpSample();

    std::uint8_t scan = 0, ch = 0;
    do {
        ReadScanAndChar(scan, ch);
        StepColour(scan);
        DrawMarkSample();
        DrawHelpSample();
    } while (scan != ScanEsc);

    CloseWindow();
}
