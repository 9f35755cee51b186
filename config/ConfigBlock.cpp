#include "config/ConfigBlock.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view SignatureText =
    "ZOL The Memory Resident Vornalquisterbeamix Version 1.0";
static_assert(SignatureText.size() == SignatureSize - 1);

constexpr std::array<std::uint8_t, ConfigBlockSize> MakeFactoryBlock() {
    std::array<std::uint8_t, ConfigBlockSize> b{};
    b[0] = static_cast<std::uint8_t>(SignatureText.size());
    for (std::size_t i = 0; i < SignatureText.size(); ++i)
        b[1 + i] = static_cast<std::uint8_t>(SignatureText[i]);
    constexpr std::string_view name = "<Alt>Z";
    b[56] = static_cast<std::uint8_t>(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) b[57 + i] = static_cast<std::uint8_t>(name[i]);
    // offset: value (words low byte first)
    b[97] = 44;   // HotKeyScan: the Z key
    b[98] = 8;    // HotKeyShift: Alt
    b[99] = 0;    // MarkFore: black
    b[101] = 7;   // MarkBack: light grey
    b[103] = 15;  // HelpFore: white
    b[105] = 1;   // HelpBack: blue
    b[107] = 1;   // SwapMode
    b[108] = 1;   // AllowEms
    b[109] = 5;   // MarkCol
    b[111] = 15;  // MarkRow
    b[113] = 0;   // MarkReserved
    b[115] = 26;  // MarkWidth
    b[117] = 0;   // SoundNotify: window
    return b;
}

}  // namespace

const std::array<std::uint8_t, ConfigBlockSize> FactoryBlock = MakeFactoryBlock();

ConfigBlockImage ConfigBlock;

namespace {
std::array<std::uint8_t, ConfigBlockSize> SavedBlock;
// The program starts with the factory block in memory.
const bool FactoryLoaded = (ResetConfigBlock(), true);
}  // namespace

void ResetConfigBlock() {
    std::memcpy(&ConfigBlock, FactoryBlock.data(), ConfigBlockSize);
    KeepAsSaved();
}

void KeepAsSaved() { std::memcpy(SavedBlock.data(), &ConfigBlock, ConfigBlockSize); }

bool UnsavedChanges() { return std::memcmp(SavedBlock.data(), &ConfigBlock, ConfigBlockSize) != 0; }

std::uint8_t* BlockBytes() { return reinterpret_cast<std::uint8_t*>(&ConfigBlock); }

std::uint16_t ReadWord(const std::uint8_t (&field)[2]) {
    return static_cast<std::uint16_t>(field[0] | field[1] << 8);
}

void WriteWord(std::uint8_t (&field)[2], std::uint16_t value) {
    field[0] = static_cast<std::uint8_t>(value & 0xFF);
    field[1] = static_cast<std::uint8_t>(value >> 8);
}

// Through the bytes of the whole block: the two fields are one little-endian word.
WordRef HotKeyCode() { return WordRef{BlockBytes() + offsetof(ConfigBlockImage, HotKeyScan)}; }

void StoreName(NameField& field, std::string_view name) {
    const std::size_t n = std::min(name.size(), HotKeyNameMax);
    field[0] = static_cast<std::uint8_t>(n);
    std::memcpy(field + 1, name.data(), n);
}

std::string NameText(const NameField& field) {
    const std::size_t n = std::min<std::size_t>(field[0], HotKeyNameMax);
    return std::string(reinterpret_cast<const char*>(field + 1), n);
}

bool SwapModeOn() { return ConfigBlock.SwapMode != 0; }
bool AllowEmsOn() { return ConfigBlock.AllowEms != 0; }
bool SoundNotifyOn() { return ConfigBlock.SoundNotify == 1; }
