// The marker block defaults: column, row and width side by side on one line, each a
// two-digit field; Enter, Down and Up move between them, Esc leaves.
#include <array>
#include <cstdint>
#include <iterator>
#include <string>

#include "dialogs/Dialogs.h"
#include "kit/Keys.h"
#include "kit/Prompts.h"
#include "kit/Screen.h"
#include "kit/Windows.h"

namespace {

struct MarkerField {
    std::uint8_t (ConfigBlockImage::*Value)[2];
    const char* Mask;
    const char* Prompt;
    int PromptCol;
};

// value                          display mask   prompt      at column
// clang-format off
constexpr MarkerField MarkerFields[] = {
    {&ConfigBlockImage::MarkCol,   "Column: ##",  "Column: ", 21},
    {&ConfigBlockImage::MarkRow,   "Row: ##",     "Row: ",    33},
    {&ConfigBlockImage::MarkWidth, "Width: ##",   "Width: ",  42},
};
// clang-format on
constexpr int FieldCount = static_cast<int>(std::size(MarkerFields));

constexpr int FieldRow = 12;
constexpr int FieldLength = 2;  // digits; the field shows one cell more
constexpr std::uint8_t EditingAttr = 112;

int FirstCellOf(const MarkerField& f) {
    return f.PromptCol + static_cast<int>(std::char_traits<char>::length(f.Prompt));
}

constexpr int HintRow = 14, HintCol = 25;
constexpr char Hint[] = "[ Press Esc to save ]";

// The mouse while field current is edited: a left click on the next field (its
// prompt or its cells) is Down, on the field before it Up, so the value is checked
// and kept as those keys do; a click on the hint is Esc. With three fields every
// other field is one of the two.
static_assert(FieldCount == 3);
std::array<MouseKeyArea, 3> MarkerMouseAreas(int current) {
    const auto fieldArea = [](int k, KeyWord key) {
        const MarkerField& f = MarkerFields[k];
        return MouseKeyArea{FieldRow,           f.PromptCol, FieldRow, FirstCellOf(f) + FieldLength,
                            MouseAction::Press, key};
    };
    constexpr int hintEnd = HintCol + static_cast<int>(std::size(Hint)) - 2;
    return {fieldArea((current + 1) % FieldCount, KeyDown),
            fieldArea((current + FieldCount - 1) % FieldCount, KeyUp),
            MouseKeyArea{HintRow, HintCol, HintRow, hintEnd, MouseAction::Press, KeyEsc}};
}

}  // namespace

void MarkerDialog() {
    const std::uint8_t attr = ColourAttr(DialogFore, 0);
    HideTextCursor();
    OpenWindow(10, 18, 5, 36, attr, "[ Marker Block Defaults ]");
    for (const MarkerField& f : MarkerFields)
        WriteAt(FieldRow, f.PromptCol, FormatNumber(f.Mask, ReadWord(ConfigBlock.*f.Value)), attr);
    WriteAt(HintRow, HintCol, Hint, attr);
    ShowTextCursor();

    int current = 0;
    std::uint8_t lastScan = 0;
    do {
        const MarkerField& f = MarkerFields[current];
        bool escaped = false;
        std::uint16_t value = ReadWord(ConfigBlock.*f.Value);
        const auto mouse = MarkerMouseAreas(current);
        EditWordField(f.Prompt, FieldRow, f.PromptCol, FieldLength, attr, EditingAttr, 0, 0,
                      escaped, value, lastScan, mouse);
        WriteWord(ConfigBlock.*f.Value, value);
        if (escaped) lastScan = 0;
        Recolour(FieldLength + 1, FieldRow, FirstCellOf(f), attr);
        // Up goes back; Enter, Down and the other ending keys (PgDn, Ctrl-M) go on.
        if (lastScan == ScanUp)
            current = (current + FieldCount - 1) % FieldCount;
        else if (lastScan != 0)
            current = (current + 1) % FieldCount;
    } while (lastScan != 0);

    HideTextCursor();
    CloseWindow();
}
