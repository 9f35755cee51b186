// Key naming: the characters of the main key block, from the US layout
// (base/KeyLayout.h), and the key names of everything else, from KeyNameTable.
#include "dialogs/KeyNames.h"

#include <iterator>
#include <string_view>

#include "base/KeyLayout.h"
#include "kit/Keys.h"

namespace {

// The character a key of the main block is named by: what it types without Shift,
// letters as capitals. Only 1-28, 30-41 and 43-53 have one; 0, 29 (Ctrl) and 42 (left
// Shift) are named from KeyNameTable.
constexpr char NameCharOf(std::uint8_t scan) {
    const char c = PlainCharOf(scan);
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
static_assert(NameCharOf(16) == 'Q' && NameCharOf(41) == '`' && NameCharOf(43) == '\\');

// Key names by scan code or extended key code (row label + column); every code from
// 166 on is "?". Codes 1-28, 30-41 and 43-53 are named by NameCharOf and never
// looked up here.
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

// The scan code of the key typing ch: a control character is Ctrl with the key of
// the character 64 above it (Ctrl+2 is NUL, Ctrl+6 is 1Eh), but Enter and Esc are
// keys of their own (not Ctrl+M and Ctrl+[), as is Backspace for DEL.
constexpr std::uint8_t ScanOfChar(std::uint8_t ch) {
    if (ch == '\r') return ScanEnter;
    if (ch == 0x1B) return ScanEsc;
    if (ch == 0x7F) return ScanBackspace;
    if (ch < ' ') return ScanOfTypedChar(static_cast<char>(ch + 64));
    return ch > '~' ? 0 : ScanOfTypedChar(static_cast<char>(ch));
}
static_assert(ScanOfChar(0) == 3 && ScanOfChar(8) == 35 && ScanOfChar('~') == 41);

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

// The keys with a name of their own although they type a character.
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
    if (NamedByCharacter(scan)) return name += NameCharOf(scan);
    const std::string_view key = scan < std::size(KeyNameTable) ? KeyNameTable[scan] : "?";
    name += '<';
    name += key;
    name += '>';
    return name;
}

std::uint8_t ScanCodeOfChar(std::uint8_t ch) { return ScanOfChar(ch); }
