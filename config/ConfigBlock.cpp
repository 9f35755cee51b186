#include "config/ConfigBlock.h"

#include <algorithm>
#include <cstring>

#include "base/Text.h"

namespace {

constexpr std::string_view SignatureText =
    "ZOL The Memory Resident Vornalquisterbeamix Version 1.0";
static_assert(SignatureText.size() == SignatureSize - 1);

// The signature, then each setting's factory value where its row says; MarkReserved
// stays 0.
constexpr std::array<std::uint8_t, ConfigBlockSize> MakeFactoryBlock() {
    std::array<std::uint8_t, ConfigBlockSize> b{};
    b[0] = static_cast<std::uint8_t>(SignatureText.size());
    for (std::size_t i = 0; i < SignatureText.size(); ++i)
        b[1 + i] = static_cast<std::uint8_t>(SignatureText[i]);
    for (const Setting& s : SettingTable) {
        const std::size_t at = s.Field.Offset;
        if (s.Kind == SettingKind::HotKeyName) {
            b[at] = static_cast<std::uint8_t>(FactoryHotKeyName.size());
            for (std::size_t i = 0; i < FactoryHotKeyName.size(); ++i)
                b[at + 1 + i] = static_cast<std::uint8_t>(FactoryHotKeyName[i]);
            continue;
        }
        if (s.Field.Size == 2)
            PutLe16(b.data() + at, s.Factory);
        else
            b[at] = static_cast<std::uint8_t>(s.Factory);
    }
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

const Setting* FindSetting(std::string_view name) {
    for (const Setting& s : SettingTable)
        if (SameIgnoringCase(s.Name, name)) return &s;
    return nullptr;
}

std::uint16_t SettingValue(const Setting& s, const ConfigBlockImage& block) {
    const std::uint8_t* const at = reinterpret_cast<const std::uint8_t*>(&block) + s.Field.Offset;
    if (s.Kind == SettingKind::HotKeyName) return 0;
    return s.Field.Size == 2 ? Le16(at) : *at;
}

void SetSettingValue(const Setting& s, ConfigBlockImage& block, std::uint16_t value) {
    std::uint8_t* const at = reinterpret_cast<std::uint8_t*>(&block) + s.Field.Offset;
    if (s.Kind == SettingKind::HotKeyName) return;
    if (s.Field.Size == 2)
        PutLe16(at, value);
    else
        *at = static_cast<std::uint8_t>(value);
}

bool SwitchOn(const Setting& s, std::uint16_t value) {
    return s.Reading == SwitchReading::OnlyOneIsOn ? value == 1 : value != 0;
}
