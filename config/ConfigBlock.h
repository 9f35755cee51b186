// The configuration block: the 118 bytes of defaults stored inside ZOL.EXE, held in
// memory as one byte image with the file's layout, so it moves to and from the file
// without conversion. Every field is bytes; 16-bit fields are little-endian pairs.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "base/ByteOrder.h"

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
// holds, its factory value, the values the dialogs write, the menu item whose dialog
// sets it, and for a switch its yes/no dialog. The factory block, the yes/no dialogs,
// the colour dialog's limits, the command line's verbs (--show, --get, --set, --reset,
// --describe), --help's list and the manual's are made from it or checked against it;
// the record above is checked against it below, so a row and its field cannot
// disagree. A new setting of a kind that exists is a row here, its item in the menu
// tree (shell/MenuTree.cpp), its lines in the manual and the README, and its tests.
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

// A value in --json: a number; a string (the hot key's name, a switch's word); or, for
// a switch, true or false.
enum class JsonValue : std::uint8_t { Number, Text, TrueFalse };

// The menu items whose dialogs set the settings that are not switches (a switch's row
// gives its item's key itself); the menu tree gives its items these keys.
constexpr std::int32_t HotKeyItem = 11;
constexpr std::int32_t ColorsItem = 22;
constexpr std::int32_t MarkerItem = 50;

// Where a field lies in the block.
struct FieldPlace {
    std::size_t Offset, Size;
};
#define ZOLCFG_FIELD(name) \
    FieldPlace { offsetof(ConfigBlockImage, name), sizeof(ConfigBlockImage::name) }

