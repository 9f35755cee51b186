// Key naming over three fixed tables: the characters of the main key block, the key
// names of everything else, and the scan code behind each character.
#include "dialogs/KeyNames.h"

#include <array>
#include <iterator>
#include <string_view>

#include "kit/Keys.h"

namespace {

// The character each key of the main block types without Shift (letters as
// capitals), by scan code. Only 1-28, 30-41 and 43-53 are consulted; 0, 29 (Ctrl)
// and 42 (left Shift) are named from KeyNameTable.
// clang-format off
constexpr std::uint8_t ScanCharTable[54] = {
    /*  0 */ 0,   27,                                                      // -, Esc
    /*  2 */ '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=',
    /* 14 */ 8,   9,                                                       // BkSp, Tab
    /* 16 */ 'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '[', ']',
    /* 28 */ 13,  0,                                                       // Enter, Ctrl
    /* 30 */ 'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', ';', '\'', '`',
    /* 42 */ 0,                                                            // LShift
    /* 43 */ '\\', 'Z', 'X', 'C', 'V', 'B', 'N', 'M', ',', '.', '/',
};
// clang-format on
static_assert(std::size(ScanCharTable) == 54);

// Key names by scan code or extended key code (row label + column); every code from
// 166 on is "?". Codes 1-28, 30-41 and 43-53 are named through ScanCharTable and
// never looked up here.
// clang-format off
constexpr std::string_view KeyNameTable[166] = {
    /*   0 */ "^Break", "?", "?", "?", "?", "?", "?", "?", "?", "?",
    /*  10 */ "?", "?", "?", "?", "?", "?", "?", "?", "?", "?",
    /*  20 */ "?", "?", "?", "?", "?", "?", "?", "?", "?", "Ctrl",
    /*  30 */ "?", "?", "?", "?", "?", "?", "?", "?", "?", "?",
    /*  40 */ "?", "?", "LShift", "?", "?", "?", "?", "?", "?", "?",
    /*  50 */ "?", "?", "?", "?",
    /*  54 */ "RShift", "PrtSc", "Alt", "Space", "CapLock", "F1", "F2", "F3", "F4", "F5",
    /*  64 */ "F6", "F7", "F8", "F9", "F10", "NumLock", "ScrLock", "Home", "Up", "PgUp",
    /*  74 */ "Minus", "Left", "Center", "Right", "Plus", "End", "Down", "PgDn", "Ins", "Del",
    /*  84 */ "ShF1", "ShF2", "ShF3", "ShF4", "ShF5", "ShF6", "ShF7", "ShF8", "ShF9", "ShF10",
    /*  94 */ "^F1", "^F2", "^F3", "^F4", "^F5", "^F6", "^F7", "^F8", "^F9", "^F10",
    /* 104 */ "AltF1", "AltF2", "AltF3", "AltF4", "AltF5", "AltF6", "AltF7", "AltF8", "AltF9",
              "AltF10",
    /* 114 */ "^PrtSc", "^Left", "^Right", "^End", "^PgDn", "^Home", "Alt1", "Alt2", "Alt3",
              "Alt4",
    /* 124 */ "Alt5", "Alt6", "Alt7", "Alt8", "Alt9", "Alt0", "Alt-", "Alt=", "^PgUp", "F11",
    /* 134 */ "F12", "ShF11", "ShF12", "^F11", "^F12", "AltF11", "AltF12", "^Up", "^Minus",
              "^Center",
    /* 144 */ "^Plus", "^Down", "^Ins", "^Del", "^Tab", "?", "?", "AltHome", "AltUp", "AltPgUp",
    /* 154 */ "?", "AltLeft", "AltCenter", "AltRight", "?", "AltEnd", "AltDown", "AltPgDn",
              "AltIns", "AltDel",
    /* 164 */ "?", "AltTab",
};
// clang-format on
static_assert(std::size(KeyNameTable) == 166);

// The scan code of the key typing each character 0..63 (row label + column): 0-31
// as Ctrl with a key, 32-63 space, digits and punctuation. Also serves 64-95 and
// 97-125, which share their keys with 0-31.
// clang-format off
constexpr std::uint8_t CharScanTable[64] = {
    /*  0 */  3, 30, 48, 46, 32, 18, 33, 34,
    /*  8 */ 35, 23, 36, 37, 38, 50, 49, 24,
    /* 16 */ 25, 16, 19, 31, 20, 22, 47, 17,
    /* 24 */ 45, 21, 44, 26, 43, 27,  7, 12,
    /* 32 */ 57,  2, 40,  4,  5,  6,  8, 40,
    /* 40 */ 10, 11,  9, 13, 51, 12, 52, 53,
    /* 48 */ 11,  2,  3,  4,  5,  6,  7,  8,
    /* 56 */  9, 10, 39, 39, 51, 13, 52, 53,
};
// clang-format on
static_assert(std::size(CharScanTable) == 64);

// Shift bits in the order their names are written, which is not the order of their
// values.
struct ShiftName {
    std::uint8_t Bit;
    std::string_view Name;
};
// clang-format off
constexpr ShiftName ShiftNames[] = {
    // bit        name
    {ShiftCtrl,   "<Ctrl>"   },
    {ShiftAlt,    "<Alt>"    },
    {ShiftLeft,   "<LShift>" },
    {ShiftRight,  "<RShift>" },
};
// clang-format on

// The keys with a name of their own although ScanCharTable holds a character for them.
struct SpecialKeyName {
    std::uint8_t Scan;
    std::string_view Name;
};
// clang-format off
constexpr SpecialKeyName SpecialKeyNames[] = {
    // scan           name
    {ScanEsc,         "<Esc>"   },
    {ScanBackspace,   "<BkSp>"  },
    {ScanTab,         "<Tab>"   },
    {ScanEnter,       "<Enter>" },
};
// clang-format on

bool NamedByCharacter(std::uint8_t scan) {
    return (scan >= 2 && scan <= 13) || (scan >= 16 && scan <= 27) || (scan >= 30 && scan <= 41) ||
           (scan >= 43 && scan <= 53);
}

}  // namespace

std::string MakeHotKeyName(std::uint16_t hotKeyCode) {
    const std::uint8_t shift = static_cast<std::uint8_t>(hotKeyCode >> 8);
    const std::uint8_t scan = static_cast<std::uint8_t>(hotKeyCode & 0xFF);

    std::string name;
    for (const ShiftName& s : ShiftNames)
        if (shift & s.Bit) name += s.Name;

    for (const SpecialKeyName& k : SpecialKeyNames)
        if (k.Scan == scan) return name += k.Name;
    if (NamedByCharacter(scan)) return name += static_cast<char>(ScanCharTable[scan]);
    const std::string_view key = scan < std::size(KeyNameTable) ? KeyNameTable[scan] : "?";
    name += '<';
    name += key;
    name += '>';
    return name;
}

std::uint8_t ScanCodeOfChar(std::uint8_t ch) {
    // Enter and Esc go before the table, which would give Ctrl+M and Ctrl+[.
    if (ch == 13) return 28;
    if (ch == 27) return 1;
    if (ch <= 63) return CharScanTable[ch];
    if (ch <= 95) return CharScanTable[ch - 64];
    if (ch == 96 || ch == 126) return 41;
    if (ch <= 125) return CharScanTable[ch - 96];
    if (ch == 127) return 14;
    return 0;
}
