// Hot keys by name, as --set takes them: the name the dialog shows, or keys joined by
// '+', read back to a code the hot key dialog could have captured.
#include <array>
#include <string>
#include <string_view>

#include "base/Text.h"
#include "dialogs/HotKey.h"
#include "dialogs/KeyNames.h"
#include "kit/Keys.h"

namespace {

// The words for the shift keys in a name typed by the user.
struct ModifierWord {
    std::string_view Word;
    std::uint8_t Bit;
};
// clang-format off
constexpr ModifierWord ModifierWords[] = {
    // word      bit
    {"Ctrl",     ShiftCtrl},
    {"Control",  ShiftCtrl},
    {"Alt",      ShiftAlt},
    {"Shift",    ShiftLeft},  // plain Shift is the left one
    {"LShift",   ShiftLeft},
    {"RShift",   ShiftRight},
};
// clang-format on

// Other words for keys of KeyNameTable.
struct KeyWordAlias {
    std::string_view Word, Name;
};
// clang-format off
constexpr KeyWordAlias KeyWordAliases[] = {
    // word          name in the table
    {"Backspace",    "BkSp"},
    {"Escape",       "Esc"},
    {"Return",       "Enter"},
    {"PageUp",       "PgUp"},
    {"PageDown",     "PgDn"},
    {"Insert",       "Ins"},
    {"Delete",       "Del"},
    {"ScrollLock",   "ScrLock"},
    {"Break",        "ScrLock"},  // Ctrl+Break is taken as the ScrLock/Break key
    {"PrintScreen",  "PrtSc"},
    {"CapsLock",     "CapLock"},
};
// clang-format on

// Adds the shift key word names; false for a word that is none, and for one whose key
// was named before (Alt+Alt+Z), with repeated set to the word.
bool AddModifier(std::string_view word, std::uint8_t& shift, std::string_view& repeated) {
    for (const ModifierWord& m : ModifierWords) {
        if (!SameIgnoringCase(m.Word, word)) continue;
        if (shift & m.Bit) {
            repeated = word;
            return false;
        }
        shift = static_cast<std::uint8_t>(shift | m.Bit);
        return true;
    }
    return false;
}

// The shift bits and the key part of a name, the key as MakeHotKeyName writes it
// without shift keys ("Z", "<F1>").
bool SplitHotKeyName(std::string_view text, std::uint8_t& shift, std::string& key,
                     std::string_view& repeated) {
    shift = 0;
    if (text.find('<') != std::string_view::npos) {
        // As shown: shift groups, then "<Name>" or one character.
        const std::size_t keyAt = text.back() == '>' ? text.rfind('<') : text.size() - 1;
        key = text.substr(keyAt);
        text = text.substr(0, keyAt);
        while (!text.empty()) {
            const std::size_t close = text.find('>');
            if (text[0] != '<' || close == std::string_view::npos ||
                !AddModifier(text.substr(1, close - 1), shift, repeated))
                return false;
            text.remove_prefix(close + 1);
        }
        return true;
    }
    // Joined by '+': shift words, then the key.
    std::size_t plus;
    while ((plus = text.find('+')) != std::string_view::npos) {
        if (!AddModifier(text.substr(0, plus), shift, repeated)) return false;
        text.remove_prefix(plus + 1);
    }
    if (text.empty()) return false;
    if (text.size() == 1) {
        key = text[0] >= 'a' && text[0] <= 'z' ? static_cast<char>(text[0] - 32) : text[0];
        return true;
    }
    for (const KeyWordAlias& a : KeyWordAliases)
        if (SameIgnoringCase(a.Word, text)) text = a.Name;
    key = "<" + std::string(text) + ">";
    return true;
}

}  // namespace

bool HotKeyOfName(std::string_view text, std::uint16_t& code, std::string* whyNot) {
    text = Trimmed(text);
    std::uint8_t shift;
    std::string key;
    std::string_view repeated;
    if (text.empty() || !SplitHotKeyName(text, shift, key, repeated)) {
        if (whyNot && !repeated.empty())
            *whyNot = "a shift key named twice (" + std::string(repeated) + ")";
        return false;
    }
    // The key named so by the dialog's own naming, among those it could capture.
    static const auto keyNames = [] {
        std::array<std::string, 256> names;
        for (std::size_t scan = 0; scan < names.size(); ++scan)
            names[scan] = MakeHotKeyName(static_cast<std::uint16_t>(scan));
        return names;
    }();
    for (int scan = 0; scan <= 0xFF; ++scan) {
        const auto candidate = static_cast<std::uint16_t>(shift << 8 | scan);
        if (SameIgnoringCase(keyNames[static_cast<std::size_t>(scan)], key) &&
            CapturableHotKey(candidate)) {
            code = candidate;
            return true;
        }
    }
    return false;
}

std::string JoinedHotKeyName(std::uint16_t code) {
    // The dialog's own name, "<Ctrl><Alt><LShift><F1>", one group after the other.
    const std::string shown = MakeHotKeyName(code);
    std::string joined;
    std::string_view rest = shown;
    while (rest.size() > 1 && rest[0] == '<') {
        const std::size_t close = rest.find('>');
        if (close == std::string_view::npos) break;
        std::string_view word = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        if (rest.empty()) return joined + std::string(word);  // the key itself
        joined += word == "LShift" ? "Shift" : std::string(word);
        joined += '+';
    }
    return joined + std::string(rest);
}