struct Setting {
    std::string_view Name;  // as --show writes it and --set takes it
    FieldPlace Field;
    SettingKind Kind;
    std::uint16_t Factory = 0;  // a HotKeyName's is FactoryHotKeyName
    std::uint16_t Low = 0, High = 0;
    JsonValue Json = JsonValue::Number;
    std::int32_t Item = 0;     // the key of the menu item whose dialog sets it
    std::string_view Dialog;   // in that dialog: the question it answers, or what sets it
    std::string_view Meaning;  // for --help and --describe
    // A switch's reading, its words for 0 and 1, the value that the answer Y to
    // Dialog stores, and its dialog window's header and width.
    SwitchReading Reading = SwitchReading::NonZeroIsOn;
    std::string_view Off = {}, On = {};
    std::uint8_t YesStores = 0;
    std::string_view Header = {};
    int Width = 0;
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

inline constexpr Setting SettingTable[] = {
    {
        .Name = "HotKey",
        .Field = ZOLCFG_FIELD(HotKeyName),
        .Kind = SettingKind::HotKeyName,
        .Json = JsonValue::Text,
        .Item = HotKeyItem,
        .Dialog = "the key pressed with Shift, Ctrl or Alt",
        .Meaning = "a key with Shift, Ctrl or Alt held: Alt+Z, Ctrl+F1, <Ctrl><F1>",
    },
    {
        .Name = "HotKeyScan", .Field = ZOLCFG_FIELD(HotKeyScan), .Kind = SettingKind::Byte,
        .Factory = 44, .Low = 0, .High = 255,
        .Item = HotKeyItem, .Dialog = "the scan code of the key pressed",
        .Meaning = "the hot key's scan code, 0 to 255, taken as it is",
    },
    {
        .Name = "HotKeyShift", .Field = ZOLCFG_FIELD(HotKeyShift), .Kind = SettingKind::Byte,
        .Factory = 8, .Low = 0, .High = 255,
        .Item = HotKeyItem, .Dialog = "the shift keys held with it",
        .Meaning = "its shift bits (1 right Shift, 2 left Shift, 4 Ctrl, 8 Alt)",
    },
    {
        .Name = "MarkFore", .Field = ZOLCFG_FIELD(MarkFore), .Kind = SettingKind::Colour,
        .Factory = 0, .Low = 0, .High = 15,
        .Item = ColorsItem, .Dialog = "the up arrow steps it",
        .Meaning = "the marking block's foreground colour, 0 to 15",
    },
    {
        .Name = "MarkBack", .Field = ZOLCFG_FIELD(MarkBack), .Kind = SettingKind::Colour,
        .Factory = 7, .Low = 0, .High = 7,
        .Item = ColorsItem, .Dialog = "the down arrow steps it",
        .Meaning = "the marking block's background colour, 0 to 7",
    },
    {
        .Name = "HelpFore", .Field = ZOLCFG_FIELD(HelpFore), .Kind = SettingKind::Colour,
        .Factory = 15, .Low = 0, .High = 15,
        .Item = ColorsItem, .Dialog = "the left arrow steps it",
        .Meaning = "the help window's foreground colour, 0 to 15",
    },
    {
        .Name = "HelpBack", .Field = ZOLCFG_FIELD(HelpBack), .Kind = SettingKind::Colour,
        .Factory = 1, .Low = 0, .High = 7,
        .Item = ColorsItem, .Dialog = "the right arrow steps it",
        .Meaning = "the help window's background colour, 0 to 7",
    },
    {
        .Name = "SwapMode",
        .Field = ZOLCFG_FIELD(SwapMode),
        .Kind = SettingKind::Switch,
        .Factory = 1, .Low = 0, .High = 1,
        .Json = JsonValue::TrueFalse,
        .Item = 61,
        .Dialog = "Do you want to use Swap mode?",
        .Meaning = "yes: swap mode, about 7 KB resident; no: fully resident",
        .Reading = SwitchReading::NonZeroIsOn,
        .Off = "no", .On = "yes",
        .YesStores = 1,
        .Header = "[ Swap or Full TSR ]", .Width = 40,
    },
    {
        .Name = "AllowEms",
        .Field = ZOLCFG_FIELD(AllowEms),
        .Kind = SettingKind::Switch,
        .Factory = 1, .Low = 0, .High = 1,
        .Json = JsonValue::TrueFalse,
        .Item = 62,
        .Dialog = "Use Disk Swapping Only Mode?",
        .Meaning = "yes: swapping may use EMS memory; no: the disk only",
        .Reading = SwitchReading::NonZeroIsOn,
        .Off = "no", .On = "yes",
        .YesStores = 0,
        .Header = "[ Force to use Disk Swap ]", .Width = 40,
    },
    {
        .Name = "MarkCol", .Field = ZOLCFG_FIELD(MarkCol), .Kind = SettingKind::Number,
        .Factory = 5, .Low = 0, .High = 99,
        .Item = MarkerItem, .Dialog = "the Column field",
        .Meaning = "the marker block's column, 0 to 99",
    },
    {
        .Name = "MarkRow", .Field = ZOLCFG_FIELD(MarkRow), .Kind = SettingKind::Number,
        .Factory = 15, .Low = 0, .High = 99,
        .Item = MarkerItem, .Dialog = "the Row field",
        .Meaning = "the marker block's row, 0 to 99",
    },
    {
        .Name = "MarkWidth", .Field = ZOLCFG_FIELD(MarkWidth), .Kind = SettingKind::Number,
        .Factory = 26, .Low = 0, .High = 99,
        .Item = MarkerItem, .Dialog = "the Width field",
        .Meaning = "the marker block's width, 0 to 99",
    },
    {
        .Name = "SoundNotify",
        .Field = ZOLCFG_FIELD(SoundNotify),
        .Kind = SettingKind::Switch,
        .Factory = 0, .Low = 0, .High = 1,
        .Json = JsonValue::Text,
        .Item = 33,
        .Dialog = "Want to display results on screen?",
        .Meaning = "sound or window: how the resident program reports results",
        .Reading = SwitchReading::OnlyOneIsOn,
        .Off = "window", .On = "sound",
        .YesStores = 0,
        .Header = "[ Sounds or Window ]", .Width = 44,
    },
};
// clang-format on
#undef ZOLCFG_FIELD

// The fields no setting holds: the signature before them, and MarkReserved among them.
// clang-format off
inline constexpr FieldPlace UnheldFields[] = {
    {offsetof(ConfigBlockImage, Signature),    sizeof ConfigBlockImage::Signature},
    {offsetof(ConfigBlockImage, MarkReserved), sizeof ConfigBlockImage::MarkReserved},
};
// clang-format on

// The rows and the fields no setting holds tile the block, in its order, without a gap
// or an overlap; a row holds a byte or a word, the hot key's name its whole field.
constexpr bool SettingsTileTheBlock() {
    std::size_t at = 0, unheld = 0;
    for (const Setting& s : SettingTable) {
        while (unheld < std::size(UnheldFields) && UnheldFields[unheld].Offset == at)
            at += UnheldFields[unheld++].Size;
        if (s.Field.Offset != at) return false;
        if (s.Field.Size != 1 && s.Field.Size != 2 && s.Kind != SettingKind::HotKeyName)
            return false;
        at += s.Field.Size;
    }
    while (unheld < std::size(UnheldFields) && UnheldFields[unheld].Offset == at)
        at += UnheldFields[unheld++].Size;
    return at == ConfigBlockSize && unheld == std::size(UnheldFields);
}
static_assert(SettingsTileTheBlock());

// A setting's name as a template argument, so that it is looked up while compiling.
template <std::size_t N>
struct SettingName {
    char Text[N];
    consteval SettingName(const char (&name)[N]) {
        for (std::size_t i = 0; i < N; ++i) Text[i] = name[i];
    }
    constexpr std::string_view View() const { return {Text, N - 1}; }
};

// The index of the row of that name, spelt as the row spells it; the table's size for
// none.
constexpr std::size_t SettingIndex(std::string_view name) {
    std::size_t i = 0;
    while (i < std::size(SettingTable) && SettingTable[i].Name != name) ++i;
    return i;
}

// The row of a setting named in the code: SettingNamed<"SwapMode">(). A name no row
// has does not compile.
template <SettingName N>
constexpr const Setting& SettingNamed() {
    static_assert(SettingIndex(N.View()) < std::size(SettingTable), "no setting has this name");
    return SettingTable[SettingIndex(N.View())];
}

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

// The block's 16-bit fields: two bytes, low byte first (base/ByteOrder.h).
inline std::uint16_t ReadWord(const std::uint8_t (&field)[2]) { return Le16(field); }
inline void WriteWord(std::uint8_t (&field)[2], std::uint16_t value) { PutLe16(field, value); }

// A 16-bit value held in place, handed on by reference.
struct WordRef {
    std::uint8_t* Bytes;
    std::uint16_t Get() const { return Le16(Bytes); }
    void Set(std::uint16_t v) const { PutLe16(Bytes, v); }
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
