// Terminal input to BIOS keystrokes. Start at DecodeInput: it splits the bytes into
// text characters, C0 controls, ESC-prefixed Alt keys and escape sequences (CSI, SS3,
// DCS, OSC), turns each key into a PcKey with terminal modifiers, and Translate asks
// the BIOS key-word table (base/BiosKeys.h) for its key word. A worked example:
// ESC [ 5 ; 5 ~ is CSI with parameters 5 and 5 and final '~'; TildeKeyTable says 5 is
// PgUp, the modifier 5 - 1 = 4 is Ctrl, and the Ctrl column of PgUp is 8400. Mouse
// reports go to DecodeSgrMouse and DecodeX10Mouse; what one cut by the Esc wait leaves
// to come is the caller's MouseTail, which DecodeTail matches before anything else.
#include "host/HostInput.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <span>

#include "base/CodePage.h"

namespace {

struct ControlKey {
    PcKey Key;
    std::uint8_t Mods;
};

// The key (and Ctrl) behind each C0 control byte. HT, CR and ESC are Tab, Enter and
// Esc, not Ctrl+I, Ctrl+M and Ctrl+[; NUL is Ctrl+2. BS and DEL are settled by the
// terminal's erase character (ControlKeyOf).
// clang-format off
constexpr ControlKey ControlKeyTable[32] = {
    /* 00 */ {PcKey::D2, ModCtrl}, {PcKey::A, ModCtrl},   {PcKey::B, ModCtrl}, {PcKey::C, ModCtrl},
    /* 04 */ {PcKey::D, ModCtrl},  {PcKey::E, ModCtrl},   {PcKey::F, ModCtrl}, {PcKey::G, ModCtrl},
    /* 08 */ {PcKey::H, ModCtrl},  {PcKey::Tab, 0},       {PcKey::J, ModCtrl}, {PcKey::K, ModCtrl},
    /* 0C */ {PcKey::L, ModCtrl},  {PcKey::Enter, 0},     {PcKey::N, ModCtrl}, {PcKey::O, ModCtrl},
    /* 10 */ {PcKey::P, ModCtrl},  {PcKey::Q, ModCtrl},   {PcKey::R, ModCtrl}, {PcKey::S, ModCtrl},
    /* 14 */ {PcKey::T, ModCtrl},  {PcKey::U, ModCtrl},   {PcKey::V, ModCtrl}, {PcKey::W, ModCtrl},
    /* 18 */ {PcKey::X, ModCtrl},  {PcKey::Y, ModCtrl},   {PcKey::Z, ModCtrl}, {PcKey::Esc, 0},
    /* 1C */ {PcKey::Backslash, ModCtrl}, {PcKey::RightBracket, ModCtrl}, {PcKey::D6, ModCtrl},
             {PcKey::Minus, ModCtrl},
};
// clang-format on

// Which legend of a keypad key applies: Num Lock decides, or the terminal named the
// key by what it does (kitty's KP_7 is the digit, KP_HOME the cursor function).
enum class Legend : std::uint8_t { Lock, Cursor, Digit };

struct SequenceKey {
    int Code;  // final byte, or the number before '~', or a kitty key code
    PcKey Key;
    std::uint8_t Mods;  // modifiers the sequence implies (CSI Z is Shift+Tab)
    Legend Face;
};

// CSI finals: CSI x, or CSI 1;m x with modifiers. CSI E (xterm) and CSI G (Linux
// console) are keypad 5 with Num Lock off.
// clang-format off
constexpr SequenceKey CsiFinalTable[] = {
    // final  key             mods      legend
    {'A',     PcKey::Up,      0,        Legend::Lock},
    {'B',     PcKey::Down,    0,        Legend::Lock},
    {'C',     PcKey::Right,   0,        Legend::Lock},
    {'D',     PcKey::Left,    0,        Legend::Lock},
    {'E',     PcKey::Kp5,     0,        Legend::Cursor},
    {'F',     PcKey::End,     0,        Legend::Lock},
    {'G',     PcKey::Kp5,     0,        Legend::Cursor},
    {'H',     PcKey::Home,    0,        Legend::Lock},
    {'P',     PcKey::F1,      0,        Legend::Lock},
    {'Q',     PcKey::F2,      0,        Legend::Lock},
    {'R',     PcKey::F3,      0,        Legend::Lock},
    {'S',     PcKey::F4,      0,        Legend::Lock},
    {'Z',     PcKey::Tab,     ModShift, Legend::Lock},
    {'a',     PcKey::Up,      ModShift, Legend::Lock},  // rxvt's Shift with the arrows
    {'b',     PcKey::Down,    ModShift, Legend::Lock},
    {'c',     PcKey::Right,   ModShift, Legend::Lock},
    {'d',     PcKey::Left,    ModShift, Legend::Lock},
};

// SS3 finals (cursor key mode, and F1-F4). SS3 M is keypad Enter in keypad mode.
constexpr SequenceKey Ss3FinalTable[] = {
    // final  key             mods      legend
    {'A',     PcKey::Up,      0,        Legend::Lock},
    {'B',     PcKey::Down,    0,        Legend::Lock},
    {'C',     PcKey::Right,   0,        Legend::Lock},
    {'D',     PcKey::Left,    0,        Legend::Lock},
    {'E',     PcKey::Kp5,     0,        Legend::Cursor},
    {'F',     PcKey::End,     0,        Legend::Lock},
    {'H',     PcKey::Home,    0,        Legend::Lock},
    {'M',     PcKey::KpEnter, 0,        Legend::Lock},
    {'P',     PcKey::F1,      0,        Legend::Lock},
    {'Q',     PcKey::F2,      0,        Legend::Lock},
    {'R',     PcKey::F3,      0,        Legend::Lock},
    {'S',     PcKey::F4,      0,        Legend::Lock},
    {'a',     PcKey::Up,      ModCtrl,  Legend::Lock},  // rxvt's Ctrl with the arrows
    {'b',     PcKey::Down,    ModCtrl,  Legend::Lock},
    {'c',     PcKey::Right,   ModCtrl,  Legend::Lock},
    {'d',     PcKey::Left,    ModCtrl,  Legend::Lock},
};

// CSI n~ and CSI n;m~: VT220 numbers (xterm, Linux console, rxvt's 7 and 8, kitty's
// 13 for F3). The numbers past F12 are each dialect's own (below).
constexpr SequenceKey TildeKeyTable[] = {
    // number key             mods      legend
    {1,       PcKey::Home,    0,        Legend::Lock},
    {2,       PcKey::Ins,     0,        Legend::Lock},
    {3,       PcKey::Del,     0,        Legend::Lock},
    {4,       PcKey::End,     0,        Legend::Lock},
    {5,       PcKey::PgUp,    0,        Legend::Lock},
    {6,       PcKey::PgDn,    0,        Legend::Lock},
    {7,       PcKey::Home,    0,        Legend::Lock},
    {8,       PcKey::End,     0,        Legend::Lock},
    {11,      PcKey::F1,      0,        Legend::Lock},
    {12,      PcKey::F2,      0,        Legend::Lock},
    {13,      PcKey::F3,      0,        Legend::Lock},
    {14,      PcKey::F4,      0,        Legend::Lock},
    {15,      PcKey::F5,      0,        Legend::Lock},
    {17,      PcKey::F6,      0,        Legend::Lock},
    {18,      PcKey::F7,      0,        Legend::Lock},
    {19,      PcKey::F8,      0,        Legend::Lock},
    {20,      PcKey::F9,      0,        Legend::Lock},
    {21,      PcKey::F10,     0,        Legend::Lock},
    {23,      PcKey::F11,     0,        Legend::Lock},
    {24,      PcKey::F12,     0,        Legend::Lock},
};

// F13 to F20 (25~ to 34~) in the kbd package's keymaps of the Linux console, which
// distributions load: Shift+F1 to Shift+F8. xterm-likes send these numbers for no key
// of a PC keyboard, but screen passes on the console's.
constexpr SequenceKey KbdShiftedFKeyTable[] = {
    // number key             mods      legend
    {25,      PcKey::F1,      ModShift, Legend::Lock},
    {26,      PcKey::F2,      ModShift, Legend::Lock},
    {28,      PcKey::F3,      ModShift, Legend::Lock},
    {29,      PcKey::F4,      ModShift, Legend::Lock},
    {31,      PcKey::F5,      ModShift, Legend::Lock},
    {32,      PcKey::F6,      ModShift, Legend::Lock},
    {33,      PcKey::F7,      ModShift, Legend::Lock},
    {34,      PcKey::F8,      ModShift, Legend::Lock},
};

// macOS Terminal sends the VT220's F13 to F20 (25~ to 34~) for Shift+F5 to Shift+F12 in
// its default keyboard settings. Shift+F11 and Shift+F12 are words function 0 drops.
constexpr SequenceKey AppleShiftedFKeyTable[] = {
    // number key             mods      legend
    {25,      PcKey::F5,      ModShift, Legend::Lock},
    {26,      PcKey::F6,      ModShift, Legend::Lock},
    {28,      PcKey::F7,      ModShift, Legend::Lock},
    {29,      PcKey::F8,      ModShift, Legend::Lock},
    {31,      PcKey::F9,      ModShift, Legend::Lock},
    {32,      PcKey::F10,     ModShift, Legend::Lock},
    {33,      PcKey::F11,     ModShift, Legend::Lock},
    {34,      PcKey::F12,     ModShift, Legend::Lock},
};

// rxvt numbers Shift+F1 to Shift+F10 as F11 to F20 (23~ to 34~), as the kernel's
// built-in console keymap does. Its Shift+F1 and Shift+F2 are so the bytes of F11 and
// F12, which stay F11 and F12 (dropped): the bytes cannot tell them apart.
constexpr SequenceKey RxvtShiftedFKeyTable[] = {
    // number key             mods      legend
    {25,      PcKey::F3,      ModShift, Legend::Lock},
    {26,      PcKey::F4,      ModShift, Legend::Lock},
    {28,      PcKey::F5,      ModShift, Legend::Lock},
    {29,      PcKey::F6,      ModShift, Legend::Lock},
    {31,      PcKey::F7,      ModShift, Legend::Lock},
    {32,      PcKey::F8,      ModShift, Legend::Lock},
    {33,      PcKey::F9,      ModShift, Legend::Lock},
    {34,      PcKey::F10,     ModShift, Legend::Lock},
};

// kitty's functional key codes (private use area) that a PC key stands for. Codes
// not listed (lock and modifier keys, media keys, F13 and up, KP_EQUAL) give nothing.
constexpr SequenceKey KittyKeyTable[] = {
    // code   key                 mods  legend
    {57361,   PcKey::PrintScreen, 0,    Legend::Lock},
    {57362,   PcKey::Pause,       0,    Legend::Lock},
    {57399,   PcKey::KpIns,       0,    Legend::Digit},   // KP_0
    {57400,   PcKey::KpEnd,       0,    Legend::Digit},
    {57401,   PcKey::KpDown,      0,    Legend::Digit},
    {57402,   PcKey::KpPgDn,      0,    Legend::Digit},
    {57403,   PcKey::KpLeft,      0,    Legend::Digit},
    {57404,   PcKey::Kp5,         0,    Legend::Digit},
    {57405,   PcKey::KpRight,     0,    Legend::Digit},
    {57406,   PcKey::KpHome,      0,    Legend::Digit},
    {57407,   PcKey::KpUp,        0,    Legend::Digit},
    {57408,   PcKey::KpPgUp,      0,    Legend::Digit},   // KP_9
    {57409,   PcKey::KpDel,       0,    Legend::Digit},   // KP_DECIMAL
    {57410,   PcKey::KpSlash,     0,    Legend::Lock},
    {57411,   PcKey::KpStar,      0,    Legend::Lock},
    {57412,   PcKey::KpMinus,     0,    Legend::Lock},
    {57413,   PcKey::KpPlus,      0,    Legend::Lock},
    {57414,   PcKey::KpEnter,     0,    Legend::Lock},
    {57417,   PcKey::KpLeft,      0,    Legend::Cursor},
    {57418,   PcKey::KpRight,     0,    Legend::Cursor},
    {57419,   PcKey::KpUp,        0,    Legend::Cursor},
    {57420,   PcKey::KpDown,      0,    Legend::Cursor},
    {57421,   PcKey::KpPgUp,      0,    Legend::Cursor},
    {57422,   PcKey::KpPgDn,      0,    Legend::Cursor},
    {57423,   PcKey::KpHome,      0,    Legend::Cursor},
    {57424,   PcKey::KpEnd,       0,    Legend::Cursor},
    {57425,   PcKey::KpIns,       0,    Legend::Cursor},
    {57426,   PcKey::KpDel,       0,    Legend::Cursor},
    {57427,   PcKey::Kp5,         0,    Legend::Cursor},  // KP_BEGIN
};

// A whole sequence of one dialect, from the byte after ESC [.
struct SequenceString {
    const char* Bytes;
    PcKey Key;
    std::uint8_t Mods;
};

// st outside keypad application mode (which zolcfg leaves off) sends the editing
// commands of a VT100's host for some editing keys. CSI P is F1 elsewhere.
constexpr SequenceString StStringTable[] = {
    // bytes  key             mods
    {"P",     PcKey::Del,     0},
    {"4h",    PcKey::Ins,     0},
    {"M",     PcKey::Del,     ModCtrl},
    {"L",     PcKey::Ins,     ModCtrl},
    {"2K",    PcKey::Del,     ModShift},
    {"4l",    PcKey::Ins,     ModShift},
    {"J",     PcKey::End,     ModCtrl},
    {"K",     PcKey::End,     ModShift},
    {"2J",    PcKey::Home,    ModShift},
};

// macOS Terminal's Ctrl with the arrows, in its default keyboard settings.
constexpr SequenceString AppleStringTable[] = {
    // bytes  key             mods
    {"5D",    PcKey::Left,    ModCtrl},
    {"5C",    PcKey::Right,   ModCtrl},
};

// Each dialect's own tables, beside the common ones. MetaIsAlt: the modifier bit 8 of
// xterm's parameter (Meta) is the key users press as Alt.
struct DialectRow {
    KeyDialect Dialect;
    std::span<const SequenceKey> Tilde;       // CSI n~ numbers past F12
    std::span<const SequenceString> Strings;  // whole CSI sequences of its own
    bool MetaIsAlt;
};

constexpr DialectRow DialectTable[] = {
    // dialect                   tilde numbers           strings            meta is alt
    {KeyDialect::Xterm,          KbdShiftedFKeyTable,    {},                false},
    {KeyDialect::Rxvt,           RxvtShiftedFKeyTable,   {},                false},
    {KeyDialect::LinuxConsole,   KbdShiftedFKeyTable,    {},                false},
    {KeyDialect::St,             KbdShiftedFKeyTable,    StStringTable,     false},
    {KeyDialect::AppleTerminal,  AppleShiftedFKeyTable,  AppleStringTable,  false},
    {KeyDialect::ITerm2,         KbdShiftedFKeyTable,    {},                true },
};
// clang-format on

// The button code of a mouse report, without its modifier bits (4 Shift, 8 Alt,
// 16 Ctrl): what a press with it is. Motion (32) is never asked for, and the
// horizontal wheel (66, 67) and the buttons past the third (128 up) have no DOS
// counterpart: those reports give nothing. In the old X10 form code 3 is a release
// that does not say which button.
struct MouseButtonRow {
    int Code;
    MouseAction Press;
    std::uint8_t Button;
};
// clang-format off
constexpr MouseButtonRow MouseButtonTable[] = {
    // code  action                  button
    {0,      MouseAction::Press,     MouseLeft},
    {1,      MouseAction::Press,     MouseMiddle},
    {2,      MouseAction::Press,     MouseRight},
    {64,     MouseAction::WheelUp,   0},
    {65,     MouseAction::WheelDown, 0},
};
// clang-format on

const SequenceKey* FindSequenceKey(std::span<const SequenceKey> table, int code) {
    for (const SequenceKey& k : table)
        if (k.Code == code) return &k;
    return nullptr;
}

const DialectRow& RowOf(KeyDialect dialect) {
    for (const DialectRow& row : DialectTable)
        if (row.Dialect == dialect) return row;
    return DialectTable[0];
}

// The dialect's own CSI sequence s[0..n) (the bytes after ESC [), or nullptr.
const SequenceString* FindDialectString(const std::uint8_t* s, int n, KeyDialect dialect) {
    for (const SequenceString& k : RowOf(dialect).Strings)
        if (std::strlen(k.Bytes) == static_cast<std::size_t>(n) &&
            std::memcmp(k.Bytes, s, static_cast<std::size_t>(n)) == 0)
            return &k;
    return nullptr;
}

const SequenceKey* FindTildeKey(int number, KeyDialect dialect) {
    if (const SequenceKey* k = FindSequenceKey(TildeKeyTable, number)) return k;
    return FindSequenceKey(RowOf(dialect).Tilde, number);
}

constexpr std::uint8_t Esc = 0x1B;
// Longest escape sequence or control string (DCS, OSC) waited for; a longer one
// without its end is consumed as garbage. Replies we ask for are far shorter.
constexpr int MaxSequence = 64;
// Parameter values are clamped here, so huge numbers cannot overflow.
constexpr int HugeNumber = 10000000;
// No field of a report is larger: a key's code is a Unicode character at most, a cell
// of the mouse's far less. A sequence with a larger one is no report, and gives nothing.
constexpr int MaxParam = 0x10FFFF;

// The state a translation runs in.
struct Locks {
    bool NumLock;
    bool CapsLock;
    std::uint8_t Bits;  // lock bits for the shift byte
    int Console;        // the Linux console's shift state, or -1
};

Locks LocksOf(const DecodeOptions& options) {
    return Locks{(options.LockBits & ShiftNumLock) != 0, false,
                 static_cast<std::uint8_t>(options.LockBits & 0xF0), options.ConsoleShiftState};
}

// Keys the Linux console sends without their modifiers, which take them from the
// console's shift state.
bool TakesConsoleMods(PcKey key) {
    return IsLetterKey(key) || key == PcKey::Tab || key == PcKey::Enter ||
           key == PcKey::Backspace || (key >= PcKey::F1 && key <= PcKey::F10) ||
           key == PcKey::F11 || key == PcKey::F12 || (key >= PcKey::Home && key <= PcKey::Del);
}

std::uint8_t ShiftByteOf(std::uint8_t mods, std::uint8_t lockBits) {
    std::uint8_t shift = lockBits;
    if (mods & ModShift) shift |= ShiftLeft;  // the side is unknown: left, as most users press
    if (mods & ModCtrl) shift |= ShiftCtrl;
    if (mods & ModAlt) shift |= ShiftAlt;
    return shift;
}

// The lock bits of the shift byte say what the lock keys are; a sequence may name the
// keypad legend it meant, or settle a letter's case, whatever they say.
bool Translate(PcKey key, std::uint8_t mods, Locks locks, KeyStroke& out) {
    const std::uint8_t shift = ShiftByteOf(mods, locks.Bits);
    const int applied = (shift & ~(ShiftNumLock | ShiftCapsLock)) |
                        (locks.NumLock ? ShiftNumLock : 0) | (locks.CapsLock ? ShiftCapsLock : 0);
    KeyWord word = 0;
    if (!BiosKeyWord(key, static_cast<std::uint8_t>(applied), word)) return false;
    out = KeyStroke{word, shift};
    return true;
}

std::uint8_t ModsOfConsole(int state) {
    std::uint8_t mods = 0;
    if (state & ConsoleShift) mods |= ModShift;
    if (state & ConsoleCtrl) mods |= ModCtrl;
    if (state & ConsoleAlt) mods |= ModAlt;
    return mods;
}

// The modifiers held on the Linux console join those the bytes said. An ESC before
// the key that the console's state does not back is the keymap's Meta (the kbd
// keymaps send Shift+Tab as ESC HT), unless no modifier is held at all: then it was
// an Esc typed just before the key.
std::uint8_t WithConsoleMods(PcKey key, std::uint8_t mods, int console) {
    if (console < 0 || !TakesConsoleMods(key)) return mods;
    const std::uint8_t held = ModsOfConsole(console);
    if (held != 0 && (held & ModAlt) == 0) mods &= static_cast<std::uint8_t>(~ModAlt);
    return mods | held;
}

// Reports key with mods: a keystroke when function 0 delivers one, else Nothing.
void EmitKey(PcKey key, std::uint8_t mods, Locks locks, InputEvent& out) {
    mods = WithConsoleMods(key, mods, locks.Console);
    out.What = Translate(key, mods, locks, out.Stroke) ? InputEvent::Key : InputEvent::Nothing;
}

// Same, with the keypad legend the sequence named instead of the Num Lock state.
void EmitSequenceKey(const SequenceKey& k, std::uint8_t mods, Locks locks, InputEvent& out) {
    mods |= k.Mods;
    if (k.Face != Legend::Lock)
        locks.NumLock = (k.Face == Legend::Digit) != ((mods & ModShift) != 0);
    EmitKey(k.Key, mods, locks, out);
}

void EmitPrintable(std::uint8_t c, std::uint8_t mods, Locks locks, InputEvent& out) {
    const TypedKey k = KeyTypingChar(c);
    EmitKey(k.Key, static_cast<std::uint8_t>(mods | (k.Shifted ? ModShift : 0)), locks, out);
}

// A character with no key of its own: its code page 437 code with scan code 0, as
// Alt and the keypad digits type it. Characters outside the code page give nothing.
void EmitCodePoint(char32_t u, Locks locks, InputEvent& out) {
    const int code = UnicodeToCp437(u);
    if (code < 0) return;
    out.What = InputEvent::Key;
    out.Stroke = KeyStroke{MakeKeyWord(0, static_cast<std::uint8_t>(code)), locks.Bits};
}

ControlKey ControlKeyOf(std::uint8_t c, const DecodeOptions& options) {
    const bool eraseIsBs = options.EraseChar == 0x08;
    if (c == 0x7F) return {PcKey::Backspace, eraseIsBs ? ModCtrl : std::uint8_t{0}};
    if (c == 0x08 && eraseIsBs) return {PcKey::Backspace, 0};
    return ControlKeyTable[c];
}

// One non-ASCII character in the input's encoding at s: its length, 0 when more
// bytes are needed, -1 when invalid.
int ForeignChar(const std::uint8_t* s, int n, const DecodeOptions& options, char32_t& u) {
    if (!options.Utf8) {
        u = s[0];  // Latin-1: the byte is the code point
        return 1;
    }
    return DecodeUtf8One(reinterpret_cast<const char*>(s), n, u);
}

// What one call sees: the bytes, the timeout, the options, what is left of a mouse
// report cut before (updated for the next call) and the event to fill.
struct Input {
    const std::uint8_t* Bytes;
    int Count;
    bool TimedOut;
    const DecodeOptions& Options;
    MouseTail& Tail;
    InputEvent& Out;
};

// The answer for a sequence that has not ended within the bytes so far: wait, or,
// after the timeout or past the length limit, consume it all as garbage.
int Unfinished(const Input& in, int limit) {
    return in.TimedOut || in.Count >= limit ? in.Count : 0;
}

constexpr int MaxFields = 8;
constexpr int MaxSubs = 4;

// The parameters of a CSI sequence: fields split by ';', sub-fields by ':'.
struct CsiParams {
    std::uint8_t Prefix = 0;        // private marker '<' '=' '>' '?', or 0
    std::uint8_t Intermediate = 0;  // last intermediate byte, or 0
    bool Malformed = false;         // not a sequence any terminal sends: dropped whole
    int Fields = 0;
    int Value[MaxFields][MaxSubs];  // -1 where a field is empty
};

CsiParams ParseParams(const std::uint8_t* s, int n) {
    CsiParams p;
    for (auto& field : p.Value)
        for (int& v : field) v = -1;
    int i = 0;
    if (n > 0 && s[0] >= '<' && s[0] <= '?') p.Prefix = s[i++];
    int field = 0, sub = 0;
    bool any = false;
    for (; i < n; ++i) {
        const std::uint8_t b = s[i];
        if (b >= 0x20 && b <= 0x2F) {
            p.Intermediate = b;
            continue;
        }
        if (p.Intermediate != 0) p.Malformed = true;  // parameter after an intermediate
        any = true;
        if (b >= '0' && b <= '9') {
            if (field < MaxFields && sub < MaxSubs) {
                int& v = p.Value[field][sub];
                v = v < 0 ? 0 : v;
                v = v >= HugeNumber ? HugeNumber : v * 10 + (b - '0');
            }
        } else if (b == ';') {
            ++field, sub = 0;
        } else if (b == ':') {
            ++sub;
        } else {
            p.Malformed = true;  // a private marker in the middle
        }
    }
    p.Fields = any ? (field < MaxFields ? field + 1 : MaxFields) : 0;
    for (const auto& f : p.Value)
        for (const int v : f)
            if (v > MaxParam) p.Malformed = true;
    return p;
}

int Param(const CsiParams& p, int field, int sub, int absent) {
    if (field >= p.Fields) return absent;
    const int v = p.Value[field][sub];
    return v < 0 ? absent : v;
}

// The modifiers of a modifier field (1 + bits: Shift 1, Alt 2, Ctrl 4); false for a
// key release (event type 3), which delivers nothing, and for a field no terminal
// sends (more bits than kitty's eight, an event type other than press, repeat and
// release): such a report is dropped whole, not read as some other key. kitty's Caps
// Lock bit (64) settles a letter's case; the lock bits of the shift byte stay the
// back-end's.
bool ModifiersOf(const CsiParams& p, int field, KeyDialect dialect, std::uint8_t& mods,
                 Locks& locks) {
    const int m = Param(p, field, 0, 1);
    const int type = Param(p, field, 1, 1);
    if (m > 256 || type < 1 || type > 3) return false;
    const int bits = m >= 1 ? m - 1 : 0;
    mods = static_cast<std::uint8_t>(bits & (ModShift | ModAlt | ModCtrl));
    if ((bits & 8) && RowOf(dialect).MetaIsAlt) mods |= ModAlt;
    if (bits & 64) locks.CapsLock = true;
    return type != 3;
}

// A key reported by its code: kitty's CSI code;m u and xterm's CSI 27;m;code ~. The
// code is a Unicode character (kitty: the unshifted key; xterm: the character typed,
// so Ctrl+Shift+A is 65) or one of kitty's functional key codes.
void EmitCodedKey(int code, std::uint8_t mods, Locks locks, InputEvent& out) {
    if (code >= 57344 && code <= 63743) {
        if (const SequenceKey* k = FindSequenceKey(KittyKeyTable, code))
            EmitSequenceKey(*k, mods, locks, out);
        return;
    }
    switch (code) {
        case 8:
        case 127:
            return EmitKey(PcKey::Backspace, mods, locks, out);
        case 9:
            return EmitKey(PcKey::Tab, mods, locks, out);
        case 13:
            return EmitKey(PcKey::Enter, mods, locks, out);
        case 27:
            return EmitKey(PcKey::Esc, mods, locks, out);
        default:
            break;
    }
    if (code >= 32 && code < 127)
        return EmitPrintable(static_cast<std::uint8_t>(code), mods, locks, out);
    // Another layout's character: no PC key has it, so Ctrl or Alt with it is nothing.
    if (code >= 128 && (mods & (ModCtrl | ModAlt)) == 0)
        EmitCodePoint(static_cast<char32_t>(code), locks, out);
}

// kitty's codes of the modifier keys, left ones first (Shift, Ctrl, Alt, Super, Hyper,
// Meta), then the right ones: the held-key bit of each; 0 for those the PC keyboard has
// not.
constexpr int KittyFirstModifier = 57441;
constexpr std::uint8_t KittyModifierKeys[] = {
    HeldLeftShift,  HeldLeftCtrl,  HeldLeftAlt,  0, 0, 0,  // 57441-57446
    HeldRightShift, HeldRightCtrl, HeldRightAlt, 0, 0, 0,  // 57447-57452
};

// A modifier key's own report (kitty's flag 8): down or up by its event type alone, as
// terminals disagree about whether its own bit is in its modifiers. True when code is
// one of the modifier keys.
bool EmitModifierKey(const CsiParams& p, int code, InputEvent& out) {
    const int i = code - KittyFirstModifier;
    if (i < 0 || i >= static_cast<int>(std::size(KittyModifierKeys))) return false;
    if (KittyModifierKeys[i] == 0) return true;
    out.What = Param(p, 1, 1, 1) == 3 ? InputEvent::ModifierUp : InputEvent::ModifierDown;
    out.Value = KittyModifierKeys[i];
    return true;
}

// CSI ... final with no private marker and no intermediate.
void DispatchCsi(const CsiParams& p, std::uint8_t final, std::uint8_t extraMods, const Input& in) {
    Locks locks = LocksOf(in.Options);
    std::uint8_t mods = 0;
    if (final == 'u') {
        if (EmitModifierKey(p, Param(p, 0, 0, 0), in.Out)) return;
        if (!ModifiersOf(p, 1, in.Options.Dialect, mods, locks)) return;
        return EmitCodedKey(Param(p, 0, 0, 0), mods | extraMods, locks, in.Out);
    }
    if (final == '~') {
        const int number = Param(p, 0, 0, 0);
        if (number == 27 && p.Fields >= 3) {  // xterm modifyOtherKeys
            if (!ModifiersOf(p, 1, in.Options.Dialect, mods, locks)) return;
            return EmitCodedKey(Param(p, 2, 0, 0), mods | extraMods, locks, in.Out);
        }
        if (p.Fields > 2 || !ModifiersOf(p, 1, in.Options.Dialect, mods, locks)) return;
        if (number >= 57344) return EmitCodedKey(number, mods | extraMods, locks, in.Out);
        if (const SequenceKey* k = FindTildeKey(number, in.Options.Dialect))
            EmitSequenceKey(*k, mods | extraMods, locks, in.Out);
        return;  // also the bracketed paste markers 200~ and 201~
    }
    const SequenceKey* k = FindSequenceKey(CsiFinalTable, final);
    if (k == nullptr || p.Fields > 2 || Param(p, 0, 0, 1) != 1) return;
    if (final == 'R' && p.Fields > 0) {
        // CSI row;col R is a cursor position report; only CSI 1;m R with a real
        // modifier can be F3.
        const int m = Param(p, 1, 0, 0);
        if (m < 2 || m > 8) return;
    }
    if (!ModifiersOf(p, 1, in.Options.Dialect, mods, locks)) return;
    EmitSequenceKey(*k, mods | extraMods, locks, in.Out);
}

// rxvt's modified edit keys: CSI n$ (Shift), CSI n^ (Ctrl), CSI n@ (Ctrl+Shift).
// '$' is an intermediate byte by the rules, so it has to be taken as a final here or
// the next keystroke would be swallowed as the end of the sequence.
bool IsRxvtFinal(std::uint8_t b) { return b == '$' || b == '^' || b == '@'; }

void DispatchRxvt(const CsiParams& p, std::uint8_t final, std::uint8_t extraMods, const Input& in) {
    const std::uint8_t mods = final == '$' ? ModShift : final == '^' ? ModCtrl : ModCtrl | ModShift;
    if (const SequenceKey* k = FindTildeKey(Param(p, 0, 0, 0), in.Options.Dialect))
        EmitSequenceKey(*k, mods | extraMods, LocksOf(in.Options), in.Out);
}

// A mouse report with button code b at the terminal's cell (row, col), 1-based;
// released: the report says the button went up. Anything but a known press, a
// release or a wheel step at a real cell gives nothing.
void EmitMouse(int b, int row, int col, bool released, InputEvent& out) {
    if (row < 1 || col < 1 || b < 0) return;
    const int code = b & ~(4 | 8 | 16);
    std::uint8_t shift = 0;
    if (b & 4) shift |= ShiftLeft;  // as for keys: the side is unknown
    if (b & 8) shift |= ShiftAlt;
    if (b & 16) shift |= ShiftCtrl;
    MouseEvent ev{MouseAction::Press, 0, row, col, shift};
    if (code == 3 && !released) {
        ev.Action = MouseAction::Release;
        ev.Button = MouseAllButtons;
    } else {
        const MouseButtonRow* found = nullptr;
        for (const MouseButtonRow& r : MouseButtonTable)
            if (r.Code == code) found = &r;
        if (found == nullptr) return;
        const bool wheel = found->Press != MouseAction::Press;
        if (released && wheel) return;  // a wheel step has no release
        ev.Action = released ? MouseAction::Release : found->Press;
        ev.Button = found->Button;
    }
    out.What = InputEvent::Mouse;
    out.Report = ev;
}

constexpr int X10Length = 6;

// The old X10 form, ESC [ M at bytes[0..2] and three bytes of 32 + value: button
// code, column, row. Taken so that its bytes never become keys; a terminal that
// cannot send the SGR form sends this one. The three bytes after ESC [ M are the
// report's whatever they are: one below 32 (a terminal's 0 for a cell past 223, or a
// byte gone wrong) makes the report no report, and all six are dropped.
int DecodeX10Mouse(const Input& in) {
    if (in.Count < X10Length) {
        if (!in.TimedOut) return 0;
        in.Tail = {MouseTail::X10, static_cast<std::uint8_t>(X10Length - in.Count)};
        return in.Count;
    }
    const std::uint8_t* s = in.Bytes;
    if (s[3] >= 32 && s[4] >= 32 && s[5] >= 32)
        EmitMouse(s[3] - 32, s[5] - 32, s[4] - 32, false, in.Out);
    return X10Length;
}

bool IsSgrMouseByte(std::uint8_t b) { return (b >= '0' && b <= '9') || b == ';'; }
bool IsSgrMouseFinal(std::uint8_t b) { return b == 'M' || b == 'm'; }

// The SGR form, ESC [ < at bytes[0..2]: button ; column ; row, then M (pressed) or m
// (released). No key begins so, and a terminal writes a report whole: a report cut by
// the Esc wait is dropped and its rest too when it comes (the tail). So is a report
// with a byte that no report has before its final: that byte goes with it, and what
// follows it up to the final is taken as the report's rest. An ESC ends it short, as
// something new begins there.
int DecodeSgrMouse(const Input& in) {
    const std::uint8_t* s = in.Bytes;
    int i = 3;
    while (i < in.Count && IsSgrMouseByte(s[i]))
        if (++i == MaxSequence) return i;  // longer than any report: garbage, consumed
    if (i == in.Count) {
        if (!in.TimedOut) return 0;
        in.Tail = {MouseTail::Sgr, static_cast<std::uint8_t>(MaxSequence - i)};
        return i;
    }
    if (IsSgrMouseFinal(s[i])) {
        const CsiParams p = ParseParams(s + 2, i - 2);
        if (p.Fields == 3 && !p.Malformed)
            EmitMouse(Param(p, 0, 0, -1), Param(p, 2, 0, 0), Param(p, 1, 0, 0), s[i] == 'm',
                      in.Out);
        return i + 1;
    }
    if (s[i] == Esc) return i;
    in.Tail = {MouseTail::Sgr, static_cast<std::uint8_t>(MaxSequence - (i + 1))};
    return i + 1;
}

// The bytes at the front that go on with a mouse report cut before them (the tail
// says how far it had come): consumed, and they give nothing. Returns how many; 0 when
// the first byte does not go on with it, and the tail is then cleared.
int DecodeTail(const std::uint8_t* s, int count, const DecodeOptions& options, MouseTail& tail) {
    switch (tail.What) {
        case MouseTail::AfterEsc:
            if (s[0] != '[') break;
            tail = {MouseTail::AfterCsi, 0};
            return 1;
        case MouseTail::AfterCsi:
            if (s[0] == '<') {
                tail = {MouseTail::Sgr, MaxSequence - 3};
                return 1;
            }
            if (s[0] != 'M' || options.Dialect == KeyDialect::St) break;
            tail = {MouseTail::X10, X10Length - 3};
            return 1;
        case MouseTail::Sgr: {
            int i = 0;
            while (i < count && i < tail.Left && IsSgrMouseByte(s[i])) ++i;
            if (i < count && i < tail.Left && IsSgrMouseFinal(s[i])) {
                tail = {};
                return i + 1;
            }
            if (i == count && i < tail.Left) {
                tail.Left = static_cast<std::uint8_t>(tail.Left - i);
                return i;
            }
            tail = {};
            return i;
        }
        case MouseTail::X10: {
            const int n = count < tail.Left ? count : tail.Left;
            tail.Left = static_cast<std::uint8_t>(tail.Left - n);
            if (tail.Left == 0) tail = {};
            return n;
        }
        case MouseTail::None:
            break;
    }
    tail = {};
    return 0;
}

// ESC [ at bytes[0..1].
int DecodeCsi(const Input& in, std::uint8_t extraMods) {
    const std::uint8_t* s = in.Bytes;
    if (in.Count < 3) {  // ESC [ alone: Alt+[, nothing; or the start of a mouse report
        if (!in.TimedOut) return 0;
        in.Tail = {MouseTail::AfterCsi, 0};
        return in.Count;
    }
    if (s[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
        if (in.Count < 4) return in.TimedOut ? in.Count : 0;
        if (s[3] >= 'A' && s[3] <= 'E')
            EmitKey(static_cast<PcKey>(static_cast<int>(PcKey::F1) + (s[3] - 'A')), extraMods,
                    LocksOf(in.Options), in.Out);
        return s[3] >= 0x40 && s[3] <= 0x7E ? 4 : 3;
    }
    // st sends CSI M for an editing key and reports the mouse in the SGR form asked
    // for, so there CSI M is no report.
    if (s[2] == 'M' && in.Options.Dialect != KeyDialect::St) return DecodeX10Mouse(in);
    if (s[2] == '<') return DecodeSgrMouse(in);
    int i = 2;
    bool number = true;  // only digits so far: a '$' now is rxvt's Shift
    while (i < in.Count) {
        const std::uint8_t b = s[i];
        if (b >= 0x40 && b <= 0x7E) break;
        if (b == '$' && number && i > 2) break;
        if (b < 0x20 || b > 0x7E) return i;  // not a sequence byte: cut short here
        number = number && b >= '0' && b <= '9';
        ++i;
    }
    if (i == in.Count) return Unfinished(in, MaxSequence);
    const int length = i + 1;
    if (length > MaxSequence) return length;  // garbage, consumed whole
    if (const SequenceString* k = FindDialectString(s + 2, length - 2, in.Options.Dialect)) {
        EmitKey(k->Key, k->Mods | extraMods, LocksOf(in.Options), in.Out);
        return length;
    }
    const CsiParams p = ParseParams(s + 2, i - 2);
    const std::uint8_t final = s[i];
    if (p.Malformed) return length;
    if (p.Prefix == 0 && IsRxvtFinal(final) && p.Fields == 1 && p.Intermediate == 0) {
        DispatchRxvt(p, final, extraMods, in);
    } else if (p.Prefix == '?' && p.Intermediate == 0 && final == 'u') {
        in.Out.What = InputEvent::KittyFlags;
        in.Out.Value = Param(p, 0, 0, 0);
    } else if (p.Prefix == '?' && p.Intermediate == 0 && final == 'c') {
        in.Out.What = InputEvent::DeviceAttrs;
    } else if (p.Prefix == '>' && p.Intermediate == 0 && final == 'c') {
        in.Out.What = InputEvent::SecondaryAttrs;
        in.Out.Value = Param(p, 0, 0, 0);
    } else if (p.Prefix == 0 && p.Intermediate == 0) {
        DispatchCsi(p, final, extraMods, in);
    }
    return length;
}

// ESC O at bytes[0..1]: SS3 x, or SS3 m x with a modifier digit.
int DecodeSs3(const Input& in, std::uint8_t extraMods) {
    const std::uint8_t* s = in.Bytes;
    const Locks locks = LocksOf(in.Options);
    int i = 2;
    while (i < in.Count && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
    if (i == in.Count) {
        if (in.Count == 2 && in.TimedOut) {  // nothing followed: Alt+O
            EmitPrintable('O', ModAlt | extraMods, locks, in.Out);
            return 2;
        }
        return Unfinished(in, MaxSequence);
    }
    const std::uint8_t final = s[i];
    if (final < 0x40 || final > 0x7E) {
        if (i > 2) return i;                                    // garbage cut short
        EmitPrintable('O', ModAlt | extraMods, locks, in.Out);  // Alt+O, then another key
        return 2;
    }
    const int length = i + 1;
    if (length > MaxSequence) return length;
    const CsiParams p = ParseParams(s + 2, i - 2);
    if (p.Malformed) return length;
    Locks keyLocks = locks;
    std::uint8_t mods = 0;
    const SequenceKey* k = FindSequenceKey(Ss3FinalTable, final);
    if (k != nullptr && ModifiersOf(p, p.Fields >= 2 ? 1 : 0, in.Options.Dialect, mods, keyLocks))
        EmitSequenceKey(*k, mods | extraMods, keyLocks, in.Out);
    return length;
}

// A control string (DCS or OSC) from bytes[2]: ends at ST (ESC \), for OSC also at
// BEL; a different ESC ends it short, so what follows is read as keys again.
int SkipString(const Input& in, bool belEnds) {
    for (int i = 2; i < in.Count; ++i) {
        const std::uint8_t b = in.Bytes[i];
        if (b == 0x07 && belEnds) return i + 1;
        if (b != Esc) continue;
        if (i + 1 == in.Count) break;
        return in.Bytes[i + 1] == '\\' ? i + 2 : i;
    }
    return Unfinished(in, MaxSequence);
}

// Bytes that begin the DCS replies a terminal sends (DECRQSS "1$r", XTVERSION ">|",
// XTGETTCAP "1+r"); ESC P before anything else is Alt+Shift+P.
bool BeginsDcsReply(std::uint8_t b) {
    return (b >= '0' && b <= '9') || b == ';' || b == '>' || b == '!' || b == '$' || b == '+' ||
           b == '=' || b == '|';
}

int DecodeEscape(const Input& in, std::uint8_t extraMods);

int CountBits(unsigned v) {
    int n = 0;
    for (; v != 0; v &= v - 1) ++n;
    return n;
}

bool SameString(const ConsoleKeyString& a, const ConsoleKeyString& b) {
    return a.Length == b.Length && std::memcmp(a.Bytes, b.Bytes, a.Length) == 0;
}

// One of the Linux console's own strings at the front of the bytes: the bytes used,
// 0 to wait for more, -1 when none is there. Of the keys that send the string, the
// one whose keymap table is the console's shift state now is taken; without the
// state, the one with the fewest modifiers.
int DecodeConsoleString(const Input& in) {
    const DecodeOptions& o = in.Options;
    const ConsoleKeyString* found = nullptr;  // the longest string at the front
    bool longer = false;                      // the bytes so far begin a longer one
    for (int i = 0; i < o.ConsoleKeyCount; ++i) {
        const ConsoleKeyString& k = o.ConsoleKeys[i];
        const int n = k.Length < in.Count ? k.Length : in.Count;
        if (n == 0 || std::memcmp(k.Bytes, in.Bytes, static_cast<std::size_t>(n)) != 0) continue;
        if (k.Length > in.Count)
            longer = true;
        else if (found == nullptr || k.Length > found->Length)
            found = &k;
    }
    if (longer && !in.TimedOut) return 0;
    if (found == nullptr) return -1;
    const int state = o.ConsoleShiftState;
    const ConsoleKeyString* key = nullptr;
    for (int i = 0; i < o.ConsoleKeyCount; ++i) {
        const ConsoleKeyString& k = o.ConsoleKeys[i];
        if (!SameString(k, *found)) continue;
        if (state >= 0 && k.Table == (state & 0x0F)) {
            key = &k;
            break;
        }
        if (key == nullptr || CountBits(k.Table) < CountBits(key->Table)) key = &k;
    }
    EmitKey(key->Key, ModsOfConsole(state >= 0 ? state : key->Table), LocksOf(o), in.Out);
    return found->Length;
}

// ESC ESC: Alt+Esc, which function 0 drops, or two quick presses of Esc merged by a
// multiplexer. One Esc is delivered, so Esc never seems dead. ESC ESC [ and ESC ESC O
// are rxvt's Alt with a sequence.
int DecodeDoubleEscape(const Input& in) {
    if (in.Count == 2 && !in.TimedOut) return 0;
    if (in.Count > 2 && (in.Bytes[2] == '[' || in.Bytes[2] == 'O')) {
        const Input rest{in.Bytes + 1, in.Count - 1, in.TimedOut, in.Options, in.Tail, in.Out};
        const int n = DecodeEscape(rest, ModAlt);
        return n == 0 ? 0 : n + 1;
    }
    EmitKey(PcKey::Esc, 0, LocksOf(in.Options), in.Out);
    return 2;
}

// ESC at bytes[0]: the Esc key, Alt with the next key, or an escape sequence.
int DecodeEscape(const Input& in, std::uint8_t extraMods) {
    const Locks locks = LocksOf(in.Options);
    if (in.Count == 1) {
        if (!in.TimedOut) return 0;
        // Also the first byte of a mouse report that the wait cut, maybe: nothing can
        // tell, and the Esc key goes; a report's rest that follows is dropped.
        EmitKey(PcKey::Esc, extraMods, locks, in.Out);
        if (extraMods == 0) in.Tail = {MouseTail::AfterEsc, 0};
        return 1;
    }
    if (extraMods == 0 && in.Options.ConsoleKeyCount > 0) {
        const int n = DecodeConsoleString(in);
        if (n >= 0) return n;
    }
    const std::uint8_t b = in.Bytes[1];
    if (b == '[') return DecodeCsi(in, extraMods);
    if (b == 'O') return DecodeSs3(in, extraMods);
    if (b == Esc && extraMods == 0) return DecodeDoubleEscape(in);
    const std::uint8_t alt = ModAlt | extraMods;
    if (b == 'P' || b == ']') {
        if (in.Count == 2 && !in.TimedOut) return 0;
        if (in.Count > 2 &&
            (b == 'P' ? BeginsDcsReply(in.Bytes[2]) : in.Bytes[2] >= '0' && in.Bytes[2] <= '9'))
            return SkipString(in, b == ']');
        EmitPrintable(b, alt, locks, in.Out);
        return 2;
    }
    if (b < 0x20 || b == 0x7F) {  // Ctrl+Alt: Alt wins
        const ControlKey k = ControlKeyOf(b, in.Options);
        EmitKey(k.Key, static_cast<std::uint8_t>(k.Mods | alt), locks, in.Out);
        return 2;
    }
    if (b < 0x7F) {
        EmitPrintable(b, alt, locks, in.Out);
        return 2;
    }
    // Alt with a character no PC key types: nothing, but consumed whole.
    char32_t u = 0;
    const int n = ForeignChar(in.Bytes + 1, in.Count - 1, in.Options, u);
    if (n == 0) return in.TimedOut ? in.Count : 0;
    if (n > 0) return 1 + n;
    EmitKey(PcKey::Esc, extraMods, locks, in.Out);  // ESC before a stray byte
    return 1;
}

}  // namespace

int DecodeInput(const std::uint8_t* bytes, int count, bool timedOut, const DecodeOptions& options,
                MouseTail& tail, InputEvent& out) {
    out = InputEvent{};
    if (bytes == nullptr || count <= 0) return 0;
    if (tail.What != MouseTail::None) {
        const int n = DecodeTail(bytes, count, options, tail);
        if (n > 0) return n;
    }
    const Input in{bytes, count, timedOut, options, tail, out};
    const std::uint8_t c = bytes[0];
    const Locks locks = LocksOf(options);
    if (c == Esc) return DecodeEscape(in, 0);
    if (c == 0x0A && options.LineFeedIsEnter) {
        EmitKey(PcKey::Enter, 0, locks, out);
        return 1;
    }
    if (c < 0x20 || c == 0x7F) {
        const ControlKey k = ControlKeyOf(c, options);
        EmitKey(k.Key, k.Mods, locks, out);
        return 1;
    }
    if (c < 0x7F) {
        EmitPrintable(c, 0, locks, out);
        return 1;
    }
    char32_t u = 0;
    const int n = ForeignChar(bytes, count, options, u);
    if (n == 0) return timedOut ? count : 0;
    if (n < 0) return 1;  // invalid: dropped byte by byte
    if (options.Utf8 && u >= 0x80 && u <= 0x9F) {
        // A C1 control in UTF-8, which no one types: xterm's eight-bit Meta with a
        // control byte (Ctrl+Alt+Z is U+009A). Alt with a printable byte gives a
        // character that can be typed for itself (Alt+z is U+00FA, also u-acute), so
        // it stays that character; DECSET 1036 makes xterm send ESC and the key
        // instead. Without UTF-8 the bytes 80h-9Fh may be eight-bit controls.
        const ControlKey k = ControlKeyOf(static_cast<std::uint8_t>(u - 0x80), options);
        EmitKey(k.Key, static_cast<std::uint8_t>(k.Mods | ModAlt), locks, out);
        return n;
    }
    EmitCodePoint(u, locks, out);
    return n;
}

int DecodeInput(const std::uint8_t* bytes, int count, bool timedOut, const DecodeOptions& options,
                InputEvent& out) {
    MouseTail none;
    return DecodeInput(bytes, count, timedOut, options, none, out);
}

bool TranslateKey(PcKey key, std::uint8_t mods, const DecodeOptions& options, KeyStroke& out) {
    return Translate(key, mods, LocksOf(options), out);
}

std::uint8_t ShiftWithHeldKeys(std::uint8_t shift, std::uint8_t held) {
    constexpr std::uint8_t shifts = ShiftLeft | ShiftRight;
    const std::uint8_t sides = static_cast<std::uint8_t>((held & HeldLeftShift ? ShiftLeft : 0) |
                                                         (held & HeldRightShift ? ShiftRight : 0));
    if ((shift & shifts) == 0 || sides == 0) return shift;
    return static_cast<std::uint8_t>((shift & ~shifts) | sides);
}

bool CutReportOver(std::uint64_t lastByteMs, std::uint64_t nowMs) {
    return nowMs - lastByteMs > static_cast<std::uint64_t>(CutReportWaitMs);
}

int EscWaitLeft(std::uint64_t lastByteMs, std::uint64_t nowMs, int escDelayMs) {
    const std::uint64_t since = nowMs - lastByteMs;
    const auto delay = static_cast<std::uint64_t>(escDelayMs < 0 ? 0 : escDelayMs);
    return since >= delay ? 0 : static_cast<int>(delay - since);
}
