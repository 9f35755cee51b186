// The settings as text, row by row of SettingTable (config/ConfigBlock.h): --show
// writes each value as it is (a value the dialogs would never write comes out as its
// number) and --set takes back what --show writes, plus the friendlier forms of each
// kind.
#include "shell/Settings.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "config/FileCause.h"
#include "config/Patcher.h"
#include "config/Target.h"
#include "dialogs/HotKey.h"
#include "dialogs/KeyNames.h"
#include "kit/Text.h"

namespace {

std::uint8_t* Bytes(ConfigBlockImage& block) { return reinterpret_cast<std::uint8_t*>(&block); }

std::string ValueText(const Setting& s, const ConfigBlockImage& block) {
    const std::uint16_t value = SettingValue(s, block);
    switch (s.Kind) {
        case SettingKind::HotKeyName:
            // A name loaded from a file can hold anything.
            return TerminalText(NameText(block.HotKeyName));
        case SettingKind::Byte:
        case SettingKind::Number:
            return std::to_string(value);
        case SettingKind::Colour:
            return std::to_string(value) +
                   (value <= s.High ? " (" + std::string(ColourNames[value]) + ")" : "");
        case SettingKind::Switch:
            return value == 1   ? std::string(s.On)
                   : value == 0 ? std::string(s.Off)
                                : std::to_string(value);
    }
    return {};
}

// One to maxDigits decimal digits, at most maxValue.
bool ReadNumber(std::string_view text, std::size_t maxDigits, unsigned maxValue,
                std::uint16_t& value) {
    if (text.empty() || text.size() > maxDigits) return false;
    unsigned n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > maxValue) return false;
    value = static_cast<std::uint16_t>(n);
    return true;
}

// A colour name, written in any case, with or without blanks, '-' or '_' between
// its words, grey also as gray.
bool ReadColourName(std::string_view text, std::uint16_t& value) {
    std::string word;
    for (const char c : text)
        if (c != ' ' && c != '-' && c != '_')
            word += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    if (const auto gray = word.find("gray"); gray != std::string::npos)
        word.replace(gray, 4, "grey");
    for (std::uint16_t i = 0; i < 16; ++i)
        if (word == ColourNames[i]) {
            value = i;
            return true;
        }
    return false;
}

// A number, a name, or both as --show writes them ("7 (lightgrey)"), which must agree.
bool ReadColour(std::string_view text, std::uint16_t high, std::uint16_t& value) {
    const std::size_t open = text.find('(');
    if (open != std::string_view::npos) {
        std::uint16_t byName;
        if (text.back() != ')' || !ReadNumber(Trimmed(text.substr(0, open)), 2, 15, value) ||
            !ReadColourName(text.substr(open + 1, text.size() - open - 2), byName) ||
            byName != value)
            return false;
    } else if (!ReadNumber(text, 2, 15, value) && !ReadColourName(text, value)) {
        return false;
    }
    return value <= high;
}

bool ReadSwitch(std::string_view text, const Setting& s, std::uint16_t& value) {
    const std::string_view on[] = {s.On, "yes", "on", "1"};
    const std::string_view off[] = {s.Off, "no", "off", "0"};
    for (const std::string_view w : on)
        if (SameIgnoringCase(text, w)) {
            value = 1;
            return true;
        }
    for (const std::string_view w : off)
        if (SameIgnoringCase(text, w)) {
            value = 0;
            return true;
        }
    return false;
}

// What a value of a setting must be, for the message about one that is not.
std::string Expected(const Setting& s) {
    switch (s.Kind) {
        case SettingKind::HotKeyName:
            return "not a hot key the hot key dialog could capture (a key with Shift, Ctrl or Alt, "
                   "as Alt+Z, Ctrl+F1 or <Ctrl><F1>)";
        case SettingKind::Byte:
        case SettingKind::Number:
            return "not a number from " + std::to_string(s.Low) + " to " + std::to_string(s.High);
        case SettingKind::Colour:
            return s.High == 15 ? "not a foreground colour (0 to 15, or a name such as lightblue)"
                                : "not a background colour (0 to 7, or a name from black to "
                                  "lightgrey)";
        case SettingKind::Switch:
            return "not " + std::string(s.On) + " or " + std::string(s.Off);
    }
    return {};
}

