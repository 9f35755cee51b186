// Capturing a hot key: one keystroke with the shift keys held as it is taken, reduced
// to the scan code of its base key; and which codes a capture can give at all.
#include <algorithm>
#include <array>
#include <bitset>
#include <iterator>

#include "dialogs/HotKey.h"
#include "dialogs/KeyNames.h"
#include "kit/Input.h"
#include "kit/Keys.h"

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
constexpr std::uint8_t KeptScans[] = {ScanEsc, ScanBackspace, ScanTab, ScanEnter};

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

}  // namespace

void CaptureHotKey(WordRef hotKeyCode) {
    const KeyStroke stroke = WaitExactKey();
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
        for (std::uint8_t shift = 1; shift < 16; ++shift)
            for (const KeyWord key : DeliveredKeys(shift)) scans[shift].set(BaseScanCode(key));
        return scans;
    }();
    const unsigned shift = code >> 8;
    return shift < 16 && capturable[shift].test(code & 0xFF);
}
