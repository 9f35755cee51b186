// The BIOS key-word table: what INT 16h function 0 returns for each key of the PC
// keyboard by the shift keys held. The main block's words without and with Shift are
// the scan code and the character the US layout (base/KeyLayout.h) types.
#include "base/BiosKeys.h"

#include <array>
#include <iterator>

#include "base/KeyLayout.h"

namespace {

// A "—" cell: function 0 delivers nothing for that key in that state. (0000 cannot
// serve, it is Ctrl+Break.)
constexpr KeyWord No = 0xFFFF;

struct KeyRow {
    PcKey Key;
    std::uint8_t Scan;
    KeyWord Plain, Shift, Ctrl, Alt;
};

// A key of the main block: without and with Shift, the characters the layout gives it.
constexpr KeyRow Typed(PcKey key, std::uint8_t scan, KeyWord ctrl, KeyWord alt) {
    return KeyRow{key,
                  scan,
                  MakeKeyWord(scan, static_cast<std::uint8_t>(PlainCharOf(scan))),
                  MakeKeyWord(scan, static_cast<std::uint8_t>(ShiftedCharOf(scan))),
                  ctrl,
                  alt};
}

// What INT 16h function 0 returns for each key, by the state of the modifiers.
// Keypad keys: Alt with a keypad digit composes a character on Alt release, which a
// terminal cannot show us, so the Alt column is "—". Gray keys with Shift give the
// unshifted word. Keypad 5 alone (4C00), F11, F12 and every Alt with punctuation or
// a gray key exist only for function 10h.
// clang-format off
constexpr KeyRow KeyTable[] = {
    // key                        scan  plain   shift   ctrl    alt
    Typed(PcKey::Esc,             0x01,                 0x011B, No    ),
    Typed(PcKey::D1,              0x02,                 No,     0x7800),
    Typed(PcKey::D2,              0x03,                 0x0300, 0x7900),
    Typed(PcKey::D3,              0x04,                 No,     0x7A00),
    Typed(PcKey::D4,              0x05,                 No,     0x7B00),
    Typed(PcKey::D5,              0x06,                 No,     0x7C00),
    Typed(PcKey::D6,              0x07,                 0x071E, 0x7D00),
    Typed(PcKey::D7,              0x08,                 No,     0x7E00),
    Typed(PcKey::D8,              0x09,                 No,     0x7F00),
    Typed(PcKey::D9,              0x0A,                 No,     0x8000),
    Typed(PcKey::D0,              0x0B,                 No,     0x8100),
    Typed(PcKey::Minus,           0x0C,                 0x0C1F, 0x8200),
    Typed(PcKey::Equals,          0x0D,                 No,     0x8300),
    Typed(PcKey::Backspace,       0x0E,                 0x0E7F, No    ),
    Typed(PcKey::Tab,             0x0F,                 No,     No    ),
    Typed(PcKey::Q,               0x10,                 0x1011, 0x1000),
    Typed(PcKey::W,               0x11,                 0x1117, 0x1100),
    Typed(PcKey::E,               0x12,                 0x1205, 0x1200),
    Typed(PcKey::R,               0x13,                 0x1312, 0x1300),
    Typed(PcKey::T,               0x14,                 0x1414, 0x1400),
    Typed(PcKey::Y,               0x15,                 0x1519, 0x1500),
    Typed(PcKey::U,               0x16,                 0x1615, 0x1600),
    Typed(PcKey::I,               0x17,                 0x1709, 0x1700),
    Typed(PcKey::O,               0x18,                 0x180F, 0x1800),
    Typed(PcKey::P,               0x19,                 0x1910, 0x1900),
    Typed(PcKey::LeftBracket,     0x1A,                 0x1A1B, No    ),
    Typed(PcKey::RightBracket,    0x1B,                 0x1B1D, No    ),
    Typed(PcKey::Enter,           0x1C,                 0x1C0A, No    ),
    Typed(PcKey::A,               0x1E,                 0x1E01, 0x1E00),
    Typed(PcKey::S,               0x1F,                 0x1F13, 0x1F00),
    Typed(PcKey::D,               0x20,                 0x2004, 0x2000),
    Typed(PcKey::F,               0x21,                 0x2106, 0x2100),
    Typed(PcKey::G,               0x22,                 0x2207, 0x2200),
    Typed(PcKey::H,               0x23,                 0x2308, 0x2300),
    Typed(PcKey::J,               0x24,                 0x240A, 0x2400),
    Typed(PcKey::K,               0x25,                 0x250B, 0x2500),
    Typed(PcKey::L,               0x26,                 0x260C, 0x2600),
    Typed(PcKey::Semicolon,       0x27,                 No,     No    ),
    Typed(PcKey::Quote,           0x28,                 No,     No    ),
    Typed(PcKey::Backquote,       0x29,                 No,     No    ),
    Typed(PcKey::Backslash,       0x2B,                 0x2B1C, No    ),
    Typed(PcKey::Z,               0x2C,                 0x2C1A, 0x2C00),
    Typed(PcKey::X,               0x2D,                 0x2D18, 0x2D00),
    Typed(PcKey::C,               0x2E,                 0x2E03, 0x2E00),
    Typed(PcKey::V,               0x2F,                 0x2F16, 0x2F00),
    Typed(PcKey::B,               0x30,                 0x3002, 0x3000),
    Typed(PcKey::N,               0x31,                 0x310E, 0x3100),
    Typed(PcKey::M,               0x32,                 0x320D, 0x3200),
    Typed(PcKey::Comma,           0x33,                 No,     No    ),
    Typed(PcKey::Period,          0x34,                 No,     No    ),
    Typed(PcKey::Slash,           0x35,                 No,     No    ),
    Typed(PcKey::KpStar,          0x37,                 No,     No    ),
    Typed(PcKey::Space,           0x39,                 0x3920, 0x3920),
    {PcKey::F1,                   0x3B, 0x3B00, 0x5400, 0x5E00, 0x6800},
    {PcKey::F2,                   0x3C, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {PcKey::F3,                   0x3D, 0x3D00, 0x5600, 0x6000, 0x6A00},
    {PcKey::F4,                   0x3E, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {PcKey::F5,                   0x3F, 0x3F00, 0x5800, 0x6200, 0x6C00},
    {PcKey::F6,                   0x40, 0x4000, 0x5900, 0x6300, 0x6D00},
    {PcKey::F7,                   0x41, 0x4100, 0x5A00, 0x6400, 0x6E00},
    {PcKey::F8,                   0x42, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {PcKey::F9,                   0x43, 0x4300, 0x5C00, 0x6600, 0x7000},
    {PcKey::F10,                  0x44, 0x4400, 0x5D00, 0x6700, 0x7100},
    {PcKey::KpHome,               0x47, 0x4700, 0x4737, 0x7700, No    },
    {PcKey::KpUp,                 0x48, 0x4800, 0x4838, No,     No    },
    {PcKey::KpPgUp,               0x49, 0x4900, 0x4939, 0x8400, No    },
    {PcKey::KpMinus,              0x4A, 0x4A2D, 0x4A2D, No,     No    },
    {PcKey::KpLeft,               0x4B, 0x4B00, 0x4B34, 0x7300, No    },
    {PcKey::Kp5,                  0x4C, No,     0x4C35, No,     No    },
    {PcKey::KpRight,              0x4D, 0x4D00, 0x4D36, 0x7400, No    },
    {PcKey::KpPlus,               0x4E, 0x4E2B, 0x4E2B, No,     No    },
    {PcKey::KpEnd,                0x4F, 0x4F00, 0x4F31, 0x7500, No    },
    {PcKey::KpDown,               0x50, 0x5000, 0x5032, No,     No    },
    {PcKey::KpPgDn,               0x51, 0x5100, 0x5133, 0x7600, No    },
    {PcKey::KpIns,                0x52, 0x5200, 0x5230, No,     No    },
    {PcKey::KpDel,                0x53, 0x5300, 0x532E, No,     No    },
    {PcKey::Key102,               0x56, 0x565C, 0x567C, No,     No    },
    {PcKey::F11,                  0x57, No,     No,     No,     No    },
    {PcKey::F12,                  0x58, No,     No,     No,     No    },
    {PcKey::Home,                 0x47, 0x4700, 0x4700, 0x7700, No    },
    {PcKey::Up,                   0x48, 0x4800, 0x4800, No,     No    },
    {PcKey::PgUp,                 0x49, 0x4900, 0x4900, 0x8400, No    },
    {PcKey::Left,                 0x4B, 0x4B00, 0x4B00, 0x7300, No    },
    {PcKey::Right,                0x4D, 0x4D00, 0x4D00, 0x7400, No    },
    {PcKey::End,                  0x4F, 0x4F00, 0x4F00, 0x7500, No    },
    {PcKey::Down,                 0x50, 0x5000, 0x5000, No,     No    },
    {PcKey::PgDn,                 0x51, 0x5100, 0x5100, 0x7600, No    },
    {PcKey::Ins,                  0x52, 0x5200, 0x5200, No,     No    },
    {PcKey::Del,                  0x53, 0x5300, 0x5300, No,     No    },
    {PcKey::KpSlash,              0x35, 0x352F, 0x352F, No,     No    },
    {PcKey::KpEnter,              0x1C, 0x1C0D, 0x1C0D, 0x1C0A, No    },
    {PcKey::PrintScreen,          0x37, No,     No,     0x7200, No    },  // plain: INT 05h
    {PcKey::Pause,                0x45, No,     No,     0x0000, No    },  // Ctrl: Ctrl+Break
};
// clang-format on
static_assert(std::size(KeyTable) == static_cast<int>(PcKey::Count) - 1);

constexpr bool KeyTableInOrder() {
    for (int i = 0; i < static_cast<int>(std::size(KeyTable)); ++i)
        if (static_cast<int>(KeyTable[i].Key) != i + 1) return false;
    return true;
}
static_assert(KeyTableInOrder());

constexpr const KeyRow& RowOf(PcKey key) { return KeyTable[static_cast<int>(key) - 1]; }

// The key of each printable character 32..126, from the layout: the first row of the
// key table with the scan code that types it (the main block's, before the keypad's).
constexpr std::array<TypedKey, 95> MakeCharKeyTable() {
    std::array<TypedKey, 95> table{};
    for (int c = 32; c < 127; ++c) {
        const std::uint8_t scan = ScanOfTypedChar(static_cast<char>(c));
        for (const KeyRow& row : KeyTable) {
            if (row.Scan != scan) continue;
            table[static_cast<std::size_t>(c - 32)] =
                TypedKey{row.Key, TypedWithShift(static_cast<char>(c))};
            break;
        }
    }
    return table;
}
constexpr std::array<TypedKey, 95> CharKeyTable = MakeCharKeyTable();

// Every printable character comes out of the key table as itself with its key's scan
// code.
constexpr bool CharKeyTableAgrees() {
    for (int c = 32; c < 127; ++c) {
        const TypedKey k = CharKeyTable[static_cast<std::size_t>(c - 32)];
        if (k.Key == PcKey::None) return false;
        const KeyRow& row = RowOf(k.Key);
        if ((k.Shifted ? row.Shift : row.Plain) !=
            MakeKeyWord(row.Scan, static_cast<std::uint8_t>(c)))
            return false;
    }
    return true;
}
static_assert(CharKeyTableAgrees());

bool IsKeypadDigitKey(PcKey key) {
    return key >= PcKey::KpHome && key <= PcKey::KpDel && key != PcKey::KpMinus &&
           key != PcKey::KpPlus;
}

}  // namespace

bool BiosKeyWord(PcKey key, std::uint8_t shift, KeyWord& word) {
    if (key <= PcKey::None || key >= PcKey::Count) return false;
    const KeyRow& row = RowOf(key);
    bool shifted = (shift & (ShiftLeft | ShiftRight)) != 0;
    if (IsKeypadDigitKey(key) && (shift & ShiftNumLock)) shifted = !shifted;
    if (IsLetterKey(key) && (shift & ShiftCapsLock)) shifted = !shifted;
    const KeyWord w = (shift & ShiftAlt)    ? row.Alt
                      : (shift & ShiftCtrl) ? row.Ctrl
                      : shifted             ? row.Shift
                                            : row.Plain;
    if (w == No) return false;
    word = w;
    return true;
}

bool IsLetterKey(PcKey key) {
    if (key <= PcKey::None || key >= PcKey::Count) return false;
    const KeyWord plain = RowOf(key).Plain;
    return plain != No && CharOf(plain) >= 'a' && CharOf(plain) <= 'z';
}

TypedKey KeyTypingChar(std::uint8_t c) {
    if (c < 32 || c > 126) return TypedKey{PcKey::None, false};
    return CharKeyTable[static_cast<std::size_t>(c - 32)];
}
