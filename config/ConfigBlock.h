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

std::uint16_t ReadWord(const std::uint8_t (&field)[2]);
void WriteWord(std::uint8_t (&field)[2], std::uint16_t value);

// A 16-bit value held in place as two little-endian bytes, handed on by reference.
struct WordRef {
    std::uint8_t* Bytes;
    std::uint16_t Get() const { return static_cast<std::uint16_t>(Bytes[0] | Bytes[1] << 8); }
    void Set(std::uint16_t v) const {
        Bytes[0] = static_cast<std::uint8_t>(v & 0xFF);
        Bytes[1] = static_cast<std::uint8_t>(v >> 8);
    }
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

// The readings of the switches: SwapMode and AllowEms count any non-zero value
// as on; SoundNotify counts only 1 as sound.
bool SwapModeOn();
bool AllowEmsOn();
bool SoundNotifyOn();
