// The settings as text, row by row of SettingTable (config/ConfigBlock.h): --show
// and --get write each value in the form --set takes where a dialog could have
// written it, and as its number where none could; --set takes back what they write,
// plus the friendlier forms of each kind. --reset is --set with the factory values.
#include "shell/Settings.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "base/Text.h"
#include "config/FileCause.h"
#include "config/Patcher.h"
#include "config/Target.h"
#include "dialogs/HotKey.h"
#include "dialogs/KeyNames.h"

namespace {

std::uint8_t* Bytes(ConfigBlockImage& block) { return reinterpret_cast<std::uint8_t*>(&block); }

// A value as a POSIX shell reads it back: as it is when it holds only characters no
// shell treats specially, otherwise in single quotes, a quote inside as '\''.
std::string ShellWord(const std::string& value) {
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_+-./,:").find(c) != std::string_view::npos;
    };
    if (!value.empty() && std::all_of(value.begin(), value.end(), plain)) return value;
    std::string word = "'";
    for (const char c : value) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// The reverse, for a value that begins with a quote: quoted pieces, each '...', and
// \' between them; false for anything else.
bool ReadShellWord(std::string_view text, std::string& value) {
    value.clear();
    while (!text.empty()) {
        if (text.substr(0, 2) == "\\'") {
            value += '\'';
            text.remove_prefix(2);
            continue;
        }
        const std::size_t close = text.size() > 1 ? text.find('\'', 1) : std::string_view::npos;
        if (text[0] != '\'' || close == std::string_view::npos) return false;
        value += text.substr(1, close - 1);
        text.remove_prefix(close + 1);
    }
    return true;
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

// A number, a name, or both as earlier versions of --show wrote them ("7 (lightgrey)"),
// which must agree.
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

// A value of the setting; false when it is none, why set where more can be said than
// what the setting takes.
bool ReadValue(const Setting& s, std::string_view text, SettingChange& change, std::string& why) {
    change.Of = &s;
    switch (s.Kind) {
        case SettingKind::HotKeyName:
            return HotKeyOfName(text, change.Value, &why);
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

// A hot key by name and its code's bytes by number in one --set must name the same
// key in whatever order: the name would otherwise be stored with another key's code.
bool HotKeyPairsAgree(const std::vector<SettingChange>& changes,
                      const std::vector<std::string>& shownPairs, std::string& error) {
    for (std::size_t n = 0; n < changes.size(); ++n) {
        if (changes[n].Of->Kind != SettingKind::HotKeyName) continue;
        const std::uint16_t code = changes[n].Value;
        for (std::size_t b = 0; b < changes.size(); ++b) {
            const Setting& s = *changes[b].Of;
            const bool scan = s.Field.Offset == offsetof(ConfigBlockImage, HotKeyScan);
            if (!scan && s.Field.Offset != offsetof(ConfigBlockImage, HotKeyShift)) continue;
            const unsigned named = scan ? code & 0xFFu : code >> 8;
            if (changes[b].Value == named) continue;
            error = shownPairs[n] + " and " + shownPairs[b] + " disagree (that key has " +
                    std::string(s.Name) + "=" + std::to_string(named) + ")";
            return false;
        }
    }
    return true;
}

bool Among(const std::vector<const Setting*>& which, const Setting& s) {
    return std::find(which.begin(), which.end(), &s) != which.end();
}

// The block of the file Get would read; false after saying why.
bool ReadShown(std::string& name, ConfigBlockImage& block) {
    TargetFile target;
    const FileFailure failure = PeekReadTarget(target, block);
    name = target.Shown();
    if (!Failed(failure)) return true;
    Complain(CauseMessage(failure, name));
    return false;
}

// The rows named, or after a message false; exits are the caller's.
bool FoundOrSaid(const std::vector<std::string>& names, std::vector<const Setting*>& found) {
    std::string error;
    if (FindSettings(names, found, error)) return true;
    Complain(error);
    return false;
}

// --set and --reset after their changes are checked: the file Save would write, read
// and written back in one pass; with dryRun read as a write would read it (so a file
// that could not be written fails as it would) and the differences printed.
int ChangeSettings(const std::vector<SettingChange>& changes, bool dryRun) {
    TargetFile target;
    FileFailure failure = FindWriteTarget(target);
    // Changes that change nothing need no write: a look through a read-only open
    // tells, so that they succeed on a read-only file too.
    if (!Failed(failure)) {
        ConfigBlockImage now;
        const FileFailure looked = TransferBlock(target, FactoryBlock.data(), Bytes(now),
                                                 ConfigBlockSize, TransferMode::Peek);
        if (!Failed(looked)) {
            ConfigBlockImage after = now;
            ApplySettings(changes, after);
            if (std::memcmp(&now, &after, ConfigBlockSize) == 0) return 0;
        }
    }
    if (!Failed(failure) && dryRun) {
        ConfigBlockImage before;
        failure = TransferBlock(target, FactoryBlock.data(), Bytes(before), ConfigBlockSize,
                                TransferMode::Read);
        if (!Failed(failure)) {
            ConfigBlockImage after = before;
            ApplySettings(changes, after);
            return PrintOut(ChangesText(before, after));
        }
    } else if (!Failed(failure)) {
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

}  // namespace

void Complain(const std::string& message) { std::fprintf(stderr, "zolcfg: %s\n", message.c_str()); }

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
            return value <= s.High ? std::string(ColourNames[value]) : std::to_string(value);
        case SettingKind::Switch:
            return value == 1   ? std::string(s.On)
                   : value == 0 ? std::string(s.Off)
                                : std::to_string(value);
    }
    return {};
}

std::string SettingsText(const ConfigBlockImage& block, const std::string& fileName,
                         const std::vector<const Setting*>& which) {
    std::string text = "# settings read from " + TerminalText(fileName) + "\n";
    for (const Setting& s : SettingTable) {
        if (!which.empty() && !Among(which, s)) continue;
        text += s.Name;
        text += '=';
        text += ShellWord(ValueText(s, block));
        text += '\n';
    }
    return text;
}

std::string ValuesText(const ConfigBlockImage& block, const std::vector<const Setting*>& which) {
    std::string text;
    for (const Setting* s : which) text += ValueText(*s, block) + '\n';
    return text;
}

std::string SettingsJson(const ConfigBlockImage& block, const std::vector<const Setting*>& which) {
    std::string text = "{";
    std::vector<const Setting*> done;
    for (const Setting* s : which) {
        if (Among(done, *s)) continue;  // a key once
        done.push_back(s);
        const std::uint16_t value = SettingValue(*s, block);
        std::string json = std::to_string(value);
        if (s->Kind == SettingKind::HotKeyName)
            json = JsonString(NameText(block.HotKeyName));
        else if (s->Kind == SettingKind::Switch && value <= 1)
            json = s->Json == JsonValue::TrueFalse
                       ? (value ? "true" : "false")
                       : "\"" + std::string(value ? s->On : s->Off) + "\"";
        text += std::string(done.size() == 1 ? "\n" : ",\n") + "  \"" + std::string(s->Name) +
                "\": " + json;
    }
    return text + (done.empty() ? "}\n" : "\n}\n");
}

bool FindSettings(const std::vector<std::string>& names, std::vector<const Setting*>& found,
                  std::string& error) {
    found.clear();
    for (const std::string& name : names) {
        const Setting* s = FindSetting(name);
        if (!s) {
            error = EchoText(name) + ": no such setting (see zolcfg --help)";
            return false;
        }
        found.push_back(s);
    }
    return true;
}

bool ParseSettings(const std::vector<std::string>& pairs, std::vector<SettingChange>& changes,
                   std::string& error) {
    changes.clear();
    std::vector<std::string> shownPairs;  // each change's pair, as an error shows it
    for (const std::string& pair : pairs) {
        const std::size_t equals = pair.find('=');
        const std::string shown = EchoText(pair);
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
        std::string_view text = Trimmed(std::string_view(pair).substr(equals + 1));
        std::string unquoted;
        if (!text.empty() && text[0] == '\'') {
            if (!ReadShellWord(text, unquoted)) {
                error = shown +
                        ": a quote is not closed (--show quotes as '...', a ' inside as "
                        "'\\'')";
                return false;
            }
            text = unquoted;
        }
        SettingChange change{};
        std::string why;
        if (!ReadValue(*setting, text, change, why)) {
            error = shown + ": " + (why.empty() ? Expected(*setting) : why);
            return false;
        }
        changes.push_back(change);
        shownPairs.push_back(shown);
    }
    return HotKeyPairsAgree(changes, shownPairs, error);
}

std::vector<SettingChange> FactoryChanges(const std::vector<const Setting*>& which) {
    ConfigBlockImage factory;
    std::memcpy(&factory, FactoryBlock.data(), ConfigBlockSize);
    std::vector<SettingChange> changes;
    for (const Setting& s : SettingTable) {
        if (!which.empty() && !Among(which, s)) continue;
        changes.push_back({&s, s.Kind == SettingKind::HotKeyName
                                   ? WordRef{&factory.HotKeyScan}.Get()
                                   : SettingValue(s, factory)});
    }
    return changes;
}

void ApplySettings(const std::vector<SettingChange>& changes, ConfigBlockImage& block) {
    const WordRef code{&block.HotKeyScan};
    const std::uint16_t codeBefore = code.Get();
    bool named = false;
    for (const SettingChange& c : changes) {
        if (c.Of->Kind == SettingKind::HotKeyName) {
            code.Set(c.Value);
            StoreName(block.HotKeyName, MakeHotKeyName(c.Value));
            named = true;
        } else {
            SetSettingValue(*c.Of, block, c.Value);
        }
    }
    if (!named && code.Get() != codeBefore) StoreName(block.HotKeyName, MakeHotKeyName(code.Get()));
}

std::string ChangesText(const ConfigBlockImage& before, const ConfigBlockImage& after) {
    std::string text;
    for (const Setting& s : SettingTable) {
        const std::string old = ValueText(s, before), now = ValueText(s, after);
        if (old != now) text += std::string(s.Name) + ": " + old + " -> " + now + "\n";
    }
    return text;
}

int ShowSettings(const std::vector<std::string>& names, bool json) {
    std::vector<const Setting*> which;
    if (!FoundOrSaid(names, which)) return 2;
    std::string name;
    ConfigBlockImage block;
    if (!ReadShown(name, block)) return 1;
    if (!json) return PrintOut(SettingsText(block, name, which));
    std::vector<const Setting*> inOrder;
    for (const Setting& s : SettingTable)
        if (which.empty() || Among(which, s)) inOrder.push_back(&s);
    return PrintOut(SettingsJson(block, inOrder));
}

int GetSettings(const std::vector<std::string>& names, bool json) {
    std::vector<const Setting*> which;
    if (!FoundOrSaid(names, which)) return 2;
    std::string name;
    ConfigBlockImage block;
    if (!ReadShown(name, block)) return 1;
    return PrintOut(json ? SettingsJson(block, which) : ValuesText(block, which));
}

int SetSettings(const std::vector<std::string>& pairs, bool dryRun) {
    std::vector<SettingChange> changes;
    std::string error;
    if (!ParseSettings(pairs, changes, error)) {
        Complain(error);
        return 2;
    }
    return ChangeSettings(changes, dryRun);
}

int ResetSettings(const std::vector<std::string>& names, bool dryRun) {
    std::vector<const Setting*> which;
    if (!FoundOrSaid(names, which)) return 2;
    return ChangeSettings(FactoryChanges(which), dryRun);
}

int PrintOut(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return 0;
    const int error = errno;
    std::clearerr(stdout);
    Complain(CauseMessage(CauseOfErrno(error), "standard output"));
    return 1;
}
