// The configuration block: the 118 bytes of defaults stored inside ZOL.EXE, held in
// memory as one byte image with the file's layout, so it moves to and from the file
// without conversion. Every field is bytes; 16-bit fields are little-endian pairs.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::size_t ConfigBlockSize = 118;
constexpr std::size_t SignatureSize = 56;   // length byte and 55 characters
constexpr std::size_t HotKeyNameSize = 41;  // length byte and up to 40 characters
constexpr std::size_t HotKeyNameMax = 40;

struct ConfigBlockImage {
    std::uint8_t Signature[SignatureSize];
    std::uint8_t HotKeyName[HotKeyNameSize];
    std::uint8_t HotKeyScan;
    std::uint8_t HotKeyShift;
    std::uint8_t MarkFore[2];
    std::uint8_t MarkBack[2];
    std::uint8_t HelpFore[2];
    std::uint8_t HelpBack[2];
    std::uint8_t SwapMode;
    std::uint8_t AllowEms;
    std::uint8_t MarkCol[2];
    std::uint8_t MarkRow[2];
    std::uint8_t MarkReserved[2];
    std::uint8_t MarkWidth[2];
    std::uint8_t SoundNotify;
};

static_assert(sizeof(ConfigBlockImage) == ConfigBlockSize);
static_assert(offsetof(ConfigBlockImage, Signature) == 0);
static_assert(offsetof(ConfigBlockImage, HotKeyName) == 56);
static_assert(offsetof(ConfigBlockImage, HotKeyScan) == 97);
static_assert(offsetof(ConfigBlockImage, HotKeyShift) == 98);
static_assert(offsetof(ConfigBlockImage, MarkFore) == 99);
static_assert(offsetof(ConfigBlockImage, MarkBack) == 101);
static_assert(offsetof(ConfigBlockImage, HelpFore) == 103);
static_assert(offsetof(ConfigBlockImage, HelpBack) == 105);
static_assert(offsetof(ConfigBlockImage, SwapMode) == 107);
static_assert(offsetof(ConfigBlockImage, AllowEms) == 108);
static_assert(offsetof(ConfigBlockImage, MarkCol) == 109);
static_assert(offsetof(ConfigBlockImage, MarkRow) == 111);
static_assert(offsetof(ConfigBlockImage, MarkReserved) == 113);
static_assert(offsetof(ConfigBlockImage, MarkWidth) == 115);
static_assert(offsetof(ConfigBlockImage, SoundNotify) == 117);

// --- The settings ---------------------------------------------------------------
// One row per field that a dialog edits, in the block's order: where it lies, what it
// holds, its factory value, the values the dialogs write, and the menu item, question
// or dialog that sets it. The factory block, the command line's verbs (--show, --get,
// --set, --reset, --describe), --help's list and the manual's are made from it or
// checked against it; the record above is checked against it below, so a row and its
// field cannot disagree.
enum class SettingKind : std::uint8_t {
    HotKeyName,  // the hot key's name; the code beside it goes with it
    Byte,        // 0 to 255, taken as it is
    Colour,      // a colour number, Low to High as the colour dialog keeps it
    Switch,      // 0 or 1, stored by the answer to a yes/no question
    Number,      // a word, Low to High as the marker dialog's two digits take it
};

// How a switch's byte is read: SwapMode and AllowEms take every value but 0 as on,
// SoundNotify only 1.
enum class SwitchReading : std::uint8_t { NonZeroIsOn, OnlyOneIsOn };

struct Setting {
    std::string_view Name;  // as --show writes it and --set takes it
    std::size_t Offset, Size;
    SettingKind Kind;
    std::uint16_t Factory;  // a HotKeyName's is FactoryHotKeyName
    std::uint16_t Low, High;
    SwitchReading Reading;
    std::string_view Off, On;  // a Switch's words for 0 and 1
    std::string_view Menu;     // the text of the menu item whose dialog sets it
    std::string_view Dialog;   // in that dialog: the question it answers, or what sets it
    std::uint8_t YesStores;    // a Switch's value that the answer Y to Dialog stores
    std::string_view Meaning;  // for --help and --describe
};

