#include "shell/Completion.h"

#include <algorithm>
#include <cstdint>

#include "base/Text.h"
#include "config/ConfigBlock.h"
#include "config/Patcher.h"
#include "dialogs/HotKey.h"
#include "shell/CommandLine.h"
#include "shell/Settings.h"

namespace {

bool StartsWith(std::string_view text, std::string_view prefix, bool anyCase) {
    if (text.size() < prefix.size()) return false;
    return anyCase ? SameIgnoringCase(text.substr(0, prefix.size()), prefix)
                   : text.substr(0, prefix.size()) == prefix;
}

// The hot keys as keys joined by '+', each that a shell takes without quotes (so no
// "Alt+=" or "Ctrl+'"), for every code the hot key dialog could capture.
const std::vector<std::string>& JoinedHotKeys() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (unsigned shift = 1; shift < 16; ++shift)
            for (unsigned scan = 0; scan < 256; ++scan) {
                const auto code = static_cast<std::uint16_t>(shift << 8 | scan);
                if (!CapturableHotKey(code)) continue;
                const std::string name = JoinedHotKeyName(code);
                const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
                    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '+' || c == '-';
                });
                if (plain) out.push_back(name);
            }
        return out;
    }();
    return names;
}

// The values of a setting that begin with typed; for the hot key one step at a time:
// the next shift key with its '+', or a whole key.
std::vector<std::string> Values(const Setting& s, std::string_view typed) {
    std::vector<std::string> out;
    const auto offer = [&](std::string word) {
        if (StartsWith(word, typed, true) && std::find(out.begin(), out.end(), word) == out.end())
            out.push_back(std::move(word));
    };
    switch (s.Kind) {
        case SettingKind::HotKeyName:
            for (const std::string& name : JoinedHotKeys()) {
                if (!StartsWith(name, typed, true)) continue;
                const std::size_t plus = name.find('+', typed.size());
                offer(plus == std::string::npos ? name : name.substr(0, plus + 1));
            }
            break;
        case SettingKind::Colour:
            for (std::size_t i = 0; i <= s.High; ++i) offer(std::string(ColourNames[i]));
            break;
        case SettingKind::Switch:
            offer(std::string(s.On));
            offer(std::string(s.Off));
            break;
        case SettingKind::Byte:
        case SettingKind::Number:
            break;  // numbers: nothing to offer
    }
    return out;
}

// The setting names that begin with typed and are not among given, each followed by
// suffix.
std::vector<std::string> Names(std::string_view typed, const std::vector<std::string_view>& given,
                               std::string_view suffix) {
    std::vector<std::string> out;
    for (const Setting& s : SettingTable) {
        const bool named = std::any_of(given.begin(), given.end(), [&](std::string_view g) {
            return SameIgnoringCase(g, s.Name);
        });
        if (!named && StartsWith(s.Name, typed, true))
            out.push_back(std::string(s.Name) + std::string(suffix));
    }
    return out;
}

// The numbers of the FAT volumes of the image named with --image among words, that
// begin with typed: as a look-up of a partition no image has lists them.
std::vector<std::string> Partitions(const std::vector<std::string_view>& words,
                                    std::string_view typed) {
    std::string image;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--image" && i + 1 < words.size()) image = words[i + 1];
        if (words[i].substr(0, 8) == "--image=") image = words[i].substr(8);
    }
    std::vector<std::string> out;
    if (image.empty()) return out;
    constexpr int NoSuchNumber = 255;
    ImageFile file;
    const FileFailure f = FindInImage(TargetFile{image, "", NoSuchNumber, true}, file);
    if (f.Cause != FileCause::Image || f.Image.Cause != ImageCause::NoSuchPartition) return out;
    for (const std::string& n : f.Image.Found)
        if (StartsWith(n, typed, false)) out.push_back(n);
    return out;
}

}  // namespace

