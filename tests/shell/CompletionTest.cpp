// The completion's words: what is offered where, and that every word offered is one
// the command line takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Text.h"
#include "config/ConfigBlock.h"
#include "shell/CommandLine.h"
#include "shell/Completion.h"
#include "shell/Settings.h"

namespace {

Completion Complete(const std::vector<std::string>& words) {
    return CompleteWord(std::vector<std::string_view>(words.begin(), words.end()));
}

bool Has(const std::vector<std::string>& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// The settings whose names begin with prefix (in any case), but for those given, each
// followed by after.
std::vector<std::string> Names(const std::string& prefix, const std::string& after = "",
                               const std::vector<std::string>& given = {}) {
    std::vector<std::string> out;
    for (const Setting& s : SettingTable) {
        const std::string name(s.Name);
        if (SameIgnoringCase(name.substr(0, prefix.size()), prefix) && !Has(given, name))
            out.push_back(name + after);
    }
    return out;
}

}  // namespace

TEST(Completion, WhatIsOfferedWhere) {
    struct Case {
        const char* What;
        std::vector<std::string> Words;
        std::vector<std::string> Offered;  // exactly these
        bool Files = false;
    };
    // clang-format off
    const Case cases[] = {
        {"long options", {"--d"}, {"--dry-run", "--describe"}},
        {"a path after --file", {"--file", ""}, {}, true},
        {"a path after -f", {"--show", "-f", "do"}, {}, true},
        {"a path after --file=", {"--file=do"}, {}, true},
        {"no path after --json=", {"--json=x"}, {}},
        {"names after --get", {"--get", "Hot"}, Names("Hot")},
        {"in any case", {"--describe", "mark"}, Names("mark")},
        {"not one given already", {"--show", "MarkFore", "--json", "markback", "Mark"},
         Names("Mark", "", {"MarkFore", "MarkBack"})},
        {"after --get=", {"--get=HotKey", "HotKey"}, Names("HotKey", "", {"HotKey"})},
        {"names for --set", {"--set", "Sw"}, Names("Sw", "=")},
        {"after a pair", {"--set", "MarkCol=3", "Mark"}, Names("Mark", "=")},
        {"foreground colours", {"--set", "HelpFore=light"},
         {"HelpFore=lightgrey", "HelpFore=lightblue", "HelpFore=lightgreen", "HelpFore=lightcyan",
          "HelpFore=lightred", "HelpFore=lightmagenta"}},
        {"background colours only as far as they go", {"--set", "helpback=l"}, {"helpback=lightgrey"}},
        {"switch words", {"--set", "SoundNotify="}, {"SoundNotify=sound", "SoundNotify=window"}},
        {"yes or no", {"--set", "AllowEms=Y"}, {"AllowEms=yes"}},
        {"no words for numbers", {"--set", "MarkCol="}, {}},
        {"the hot key's shift keys first", {"--set", "HotKey="},
         {"HotKey=RShift+", "HotKey=Shift+", "HotKey=Ctrl+", "HotKey=Alt+"}},
        {"then the next shift key or a key", {"--set", "HotKey=ctrl+alt+f1"},
         {"HotKey=Ctrl+Alt+F1", "HotKey=Ctrl+Alt+F10"}},
        {"an unknown setting", {"--set", "Colour="}, {}},
        {"pairs end at an option", {"--set", "A=1", "-n", "Mark"}, {}},
        {"nothing after --", {"--", "--s"}, {}},
        {"a DOS parameter", {"/M", "x"}, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const Completion got = Complete(c.Words);
        EXPECT_EQ(got.Files, c.Files);
        std::vector<std::string> sorted = got.Words, wanted = c.Offered;
        std::sort(sorted.begin(), sorted.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(sorted, wanted);
    }
    // A new word at the start or after an option: every option of the table.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{""}, std::vector<std::string>{"-f", "x", ""},
          std::vector<std::string>{"--set", "A=1", "--json", ""}}) {
        const Completion got = Complete(words);
        EXPECT_EQ(got.Words.size(), std::size(OptionTable)) << words.size();
        for (const OptionName& o : OptionTable) EXPECT_TRUE(Has(got.Words, std::string(o.Long)));
    }
}

// Whatever is offered after NAME= is a value --set takes; every setting is offered.
TEST(Completion, EveryValueOfferedIsTaken) {
    const Completion names = Complete({"--set", ""});
    ASSERT_EQ(names.Words.size(), std::size(SettingTable));
    int values = 0;
    for (const std::string& name : names.Words) {
        // The hot key step by step: each shift key offered leads on to keys.
        std::vector<std::string> open = {name};
        while (!open.empty()) {
            const std::string word = open.back();
            open.pop_back();
            for (const std::string& offered : Complete({"--set", word}).Words) {
                if (offered.back() == '+') {
                    open.push_back(offered);
                    continue;
                }
                std::vector<SettingChange> changes;
                std::string error;
                EXPECT_TRUE(ParseSettings({offered}, changes, error)) << error;
                ++values;
            }
        }
    }
    // 16 + 8 + 16 + 8 colours, 6 switch words, and some hundreds of hot keys.
    EXPECT_GT(values, 54 + 15 * 26);
}