inline constexpr std::string_view FactoryHotKeyName = "<Alt>Z";

// The sixteen colours of the text modes, by number: the words of the Colour settings.
// clang-format off
inline constexpr std::string_view ColourNames[16] = {
    /*  0 */ "black",    "blue",      "green",      "cyan",
    /*  4 */ "red",      "magenta",   "brown",      "lightgrey",
    /*  8 */ "darkgrey", "lightblue", "lightgreen", "lightcyan",
    /* 12 */ "lightred", "lightmagenta", "yellow",  "white",
};
// clang-format on

#define ZOLCFG_FIELD(name) offsetof(ConfigBlockImage, name), sizeof(ConfigBlockImage::name)
// clang-format off
inline constexpr Setting SettingTable[] = {
    // name, field, kind, factory, low, high, reading, words for 0 and 1, menu item, in its
    // dialog, Y stores, meaning
    {"HotKey", ZOLCFG_FIELD(HotKeyName), SettingKind::HotKeyName, 0, 0, 0,
     SwitchReading::NonZeroIsOn, "", "", "Hot key", "the key pressed with Shift, Ctrl or Alt", 0,
     "a key with Shift, Ctrl or Alt held: Alt+Z, Ctrl+F1, <Ctrl><F1>"},
    {"HotKeyScan", ZOLCFG_FIELD(HotKeyScan), SettingKind::Byte, 44, 0, 255,
     SwitchReading::NonZeroIsOn, "", "", "Hot key", "the scan code of the key pressed", 0,
     "the hot key's scan code, 0 to 255, taken as it is"},
    {"HotKeyShift", ZOLCFG_FIELD(HotKeyShift), SettingKind::Byte, 8, 0, 255,
     SwitchReading::NonZeroIsOn, "", "", "Hot key", "the shift keys held with it", 0,
     "its shift bits (1 right Shift, 2 left Shift, 4 Ctrl, 8 Alt)"},
    {"MarkFore", ZOLCFG_FIELD(MarkFore), SettingKind::Colour, 0, 0, 15,
     SwitchReading::NonZeroIsOn, "", "", "Colors", "the up arrow steps it", 0,
     "the marking block's foreground colour, 0 to 15"},
    {"MarkBack", ZOLCFG_FIELD(MarkBack), SettingKind::Colour, 7, 0, 7,
     SwitchReading::NonZeroIsOn, "", "", "Colors", "the down arrow steps it", 0,
     "the marking block's background colour, 0 to 7"},
    {"HelpFore", ZOLCFG_FIELD(HelpFore), SettingKind::Colour, 15, 0, 15,
     SwitchReading::NonZeroIsOn, "", "", "Colors", "the left arrow steps it", 0,
     "the help window's foreground colour, 0 to 15"},
    {"HelpBack", ZOLCFG_FIELD(HelpBack), SettingKind::Colour, 1, 0, 7,
     SwitchReading::NonZeroIsOn, "", "", "Colors", "the right arrow steps it", 0,
     "the help window's background colour, 0 to 7"},
    {"SwapMode", ZOLCFG_FIELD(SwapMode), SettingKind::Switch, 1, 0, 1,
     SwitchReading::NonZeroIsOn, "no", "yes", "Swap memory or full TSR?",
     "Do you want to use Swap mode?", 1,
     "yes: swap mode, about 7 KB resident; no: fully resident"},
    {"AllowEms", ZOLCFG_FIELD(AllowEms), SettingKind::Switch, 1, 0, 1,
     SwitchReading::NonZeroIsOn, "no", "yes", "Force to disk swap?",
     "Use Disk Swapping Only Mode?", 0,
     "yes: swapping may use EMS memory; no: the disk only"},
    {"MarkCol", ZOLCFG_FIELD(MarkCol), SettingKind::Number, 5, 0, 99,
     SwitchReading::NonZeroIsOn, "", "", "Marker position", "the Column field", 0,
     "the marker block's column, 0 to 99"},
    {"MarkRow", ZOLCFG_FIELD(MarkRow), SettingKind::Number, 15, 0, 99,
     SwitchReading::NonZeroIsOn, "", "", "Marker position", "the Row field", 0,
     "the marker block's row, 0 to 99"},
    {"MarkWidth", ZOLCFG_FIELD(MarkWidth), SettingKind::Number, 26, 0, 99,
     SwitchReading::NonZeroIsOn, "", "", "Marker position", "the Width field", 0,
     "the marker block's width, 0 to 99"},
    {"SoundNotify", ZOLCFG_FIELD(SoundNotify), SettingKind::Switch, 0, 0, 1,
     SwitchReading::OnlyOneIsOn, "window", "sound", "Sound or windows",
     "Want to display results on screen?", 0,
     "sound or window: how the resident program reports results"},
};
// clang-format on
#undef ZOLCFG_FIELD

