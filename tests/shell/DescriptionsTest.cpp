// --describe: what it says of each setting, and that it says the truth: the menu
// path and the answer it names, typed into the real program, store the value it
// names them for.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "kit/Keys.h"
#include "shell/Descriptions.h"
#include "shell/Program.h"
#include "shell/Settings.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TempDir.h"

namespace {

constexpr KeyWord Letter(char c) {
    return MakeKeyWord(ScanOf(CtrlKey(c)), static_cast<std::uint8_t>(c));
}

// The text after a label of a description ("  menu       Colors: ..."), "" for none.
std::string LabelText(const std::string& description, const std::string& label) {
    std::istringstream in(description);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("  " + label + " ", 0) != 0) continue;
        const std::size_t text = line.find_first_not_of(' ', label.size() + 2);
        return text == std::string::npos ? std::string() : line.substr(text);
    }
    return {};
}

std::vector<const Setting*> Only(const char* name) {
    std::vector<const Setting*> which;
    std::string error;
    EXPECT_TRUE(FindSettings({name}, which, error)) << error;
    return which;
}

}  // namespace

TEST(Describe, SaysWhatASettingTakesAndWhichAnswerStoresWhat) {
    EXPECT_EQ(DescribeText(Only("allowems")),
              "AllowEms\n"
              "  means    yes: swapping may use EMS memory; no: the disk only\n"
              "  takes    yes or no (also on/off, 1/0)\n"
              "  factory  yes\n"
              "  menu     Tsr handling > Force to disk swap?\n"
              "  yes      Use Disk Swapping Only Mode? N\n"
              "  no       Use Disk Swapping Only Mode? Y\n");
    EXPECT_EQ(DescribeText(Only("MarkBack")),
              "MarkBack\n"
              "  means    the marking block's background colour, 0 to 7\n"
              "  takes    0 to 7, or black, blue, green, cyan, red, magenta, brown, lightgrey\n"
              "  factory  lightgrey\n"
              "  menu     Colors: the down arrow steps it\n");

    // All of them, in the block's order, each line within 78 columns.
    std::vector<std::string> named, rows;
    std::istringstream lines(DescribeText({}));
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 78u) << line;
        if (!line.empty() && line[0] != ' ') named.push_back(line);
    }
    for (const Setting& s : SettingTable) rows.emplace_back(s.Name);
    EXPECT_EQ(named, rows);
}

// For every switch and each of its words: the keys the description names (the first
// letter of each menu item, then the answer) store that word.
TEST(Describe, TheMenuPathAndTheAnswerStoreTheWordTheyAreNamedFor) {
    const TempDir dir;  // no ZOL.EXE here: the factory settings
    int checked = 0, words = 0;
    for (const Setting& s : SettingTable) {
        const std::string text = DescribeText({&s});
        const std::string menu = LabelText(text, "menu");
        EXPECT_FALSE(menu.empty()) << s.Name << ": no menu item in\n" << text;
        if (s.Kind != SettingKind::Switch) {
            // The path to the dialog is one the menu has.
            EXPECT_NE(menu.find(": "), std::string::npos) << text;
            EXPECT_NE(menu.substr(0, menu.find(": ")), "") << text;
            continue;
        }
        words += 2;
        for (const std::string& word : {std::string(s.On), std::string(s.Off)}) {
            SCOPED_TRACE(std::string(s.Name) + "=" + word);
            const std::string answer = LabelText(text, word);
            if (menu.empty() || answer.rfind(std::string(s.Dialog) + " ", 0) != 0) {
                ADD_FAILURE() << s.Name << ": no answer for " << word << " in\n" << text;
                continue;
            }
            ResetFakeHost();
            StopWhenKeysRunOut = true;
            // Each item of the path by its first letter, then the answer.
            std::string items = menu + " > ";
            for (std::size_t from = 0, to; (to = items.find(" > ", from)) != std::string::npos;
                 from = to + 3)
                QueueKey(Letter(static_cast<char>(std::tolower(items[from]))));
            QueueKey(Letter(static_cast<char>(std::tolower(answer.back()))));
            char name[] = "zolcfg";
            char* argv[] = {name, nullptr};
            EXPECT_THROW(RunProgram(1, argv), KeysRanOut);  // back at the menu, waiting
            EXPECT_EQ(ValueText(s, ConfigBlock), word);
            ++checked;
        }
    }
    EXPECT_EQ(checked, words) << "not every word of every switch was checked";
}
