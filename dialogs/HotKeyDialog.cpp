// The hot key dialog: shows the present hot key, captures a new one, names it and
// asks whether it is right, until the user says yes.
#include <algorithm>
#include <array>
#include <bitset>
#include <iterator>
#include <string>
#include <string_view>

#include "dialogs/Dialogs.h"
#include "dialogs/HotKey.h"
#include "dialogs/KeyNames.h"
#include "host/HostInput.h"
#include "kit/Input.h"
#include "kit/Prompts.h"
#include "kit/Screen.h"
#include "kit/Text.h"
#include "kit/Windows.h"

namespace {

// The keyboard's own codes for the keys with character 0, reduced to the scan code of
// the key itself. The first range holding the code wins; a code in no range (Alt
// with a letter, Shift+Tab, the separate arrow keys) already is the key's scan code.
struct ExtendedRange {
    std::uint8_t Low, High;
    int Delta;       // the base key is code + Delta ...
    bool BaseTable;  // ... or BaseKeyTable[code - Low]
};
// clang-format off
constexpr ExtendedRange ExtendedRanges[] = {
    // low  high  delta  table  keys
    {   0,    0,   70,   false },  // Ctrl+Break: the ScrLock/Break key
    {  84,   93,  -25,   false },  // Shift+F1..F10
    {  94,  103,  -35,   false },  // Ctrl+F1..F10
    { 104,  113,  -45,   false },  // Alt+F1..F10
    { 114,  119,    0,   true  },  // Ctrl+PrtSc, Left, Right, End, PgDn, Home
    { 120,  131, -118,   false },  // Alt+1..Alt+0, Alt+minus, Alt+equals
    { 132,  132,  -59,   false },  // Ctrl+PgUp
};
// clang-format on

// Scan codes of the keys behind the extended codes 114..119.
// clang-format off
constexpr std::uint8_t BaseKeyTable[] = {
    // 114 PrtSc, 115 Left, 116 Right, 117 End, 118 PgDn, 119 Home
    55, 75, 77, 79, 81, 71,
};
// clang-format on
static_assert(std::size(BaseKeyTable) == 119 - 114 + 1);

// Keys whose character would lead to another key (Ctrl+Enter types 10, Ctrl+[ 27),
// so they are taken by their scan code: Esc, Backspace, Tab, Enter.
constexpr std::uint8_t KeptScans[] = {1, 14, 15, 28};

std::uint8_t BaseScanCode(KeyWord key) {
    const std::uint8_t scan = ScanOf(key), ch = CharOf(key);
    if (ch != 0) {
        if (std::find(std::begin(KeptScans), std::end(KeptScans), scan) != std::end(KeptScans))
            return scan;
        return ScanCodeOfChar(ch);
    }
    for (const ExtendedRange& r : ExtendedRanges) {
        if (scan < r.Low || scan > r.High) continue;
        if (r.BaseTable) return BaseKeyTable[scan - r.Low];
        return static_cast<std::uint8_t>(scan + r.Delta);
    }
    return scan;
}

constexpr int WindowRow = 15, WindowCol = 20, WindowHeight = 7, WindowWidth = 60;
// The columns inside the frame.
constexpr int InnerLeft = WindowCol + 1, InnerRight = WindowCol + WindowWidth - 2;

void BlankRow(int row, std::uint8_t attr) {
    WriteAt(row, InnerLeft, std::string(InnerRight - InnerLeft + 1, ' '), attr);
}

// Writes text from col, or further left (down to the first inner column) when it
// would reach the frame; what still does not fit is cut at the last inner column.
// A name loaded from the file may be 40 characters, too long behind its caption.
void WriteInside(int row, int col, std::string_view text, std::uint8_t attr) {
    const int length = static_cast<int>(text.size());
    if (col + length - 1 > InnerRight) col = std::max(InnerLeft, InnerRight + 1 - length);
    WriteAt(row, col, text.substr(0, static_cast<std::size_t>(InnerRight - col + 1)), attr);
}

}  // namespace

void CaptureHotKey(WordRef hotKeyCode) {
    const KeyStroke stroke = WaitKey();
    // The shift keys held as the key is taken (the keystroke carries the shift byte of
    // that moment), not when it was typed; the lock bits are no shift keys.
    const std::uint8_t shift = stroke.Shift & 0x0F;
    if (shift == 0) return;
    hotKeyCode.Set(static_cast<std::uint16_t>(shift << 8 | BaseScanCode(stroke.Key)));
}

// Tries every key of the keyboard with the modifiers that each set of shift bits
// stands for (either Shift gives the same word), with Num Lock off and on, as the
// keyboard service would deliver it, and reduces each word as CaptureHotKey does.
bool CapturableHotKey(std::uint16_t code) {
    static const auto capturable = [] {
        std::array<std::bitset<256>, 16> scans;  // by shift bits
        for (std::uint8_t shift = 1; shift < 16; ++shift) {
            const auto mods = static_cast<std::uint8_t>(
                ((shift & (ShiftLeft | ShiftRight)) ? ModShift : 0) |
                ((shift & ShiftCtrl) ? ModCtrl : 0) | ((shift & ShiftAlt) ? ModAlt : 0));
            for (const std::uint8_t locks : {std::uint8_t{0}, ShiftNumLock}) {
                DecodeOptions options;
                options.LockBits = locks;
                for (int key = 1; key < static_cast<int>(PcKey::Count); ++key) {
                    KeyStroke stroke;
                    if (TranslateKey(static_cast<PcKey>(key), mods, options, stroke))
                        scans[shift].set(BaseScanCode(stroke.Key));
                }
            }
        }
        return scans;
    }();
    const unsigned shift = code >> 8;
    return shift < 16 && capturable[shift].test(code & 0xFF);
}

void HotKeyDialog(WordRef hotKeyCode, NameField& hotKeyName) {
    const std::uint8_t attr = ColourAttr(DialogFore, 0);
    HideTextCursor();
    OpenWindow(WindowRow, WindowCol, WindowHeight, WindowWidth, attr,
               "[ Enter Your Hot Key Selection ]");
    // A hot key is a key: the whole dialog, its question too, leaves the mouse alone.
    std::uint8_t answerScan = 0;
    do {
        for (int row : {16, 18, 19, 20}) BlankRow(row, attr);
        // A name loaded from the file may hold any byte.
        WriteInside(16, 26, "Your present Hot Key is " + ScreenText(NameText(hotKeyName)), attr);
        WriteInside(17, 36, "Enter your new Hot Key...", attr);
        CaptureHotKey(hotKeyCode);
        const std::string name = MakeHotKeyName(hotKeyCode.Get());
        WriteInside(19, 26, "Your choice is " + name, attr);
        // Stored before the question, so the name matches the code on every path.
        StoreName(hotKeyName, name);
    } while (!AskYesNo("Is this correct? ", 20, 39, attr, 'Y', answerScan, PromptMouse::Ignored));
    HideTextCursor();
    CloseWindow();
}