Completion CompleteWord(const std::vector<std::string_view>& words) {
    Completion c;
    const std::string_view word = words.empty() ? std::string_view() : words.back();
    const std::vector<std::string_view> before(words.begin(),
                                               words.end() - (words.empty() ? 0 : 1));
    if (std::find(before.begin(), before.end(), "--") != before.end()) return c;

    // A partition: the image's FAT volumes.
    if (!before.empty() && before.back() == "--partition") {
        c.Words = Partitions(before, word);
        return c;
    }
    if (word.substr(0, 12) == "--partition=") {
        for (const std::string& n : Partitions(before, word.substr(12)))
            c.Words.push_back("--partition=" + n);
        return c;
    }
    // A path: after an option that takes one, or after its '='; a number: nothing.
    if (!before.empty())
        if (const OptionName* o = FindOption(before.back());
            o && (o->Takes == OptionTakes::Path || o->Takes == OptionTakes::Number)) {
            c.Files = o->Takes == OptionTakes::Path;
            return c;
        }
    const std::size_t equals = word.find('=');
    if (word.substr(0, 2) == "--" && equals != std::string_view::npos) {
        const OptionName* o = FindOption(word.substr(0, equals));
        c.Files = o && o->Takes == OptionTakes::Path;
        return c;
    }
    if (!word.empty() && word[0] == '-') {
        for (const OptionName& o : OptionTable)
            if (StartsWith(o.Long, word, false)) c.Words.push_back(std::string(o.Long));
        return c;
    }

    // The verb whose names or pairs go on here, and the names already given: names
    // stand anywhere after their verb, pairs only right after theirs.
    const OptionName* verb = nullptr;
    bool pairsGoOn = false;
    std::vector<std::string_view> given;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::string_view w = before[i];
        const std::size_t eq = w.substr(0, 2) == "--" ? w.find('=') : std::string_view::npos;
        if (const OptionName* o = FindOption(w.substr(0, eq))) {
            const bool oneValue = o->Takes == OptionTakes::Path || o->Takes == OptionTakes::Number;
            if (oneValue && eq == std::string_view::npos) ++i;  // its path or number
            if (o->Takes == OptionTakes::Nothing || oneValue) {
                pairsGoOn = false;
                continue;
            }
            verb = o;
            pairsGoOn = o->Takes == OptionTakes::Pairs;
            if (pairsGoOn && eq == std::string_view::npos) ++i;  // the first pair, whatever it is
            if (!pairsGoOn && eq != std::string_view::npos) given.push_back(w.substr(eq + 1));
        } else if (!(pairsGoOn && LooksLikePair(w))) {
            pairsGoOn = false;
            if (LooksLikeName(w)) given.push_back(w);
        }
    }
    if (verb && verb->Takes == OptionTakes::Pairs && !pairsGoOn) verb = nullptr;
    const OptionTakes takes = verb ? verb->Takes : OptionTakes::Nothing;
    if (takes == OptionTakes::Pairs) {
        if (equals == std::string_view::npos) {
            c.Words = Names(word, {}, "=");
            return c;
        }
        if (const Setting* s = FindSetting(Trimmed(word.substr(0, equals))))
            for (const std::string& v : Values(*s, word.substr(equals + 1)))
                c.Words.push_back(std::string(word.substr(0, equals + 1)) + v);
        return c;
    }
    if (takes == OptionTakes::Names || takes == OptionTakes::MoreNames)
        c.Words = Names(word, given, "");
    else if (word.empty())  // no names or pairs to go on with: the options
        for (const OptionName& o : OptionTable) c.Words.push_back(std::string(o.Long));
    return c;
}

int PrintCompletion(const std::vector<std::string>& words) {
    const Completion c = CompleteWord(std::vector<std::string_view>(words.begin(), words.end()));
    std::string text = c.Files ? ":files\n" : "";
    for (const std::string& w : c.Words) text += w + '\n';
    return PrintOut(text);
}