// Decimal digits enough for the setting's highest value.
std::size_t DigitsOf(std::uint16_t high) { return std::to_string(high).size(); }

bool ReadValue(const Setting& s, std::string_view text, SettingChange& change) {
    change.Of = &s;
    switch (s.Kind) {
        case SettingKind::HotKeyName:
            return HotKeyOfName(text, change.Value);
        case SettingKind::Byte:
        case SettingKind::Number:
            return ReadNumber(text, DigitsOf(s.High), s.High, change.Value) &&
                   change.Value >= s.Low;
        case SettingKind::Colour:
            return ReadColour(text, s.High, change.Value);
        case SettingKind::Switch:
            return ReadSwitch(text, s, change.Value);
    }
    return false;
}

void Complain(const std::string& message) { std::fprintf(stderr, "zolcfg: %s\n", message.c_str()); }

}  // namespace

std::string SettingsText(const ConfigBlockImage& block, const std::string& fileName) {
    std::string text = "# settings read from " + TerminalText(fileName) + "\n";
    for (const Setting& s : SettingTable) {
        text += s.Name;
        text += '=';
        text += ValueText(s, block);
        text += '\n';
    }
    return text;
}

bool ParseSettings(const std::vector<std::string>& pairs, std::vector<SettingChange>& changes,
                   std::string& error) {
    changes.clear();
    for (const std::string& pair : pairs) {
        const std::size_t equals = pair.find('=');
        const std::string shown = TerminalText(pair);
        if (equals == std::string::npos) {
            error = shown + ": not NAME=VALUE (see zolcfg --help)";
            return false;
        }
        const std::string_view name = Trimmed(std::string_view(pair).substr(0, equals));
        const Setting* setting = FindSetting(name);
        if (!setting) {
            error = shown + ": no such setting (see zolcfg --help)";
            return false;
        }
        SettingChange change{};
        if (!ReadValue(*setting, Trimmed(std::string_view(pair).substr(equals + 1)), change)) {
            error = shown + ": " + Expected(*setting);
            return false;
        }
        changes.push_back(change);
    }
    return true;
}

void ApplySettings(const std::vector<SettingChange>& changes, ConfigBlockImage& block) {
    for (const SettingChange& c : changes) {
        if (c.Of->Kind == SettingKind::HotKeyName) {
            WordRef{&block.HotKeyScan}.Set(c.Value);
            StoreName(block.HotKeyName, MakeHotKeyName(c.Value));
        } else {
            SetSettingValue(*c.Of, block, c.Value);
        }
    }
}

int ShowSettings() {
    TargetFile target;
    ConfigBlockImage block;
    const FileFailure failure = PeekReadTarget(target, block);
    if (Failed(failure)) {
        Complain(CauseMessage(failure, target.Shown()));
        return 1;
    }
    return PrintOut(SettingsText(block, target.Shown()));
}

int SetSettings(const std::vector<std::string>& pairs) {
    std::vector<SettingChange> changes;
    std::string error;
    if (!ParseSettings(pairs, changes, error)) {
        Complain(error);
        return 2;
    }
    TargetFile target;
    FileFailure failure = FindWriteTarget(target);
    if (!Failed(failure)) {
        ConfigBlockImage block;
        failure = EditBlock(target, FactoryBlock.data(), Bytes(block), ConfigBlockSize,
                            [&](std::uint8_t* bytes) {
                                ApplySettings(changes, *reinterpret_cast<ConfigBlockImage*>(bytes));
                            });
    }
    if (Failed(failure)) {
        Complain(CauseMessage(failure, target.Shown()));
        return 1;
    }
    return 0;
}

int PrintOut(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return 0;
    const int error = errno;
    std::clearerr(stdout);
    Complain(CauseMessage(CauseOfErrno(error), "standard output"));
    return 1;
}