// The rows and the two fields no dialog edits (the signature before them, MarkReserved
// among them) tile the block without a gap or an overlap.
constexpr bool SettingsTileTheBlock() {
    std::size_t at = SignatureSize;
    for (const Setting& s : SettingTable) {
        if (at == offsetof(ConfigBlockImage, MarkReserved))
            at += sizeof ConfigBlockImage::MarkReserved;
        if (s.Offset != at || (s.Size != 1 && s.Size != 2 && s.Kind != SettingKind::HotKeyName))
            return false;
        at += s.Size;
    }
    return at == ConfigBlockSize;
}
static_assert(SettingsTileTheBlock());

// The row of a setting by name, ignoring case; nullptr for none.
const Setting* FindSetting(std::string_view name);
// The value of a row's field in block (a byte, or a word read little-endian); 0 for
// the hot key's name.
std::uint16_t SettingValue(const Setting& s, const ConfigBlockImage& block);
void SetSettingValue(const Setting& s, ConfigBlockImage& block, std::uint16_t value);
// A switch's reading of its value: whether it counts as on.
bool SwitchOn(const Setting& s, std::uint16_t value);

// The one block of the program; starts as the factory block.
extern ConfigBlockImage ConfigBlock;

// The factory defaults, byte for byte.
extern const std::array<std::uint8_t, ConfigBlockSize> FactoryBlock;

// Puts the factory block back (start-up, and tests); it is then what the file is
// taken to hold.
void ResetConfigBlock();

// The block that was last read from the file or written to it (the factory block
// until then); UnsavedChanges tells whether memory differs from it, so a change
// undone by hand is no change.
void KeepAsSaved();
bool UnsavedChanges();

// The whole block as bytes, for the patcher.
std::uint8_t* BlockBytes();

// The block's 16-bit values: two bytes, low byte first. WordAt and PutWord are the
// one reading and writing of them; the rest go through these two.
constexpr std::uint16_t WordAt(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}
constexpr void PutWord(std::uint8_t* bytes, std::uint16_t value) {
    bytes[0] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}
inline std::uint16_t ReadWord(const std::uint8_t (&field)[2]) { return WordAt(field); }
inline void WriteWord(std::uint8_t (&field)[2], std::uint16_t value) { PutWord(field, value); }

// A 16-bit value held in place, handed on by reference.
struct WordRef {
    std::uint8_t* Bytes;
    std::uint16_t Get() const { return WordAt(Bytes); }
    void Set(std::uint16_t v) const { PutWord(Bytes, v); }
};

// HotKeyScan (low byte) and HotKeyShift (high byte) as one 16-bit value.
WordRef HotKeyCode();

// A length-prefixed name field of 41 bytes.
using NameField = std::uint8_t[HotKeyNameSize];
// Writes the length byte and the characters (at most 40); the bytes behind them
// keep what they held.
void StoreName(NameField& field, std::string_view name);
// The characters of the name, by its length byte (cut at 40).
std::string NameText(const NameField& field);
