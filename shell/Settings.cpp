// The settings as text. SettingTable names each field of the block that a dialog
// edits, in the block's order, with the kind of value it holds; --show writes each
// value as it is (a value the dialogs would never write comes out as its number) and
// --set takes back what --show writes, plus the friendlier forms of each kind.
#include "shell/Settings.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "config/FileCause.h"
#include "config/Patcher.h"
#include "config/Target.h"
#include "dialogs/KeyNames.h"
#include "kit/Text.h"

namespace {

enum class SettingKind : std::uint8_t {
    HotKey,      // the name; --set also stores the code, as the hot key dialog does
    Byte,        // 0 to 255, taken as it is
    Foreground,  // a colour word, 0 to 15 as the colour dialog keeps it
    Background,  // 0 to 7
    Switch,      // yes (1) or no (0)
    Notify,      // sound (1) or window (0)
    Marker,      // a word, at most two digits as the marker dialog takes it
};

struct Setting {
    std::string_view Name;
    SettingKind Kind;
    std::size_t Offset;
};

// clang-format off
constexpr Setting SettingTable[] = {
    // name           kind                      offset in the block
    {"HotKey",        SettingKind::HotKey,      offsetof(ConfigBlockImage, HotKeyName)},
    {"HotKeyScan",    SettingKind::Byte,        offsetof(ConfigBlockImage, HotKeyScan)},
    {"HotKeyShift",   SettingKind::Byte,        offsetof(ConfigBlockImage, HotKeyShift)},
    {"MarkFore",      SettingKind::Foreground,  offsetof(ConfigBlockImage, MarkFore)},
    {"MarkBack",      SettingKind::Background,  offsetof(ConfigBlockImage, MarkBack)},
    {"HelpFore",      SettingKind::Foreground,  offsetof(ConfigBlockImage, HelpFore)},
    {"HelpBack",      SettingKind::Background,  offsetof(ConfigBlockImage, HelpBack)},
    {"SwapMode",      SettingKind::Switch,      offsetof(ConfigBlockImage, SwapMode)},
    {"AllowEms",      SettingKind::Switch,      offsetof(ConfigBlockImage, AllowEms)},
    {"MarkCol",       SettingKind::Marker,      offsetof(ConfigBlockImage, MarkCol)},
    {"MarkRow",       SettingKind::Marker,      offsetof(ConfigBlockImage, MarkRow)},
    {"MarkWidth",     SettingKind::Marker,      offsetof(ConfigBlockImage, MarkWidth)},
    {"SoundNotify",   SettingKind::Notify,      offsetof(ConfigBlockImage, SoundNotify)},
};
// clang-format on

// The sixteen colours of the text modes, by number.
// clang-format off
constexpr std::string_view ColourNames[16] = {
    /*  0 */ "black",    "blue",      "green",      "cyan",
    /*  4 */ "red",      "magenta",   "brown",      "lightgrey",
    /*  8 */ "darkgrey", "lightblue", "lightgreen", "lightcyan",
    /* 12 */ "lightred", "lightmagenta", "yellow",  "white",
};
// clang-format on

// The words of a switch's two values, the one for 1 first.
struct SwitchWords {
    std::string_view On, Off;
};
constexpr SwitchWords YesNo{"yes", "no"};
constexpr SwitchWords SoundWindow{"sound", "window"};

const std::uint8_t* Bytes(const ConfigBlockImage& block) {
    return reinterpret_cast<const std::uint8_t*>(&block);
}
std::uint8_t* Bytes(ConfigBlockImage& block) { return reinterpret_cast<std::uint8_t*>(&block); }

std::uint16_t WordAt(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::string ColourText(std::uint16_t value, std::uint16_t count) {
    std::string text = std::to_string(value);
    if (value < count) text += " (" + std::string(ColourNames[value]) + ")";
    return text;
}

std::string SwitchText(std::uint8_t value, SwitchWords words) {
    return value == 1   ? std::string(words.On)
           : value == 0 ? std::string(words.Off)
                        : std::to_string(value);
}

std::string ValueText(const Setting& s, const ConfigBlockImage& block) {
    const std::uint8_t* at = Bytes(block) + s.Offset;
    switch (s.Kind) {
        case SettingKind::HotKey:
            // A name loaded from a file can hold anything.
            return TerminalText(NameText(block.HotKeyName));
        case SettingKind::Byte:
            return std::to_string(*at);
        case SettingKind::Foreground:
            return ColourText(WordAt(at), 16);
        case SettingKind::Background:
            return ColourText(WordAt(at), 8);
        case SettingKind::Switch:
            return SwitchText(*at, YesNo);
        case SettingKind::Notify:
            return SwitchText(*at, SoundWindow);
        case SettingKind::Marker:
            return std::to_string(WordAt(at));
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
bool ReadColour(std::string_view text, std::uint16_t count, std::uint16_t& value) {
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
    return value < count;
}

bool ReadSwitch(std::string_view text, SwitchWords words, std::uint16_t& value) {
    const std::string_view on[] = {words.On, "yes", "on", "1"};
    const std::string_view off[] = {words.Off, "no", "off", "0"};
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

// What a value of each kind must be, for the message about one that is not.
std::string_view Expected(SettingKind kind) {
    switch (kind) {
        case SettingKind::HotKey:
            return "not a hot key the hot key dialog could capture (a key with Shift, Ctrl or Alt, "
                   "as Alt+Z, Ctrl+F1 or <Ctrl><F1>)";
        case SettingKind::Byte:
            return "not a number from 0 to 255";
        case SettingKind::Foreground:
            return "not a foreground colour (0 to 15, or a name such as lightblue)";
        case SettingKind::Background:
            return "not a background colour (0 to 7, or a name from black to lightgrey)";
        case SettingKind::Switch:
            return "not yes or no";
        case SettingKind::Notify:
            return "not sound or window";
        case SettingKind::Marker:
            return "not a number from 0 to 99";
    }
    return {};
}

bool ReadValue(const Setting& s, std::string_view text, SettingChange& change) {
    change.Offset = s.Offset;
    change.Size = 2;
    switch (s.Kind) {
        case SettingKind::HotKey:
            change.Size = 0;
            return HotKeyOfName(text, change.Value);
        case SettingKind::Byte:
            change.Size = 1;
            return ReadNumber(text, 3, 255, change.Value);
        case SettingKind::Foreground:
            return ReadColour(text, 16, change.Value);
        case SettingKind::Background:
            return ReadColour(text, 8, change.Value);
        case SettingKind::Switch:
            change.Size = 1;
            return ReadSwitch(text, YesNo, change.Value);
        case SettingKind::Notify:
            change.Size = 1;
            return ReadSwitch(text, SoundWindow, change.Value);
        case SettingKind::Marker:
            return ReadNumber(text, 2, 99, change.Value);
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
        const Setting* setting = nullptr;
        for (const Setting& s : SettingTable)
            if (SameIgnoringCase(s.Name, name)) setting = &s;
        if (!setting) {
            error = shown + ": no such setting (see zolcfg --help)";
            return false;
        }
        SettingChange change{};
        if (!ReadValue(*setting, Trimmed(std::string_view(pair).substr(equals + 1)), change)) {
            error = shown + ": " + std::string(Expected(setting->Kind));
            return false;
        }
        changes.push_back(change);
    }
    return true;
}

void ApplySettings(const std::vector<SettingChange>& changes, ConfigBlockImage& block) {
    for (const SettingChange& c : changes) {
        std::uint8_t* at = Bytes(block) + c.Offset;
        if (c.Size == 0) {
            block.HotKeyScan = static_cast<std::uint8_t>(c.Value & 0xFF);
            block.HotKeyShift = static_cast<std::uint8_t>(c.Value >> 8);
            StoreName(block.HotKeyName, MakeHotKeyName(c.Value));
        } else {
            if (c.Size == 2)
                WordRef{at}.Set(c.Value);
            else
                *at = static_cast<std::uint8_t>(c.Value);
        }
    }
}

int ShowSettings() {
    std::string name;
    ConfigBlockImage block;
    const FileFailure failure = PeekReadTarget(name, block);
    if (Failed(failure)) {
        Complain(CauseMessage(failure, name));
        return 1;
    }
    return PrintOut(SettingsText(block, name));
}

int SetSettings(const std::vector<std::string>& pairs) {
    std::vector<SettingChange> changes;
    std::string error;
    if (!ParseSettings(pairs, changes, error)) {
        Complain(error);
        return 2;
    }
    std::string name;
    FileFailure failure = FindWriteTarget(name);
    if (!Failed(failure)) {
        ConfigBlockImage block;
        failure = EditBlock(name, FactoryBlock.data(), Bytes(block), ConfigBlockSize,
                            [&](std::uint8_t* bytes) {
                                ApplySettings(changes, *reinterpret_cast<ConfigBlockImage*>(bytes));
                            });
    }
    if (Failed(failure)) {
        Complain(CauseMessage(failure, name));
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
