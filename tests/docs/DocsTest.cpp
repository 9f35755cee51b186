// The three descriptions of the program - the --help text, the manual page and the
// README - against each other and against the environment the code reads, so none
// of them can drift from the others unnoticed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/Text.h"
#include "config/ConfigBlock.h"
#include "shell/CommandLine.h"
#include "shell/MenuTree.h"
#include "shell/Program.h"
#include "shell/Settings.h"
#include "tests/support/ImageTools.h"
#include "tests/support/Lines.h"
#include "tests/support/TempDir.h"

namespace {

const std::string SourceDir = ZOLCFG_SOURCE_DIR;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs of white space as one blank, none at the ends.
std::string Normalised(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (!blank)
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string ProgramOutput(const char* option) {
    std::string arg0 = "zolcfg", arg1 = option;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    testing::internal::CaptureStdout();
    const int code = RunProgram(2, argv);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << option;
    return out;
}

// zolcfg run in this process with the given parameters: its exit code, and what it
// wrote to standard output and standard error.
int RunZolcfg(const std::vector<std::string>& params, std::string& out, std::string& err) {
    std::vector<std::string> args = {"zolcfg"};
    args.insert(args.end(), params.begin(), params.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = RunProgram(static_cast<int>(args.size()), argv.data());
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    return code;
}

std::vector<std::string> Paragraphs(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line, para;
    while (std::getline(in, line)) {
        if (line.empty()) {
            if (!para.empty()) out.push_back(para);
            para.clear();
        } else {
            para += line + "\n";
        }
    }
    if (!para.empty()) out.push_back(para);
    return out;
}

// The help paragraph whose first line begins with head ("Options:"), without that line.
std::string HelpBlock(const std::string& help, const std::string& head) {
    for (const std::string& p : Paragraphs(help))
        if (p.rfind(head, 0) == 0) return p.substr(p.find('\n') + 1);
    ADD_FAILURE() << "the help has no \"" << head << "\" paragraph";
    return {};
}

// --- The manual page as text ------------------------------------------------------

std::string WithoutEscapes(const std::string& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            out += line[i];
            continue;
        }
        const char e = line[++i];
        if (e == '-' || e == 'e')
            out += e == '-' ? '-' : '\\';
        else if (e == 'f')
            ++i;  // \fB, \fR, \fI: the font only
        // \& and anything else: nothing to show
    }
    return out;
}

// The arguments of a request line, quotes taken off.
std::vector<std::string> RequestArgs(const std::string& rest) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && rest[i] == ' ') ++i;
        if (i == rest.size()) break;
        std::string arg;
        if (rest[i] == '"') {
            for (++i; i < rest.size() && rest[i] != '"'; ++i) arg += rest[i];
            ++i;
        } else {
            for (; i < rest.size() && rest[i] != ' '; ++i) arg += rest[i];
        }
        args.push_back(arg);
    }
    return args;
}

// Section name ("KEYS") to its text as the reader sees it; the paragraph tags of
// .TP items stand on lines of their own.
std::map<std::string, std::string> ManSections() {
    std::map<std::string, std::string> sections;
    std::istringstream in(ReadText(SourceDir + "/docs/zolcfg.1"));
    std::string line, current = "(title)";
    while (std::getline(in, line)) {
        if (line.rfind(".\\\"", 0) == 0) continue;
        if (line.empty() || line[0] != '.') {
            sections[current] += WithoutEscapes(line) + "\n";
            continue;
        }
        const auto space = line.find(' ');
        const std::string request = line.substr(1, space == std::string::npos ? space : space - 1);
        const std::vector<std::string> args =
            RequestArgs(space == std::string::npos ? "" : WithoutEscapes(line.substr(space + 1)));
        if (request == "SH") {
            current.clear();
            for (const std::string& a : args) current += (current.empty() ? "" : " ") + a;
            continue;
        }
        std::string text;
        if (request == "B" || request == "I") {
            for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
        } else if (request.size() == 2 &&
                   std::string("BIR").find(request[0]) != std::string::npos &&
                   std::string("BIR").find(request[1]) != std::string::npos) {
            for (const std::string& a : args) text += a;  // alternating fonts, no blanks
        } else if (request == "SS" || request == "TH") {
            for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
        }
        sections[current] += "\n" + text + "\n";
    }
    return sections;
}

std::string ReadmeSection(const std::string& heading) {
    const std::string readme = ReadText(SourceDir + "/README.md");
    const auto at = readme.find("\n## " + heading + "\n");
    if (at == std::string::npos) {
        ADD_FAILURE() << "the README has no section " << heading;
        return {};
    }
    const auto end = readme.find("\n## ", at + 1);
    return readme.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Key names as the help writes them: Ctrl-X, Ctrl-Q R, and the named keys.
std::set<std::string> KeyNames(const std::string& text) {
    static const std::regex key(
        R"(Ctrl-Q [A-Z]\b|Ctrl-[A-Z]\b|\b(?:Left|Right|Up|Down|Home|End|Enter|Esc|PgDn|Ins|Del|)"
        R"(Backspace|Shift|Ctrl|Alt|Y|N)\b)");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), key);
         it != std::sregex_iterator(); ++it)
        names.insert(it->str());
    return names;
}

bool HasKey(const std::string& text, const std::string& name) {
    return KeyNames(Normalised(text)).count(name) != 0;
}

}  // namespace

TEST(Docs, HelpParagraphsStandInTheManualAndTheReadme) {
    const std::string help = ProgramOutput("--help");
    const std::string man = Normalised(ManSections()["DESCRIPTION"]);
    const std::string readme = Normalised(ReadText(SourceDir + "/README.md"));
    int prose = 0;
    for (const std::string& p : Paragraphs(help)) {
        if (p.rfind("Usage:", 0) == 0 || p.back() == ':' || p.find(":\n") != std::string::npos)
            continue;  // the synopsis, and the lists checked below
        if (p.find("zolcfg(1)") != std::string::npos) continue;  // points to the manual itself
        ++prose;
        EXPECT_NE(man.find(Normalised(p)), std::string::npos) << "not in the manual page: " << p;
        EXPECT_NE(readme.find(Normalised(p)), std::string::npos) << "not in the README: " << p;
    }
    EXPECT_GE(prose, 2) << "the help lost its description";
}

// --help fits a terminal of 80 columns, as the screen needs one.
TEST(Docs, HelpFitsEightyColumns) {
    std::istringstream help(ProgramOutput("--help"));
    int lines = 0;
    for (std::string line; std::getline(help, line); ++lines)
        EXPECT_LE(line.size(), 80u) << "a line of --help wider than 80 columns:\n" << line;
    EXPECT_GE(lines, 40) << "the help was not read";
}

TEST(Docs, SynopsisAndOptionsAgree) {
    const std::string help = ProgramOutput("--help");
    const auto sections = ManSections();
    const std::string synopsis = Normalised(sections.at("SYNOPSIS"));
    const std::string usage = Paragraphs(help).at(0);
    ASSERT_EQ(usage.rfind("Usage: ", 0), 0u) << usage;
    std::istringstream lines(usage.substr(7));
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(synopsis.find(Normalised(line)), std::string::npos) << "synopsis lacks " << line;

    const std::string options = sections.at("OPTIONS");
    const std::string readme = ReadmeSection("Using it on your own ZOL.EXE");
    std::istringstream list(HelpBlock(help, "Options:"));
    int count = 0;
    for (std::string line; std::getline(list, line);) {
        // The option with its argument ("-f, --file PATH"), two blanks, its meaning.
        const auto gap = line.find("  ", 2);
        ASSERT_NE(gap, std::string::npos) << line;
        const std::string tag = Normalised(line.substr(0, gap));
        const std::string meaning = Normalised(line.substr(gap));
        ++count;
        EXPECT_NE(options.find("\n" + tag + "\n"), std::string::npos)
            << tag << " is no item of the manual's OPTIONS";
        EXPECT_NE(Normalised(options).find(meaning), std::string::npos)
            << "the manual says otherwise about " << tag << ": " << meaning;
        std::istringstream words(tag);
        for (std::string word; words >> word;) {
            if (word[0] != '-' && word[0] != '/') continue;  // the argument
            if (word.back() == ',') word.pop_back();
            EXPECT_NE(readme.find("`" + word), std::string::npos)
                << "the README does not name " << word;
        }
    }
    EXPECT_EQ(count, 1 + static_cast<int>(std::size(OptionTable)));  // and /M
}

// The settings' names, as the table holds them, in its order.
std::vector<std::string> SettingNames() {
    std::vector<std::string> names;
    for (const Setting& s : SettingTable) names.emplace_back(s.Name);
    return names;
}

// The names of the settings as --show prints them, the help lists them, the manual
// and the README describe them.
TEST(Docs, EverySettingIsListedAndDescribed) {
    const std::vector<std::string> names = SettingNames();
    std::vector<std::string> shown;
    ConfigBlockImage factory;
    std::memcpy(&factory, FactoryBlock.data(), ConfigBlockSize);
    std::istringstream text(SettingsText(factory, "ZOL.EXE"));
    for (std::string line; std::getline(text, line);)
        if (line[0] != '#') shown.push_back(line.substr(0, line.find('=')));
    EXPECT_EQ(shown, names) << "--show prints other settings, or in another order";

    std::vector<std::string> listed;
    std::istringstream block(HelpBlock(ProgramOutput("--help"), "Settings"));
    for (std::string line; std::getline(block, line);) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        listed.push_back(name);
    }
    EXPECT_EQ(listed, names) << "the help lists other settings, or in another order";

    const std::string man = ManSections()["SETTINGS"];
    const std::string readme = ReadmeSection("From a script");
    // An item runs from its tag line to the next one.
    std::map<std::string, std::size_t> tagAt;
    std::vector<std::size_t> tags;
    for (const std::string& name : names) {
        std::smatch m;
        if (std::regex_search(man, m, std::regex("\n(.*, )?" + name + "(, .*)?\n"))) {
            tagAt[name] = static_cast<std::size_t>(m.position(0));
            tags.push_back(tagAt[name]);
        } else {
            ADD_FAILURE() << name << " is no item of the manual's SETTINGS";
        }
        EXPECT_NE(readme.find("`" + name + "`"), std::string::npos)
            << "the README does not name " << name;
    }
    std::sort(tags.begin(), tags.end());

    // Each item says what the settings' table says: the range of a number; the menu
    // item and the question a switch answers.
    for (const Setting& s : SettingTable) {
        const auto at = tagAt.find(std::string(s.Name));
        if (at == tagAt.end()) continue;
        const auto next = std::upper_bound(tags.begin(), tags.end(), at->second);
        const std::string item = Normalised(
            man.substr(at->second, next == tags.end() ? std::string::npos : *next - at->second));
        if (s.Kind == SettingKind::Byte || s.Kind == SettingKind::Colour ||
            s.Kind == SettingKind::Number) {
            const std::string range = std::to_string(s.Low) + " to " + std::to_string(s.High);
            EXPECT_NE(item.find(range), std::string::npos)
                << "the manual's item of " << s.Name << " does not say " << range << ": " << item;
        }
        if (s.Kind == SettingKind::Switch) {
            EXPECT_NE(item.find(std::string(s.Dialog)), std::string::npos)
                << "the manual's item of " << s.Name << " does not ask \"" << s.Dialog
                << "\": " << item;
            std::istringstream path(MenuPathTo(s.Item));
            for (std::string step; std::getline(path, step, '>');)
                EXPECT_NE(item.find(std::string(Trimmed(step))), std::string::npos)
                    << "the manual's item of " << s.Name << " does not name its menu item "
                    << Trimmed(step) << ": " << item;
        }
    }
}

namespace {

// What a setting takes, as the README's list of them groups the settings: those that
// take the same values stand together.
std::string TakesKey(const Setting& s) {
    switch (s.Kind) {
        case SettingKind::HotKeyName:
            return "a hot key";
        case SettingKind::Byte:
            return "a byte";
        case SettingKind::Colour:
            return "a colour";
        case SettingKind::Number:
            return "a number from " + std::to_string(s.Low) + " to " + std::to_string(s.High);
        case SettingKind::Switch:
            return std::string(s.On) + " or " + std::string(s.Off);
    }
    return {};
}

// The names a list in the docs joins (`A`, `B` and `C`, backquotes or not).
std::vector<std::string> ListedNames(const std::string& list) {
    static const std::regex name("[A-Z][A-Za-z]+");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(list.begin(), list.end(), name);
         it != std::sregex_iterator(); ++it)
        out.push_back(it->str());
    return out;
}

// The names listed right before "true or false" in text: the settings that --json
// writes as true or false; false when text has no such list.
bool TrueOrFalseNames(const std::string& text, std::set<std::string>& names) {
    static const std::regex list(
        "((?:`?[A-Z][A-Za-z]+`?(?:, and |, | and ))*`?[A-Z][A-Za-z]+`?)(?: as)? true or false");
    const std::string flat = Normalised(text);
    std::smatch m;
    if (!std::regex_search(flat, m, list)) return false;
    for (const std::string& n : ListedNames(m[1].str())) names.insert(n);
    return true;
}

}  // namespace

// Every list of settings in the docs holds the settings the table says it holds: the
// README's list of what each takes, and the lists of the JSON types in the README and
// the manual.
TEST(Docs, ListsOfSettingsAreTheTables) {
    // "The settings are `HotKey` (...), `HotKeyScan` and `HotKeyShift` (...), ...": each
    // setting in one group, with what it takes in the parentheses behind it.
    const std::string script = Normalised(ReadmeSection("From a script"));
    const std::size_t from = script.find("The settings are `");
    ASSERT_NE(from, std::string::npos) << "the README lists the settings nowhere";
    const std::string paragraph = script.substr(from);
    static const std::regex group("((?:`[A-Za-z]+`(?:, and |, | and ))*`[A-Za-z]+`) \\(([^)]*)\\)");
    std::map<std::string, int> groupOf;
    std::map<std::string, std::string> takesOf;
    int groups = 0;
    for (auto it = std::sregex_iterator(paragraph.begin(), paragraph.end(), group);
         it != std::sregex_iterator(); ++it, ++groups) {
        for (const std::string& name : ListedNames((*it)[1].str())) {
            const Setting* s = FindSetting(name);
            if (!s || s->Name != name) {
                ADD_FAILURE() << "the README's list of settings names " << name
                              << ", which is no setting";
                continue;
            }
            EXPECT_EQ(groupOf.count(name), 0u) << "the README's list names " << name << " twice";
            groupOf[name] = groups;
            takesOf[name] = (*it)[2].str();
        }
    }
    for (const Setting& s : SettingTable) {
        const std::string name(s.Name);
        if (!groupOf.count(name)) {
            ADD_FAILURE() << name << " is not in the README's list of settings (\"The settings "
                          << "are ...\" in From a script)";
            continue;
        }
        const std::string& takes = takesOf[name];
        const std::string words = s.Kind == SettingKind::Switch
                                      ? std::string(s.On) + " or " + std::string(s.Off)
                                  : s.Kind == SettingKind::HotKeyName
                                      ? ""
                                      : std::to_string(s.Low) + " to " + std::to_string(s.High);
        EXPECT_NE(takes.find(words), std::string::npos)
            << "the README's list does not say that " << name << " takes " << words << ": ("
            << takes << ")";
        for (const Setting& other : SettingTable) {
            const std::string otherName(other.Name);
            if (&other == &s || !groupOf.count(otherName)) continue;
            const bool together = groupOf[name] == groupOf[otherName];
            if (TakesKey(s) == TakesKey(other) && !together)
                ADD_FAILURE() << name << " takes what " << otherName << " takes (" << TakesKey(s)
                              << "): the README's list should name them together";
            if (TakesKey(s) != TakesKey(other) && together && &s < &other)
                ADD_FAILURE() << "the README's list names " << name << " with " << otherName
                              << ", but they take different values";
        }
    }

    // The settings --json writes as true or false.
    std::set<std::string> trueOrFalse;
    for (const Setting& s : SettingTable)
        if (s.Json == JsonValue::TrueFalse) trueOrFalse.emplace(s.Name);
    const std::string options = ManSections()["OPTIONS"];  // its --json item says it
    for (const auto& [doc, text] : {std::pair<std::string, std::string>{"the README", script},
                                    {"the manual's OPTIONS", options}}) {
        std::set<std::string> listed;
        if (!TrueOrFalseNames(text, listed)) {
            ADD_FAILURE() << doc << " lists no settings as true or false";
            continue;
        }
        for (const std::string& name : trueOrFalse)
            EXPECT_TRUE(listed.count(name))
                << doc << " does not list " << name << " among the settings --json writes as "
                << "true or false";
        for (const std::string& name : listed)
            EXPECT_TRUE(trueOrFalse.count(name))
                << doc << " lists " << name << " as true or false in --json, which it is not";
    }
    // And each switch --json writes as its words, in the manual: Name as "on" or "off".
    for (const Setting& s : SettingTable) {
        if (s.Kind != SettingKind::Switch || s.Json != JsonValue::Text) continue;
        const std::string said = std::string(s.Name) + " as \"" + std::string(s.On) + "\" or \"" +
                                 std::string(s.Off) + "\"";
        EXPECT_NE(Normalised(options).find(said), std::string::npos)
            << "the manual's --json item does not say " << said;
    }
}

TEST(Docs, ExitStatusesAgree) {
    const std::string man = Normalised(ManSections()["EXIT STATUS"]);
    const std::string readme = Normalised(ReadmeSection("From a script"));
    std::istringstream block(HelpBlock(ProgramOutput("--help"), "Exit status:"));
    int count = 0;
    for (std::string line; std::getline(block, line);) {
        std::istringstream words(line);
        std::string code, meaning;
        words >> code;
        std::getline(words, meaning);
        meaning = Normalised(meaning);
        ++count;
        EXPECT_NE(man.find(code + " " + meaning.substr(0, 4)), std::string::npos) << code;
        EXPECT_NE(man.find(meaning), std::string::npos)
            << "the manual says otherwise about " << code;
        EXPECT_NE(readme.find(code + " " + meaning), std::string::npos)
            << "the README says otherwise about " << code;
    }
    EXPECT_EQ(count, 3);
}

// A disk with one FAT partition holding file as /ZOL/ZOL.EXE, made once; false (and
// the test failed) when the tools are missing.
bool MakeDiskImage(const std::string& name, const Bytes& file) {
    if (access(name.c_str(), F_OK) == 0) return true;
    const std::string missing = MissingTools({"mkfs.fat", "sfdisk", "mcopy", "mmd"});
    EXPECT_EQ(missing, "") << "the image examples cannot run";
    if (!missing.empty()) return false;
    const EnvSetting skipCheck("MTOOLS_SKIP_CHECK", "1");
    WriteBytes("parts", {'s', 't', 'a', 'r', 't', '=', '2', '0', '4', '8', ',', ' ', 't', 'y', 'p',
                         'e', '=', '6', '\n'});
    WriteBytes("zol.exe", file);
    const std::string spec = name + "@@1048576";
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"truncate", "-s", "8M", name},
          std::vector<std::string>{"mkfs.fat", "-F", "12", "--offset", "2048", name, "7168"},
          std::vector<std::string>{"mmd", "-i", spec, "::/ZOL"},
          std::vector<std::string>{"mcopy", "-i", spec, "zol.exe", "::/ZOL/ZOL.EXE"}}) {
        if (command[0] == "mkfs.fat") {
            const ToolResult parted = RunTool({"sfdisk", "-q", name}, "parts");
            EXPECT_EQ(parted.Status, 0) << parted.Output;
        }
        const ToolResult ran = RunTool(command);
        EXPECT_EQ(ran.Status, 0) << command[0] << ": " << ran.Output;
        if (ran.Status != 0) return false;
    }
    return true;
}

// A command line the docs show, and for the README's what they show it print.
struct Example {
    std::string Line;
    std::vector<std::string> Output;
    bool OutputShown;
};

// The manual's EXAMPLES (commands only) and the README's script section ("$ " lines,
// each with the lines after it up to the next "$ " line or the end of its block).
std::vector<Example> ManualExamples() {
    std::vector<Example> out;
    std::istringstream man(ManSections()["EXAMPLES"]);
    for (std::string line; std::getline(man, line);) out.push_back({line, {}, false});
    return out;
}
std::vector<Example> ReadmeExamples() {
    std::vector<Example> out;
    std::istringstream readme(ReadmeSection("From a script"));
    bool inExample = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("$ ", 0) == 0) {
            out.push_back({line.substr(2), {}, true});
            inExample = true;
        } else if (line.rfind("```", 0) == 0) {
            inExample = false;
        } else if (inExample) {
            out.back().Output.push_back(line);
        }
    }
    return out;
}

// Whether printed is what shown shows, line by line, where a line "..." (indented or
// not) stands for any lines, none included.
bool ShownAsPrinted(const std::vector<std::string>& shown, std::size_t i,
                    const std::vector<std::string>& printed, std::size_t j) {
    if (i == shown.size()) return j == printed.size();
    if (Trimmed(shown[i]) == "...") {
        for (std::size_t k = j; k <= printed.size(); ++k)
            if (ShownAsPrinted(shown, i + 1, printed, k)) return true;
        return false;
    }
    return j < printed.size() && shown[i] == printed[j] &&
           ShownAsPrinted(shown, i + 1, printed, j + 1);
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "    " + l + "\n";
    return out;
}

// Runs the examples in their order, as a user would type them, on one synthetic
// ZOL.EXE with the factory settings: each is one zolcfg takes, its options known, its
// pairs valid, and one that runs; what an example of zolcfg alone prints is what the
// docs show it print. Returns how many ran.
int RunExamples(const std::string& doc, const std::vector<Example>& examples, int& commands) {
    const TempDir dir;
    Bytes file = Filler(70 * 1024);
    std::copy(FactoryBlock.begin(), FactoryBlock.end(), file.begin() + 5000);
    WriteBytes(dir.Path + "/ZOL.EXE", file);
    int ran = 0;
    for (std::size_t i = 0; i < examples.size(); ++i) {
        std::string line = examples[i].Line;
        // A pipe at the end goes on in the next line.
        while (!line.empty() && line.back() == '|' && i + 1 < examples.size())
            line += " " + examples[++i].Line;
        std::istringstream words(line);
        std::vector<std::string> params;
        bool inZolcfg = false;
        for (std::string word; words >> word;) {
            if (word == "|")
                inZolcfg = false;
            else if (word == "zolcfg") {
                if (!params.empty()) break;
                inZolcfg = true;
            } else if (inZolcfg) {
                if (word.size() > 1 && word.front() == '\'' && word.back() == '\'')
                    word = word.substr(1, word.size() - 2);
                params.push_back(word);
            }
        }
        if (params.empty()) continue;
        ++commands;
        SCOPED_TRACE(doc + ": " + line);
        if (params.back() == "--set") params.push_back("MarkCol=1");  // the pairs xargs passes
        const std::vector<std::string_view> views(params.begin(), params.end());
        const CommandLine parsed = ParseCommandLine(views);
        EXPECT_NE(parsed.Action, CommandAction::UsageError) << parsed.Error;
        std::vector<SettingChange> changes;
        std::string error;
        EXPECT_TRUE(ParseSettings(parsed.Pairs, changes, error)) << error;
        // And it runs, on a ZOL.EXE here or the one the example names; one in a disk
        // image on a disk image of this directory, with ZOL.EXE where it says.
        if (parsed.Action == CommandAction::Screen) continue;
        const bool inImage = !parsed.Image.empty();
        if (inImage && !MakeDiskImage(dir.Path + "/disk.img", file)) continue;
        for (std::size_t p = 0; p < params.size(); ++p) {
            if (params[p] == "--image" && p + 1 < params.size())
                params[p + 1] = dir.Path + "/disk.img";
            else if (inImage)
                continue;
            else if ((params[p] == "-f" || params[p] == "--file") && p + 1 < params.size())
                params[p + 1] = "ZOL.EXE";
            else if (params[p].rfind("--file=", 0) == 0)
                params[p] = "--file=ZOL.EXE";
        }
        std::string out, err;
        EXPECT_EQ(RunZolcfg(params, out, err), 0) << err;
        if (parsed.Action == CommandAction::Show || parsed.Action == CommandAction::Get ||
            parsed.Action == CommandAction::Describe) {
            EXPECT_NE(out, "");
        }
        const bool alone =
            line.rfind("zolcfg ", 0) == 0 && line.find_first_of("|;$") == std::string::npos;
        if (examples[i].OutputShown && alone) {
            const std::vector<std::string> printed = Lines(out);
            EXPECT_TRUE(ShownAsPrinted(examples[i].Output, 0, printed, 0))
                << doc << " shows `" << line << "` printing\n"
                << Joined(examples[i].Output) << "but zolcfg prints\n"
                << Joined(printed);
        }
        ++ran;
    }
    return ran;
}

TEST(Docs, ExamplesAreCommandsZolcfgTakesAndPrintWhatTheDocsShow) {
    int commands = 0;
    int ran = RunExamples("the manual's EXAMPLES", ManualExamples(), commands);
    ran += RunExamples("the README", ReadmeExamples(), commands);
    EXPECT_GE(commands, 16) << "the examples were not read";
    EXPECT_GE(ran, 14);
}

// The manual's --describe sample (between .nf and .fi) is what --describe prints of
// its setting.
TEST(Docs, TheManualsDescribeSampleIsWhatZolcfgPrints) {
    std::istringstream man(ReadText(SourceDir + "/docs/zolcfg.1"));
    int samples = 0;
    for (std::string line; std::getline(man, line);) {
        if (line != ".nf") continue;
        std::vector<std::string> shown;
        while (std::getline(man, line) && line != ".fi") shown.push_back(WithoutEscapes(line));
        if (shown.empty() || !FindSetting(shown[0]) || FindSetting(shown[0])->Name != shown[0])
            continue;  // not a description
        ++samples;
        std::string out, err;
        EXPECT_EQ(RunZolcfg({"--describe", shown[0]}, out, err), 0) << err;
        EXPECT_TRUE(ShownAsPrinted(shown, 0, Lines(out), 0))
            << "the manual shows `zolcfg --describe " << shown[0] << "` printing\n"
            << Joined(shown) << "but zolcfg prints\n"
            << Joined(Lines(out));
    }
    EXPECT_GE(samples, 1) << "the manual's --describe sample was not found";
}

// The help's example of each verb is in the manual's EXAMPLES and in the README's
// script section, where the test above runs it.
TEST(Docs, EveryExampleOfTheHelpIsInTheManualAndTheReadme) {
    const std::string man = Normalised(ManSections()["EXAMPLES"]);
    const std::string readme = ReadmeSection("From a script");
    std::istringstream block(HelpBlock(ProgramOutput("--help"), "Examples:"));
    std::set<std::string> verbs;
    for (std::string line; std::getline(block, line);) {
        const std::string command = Normalised(line.substr(0, line.find("  ", 2)));
        ASSERT_EQ(command.rfind("zolcfg --", 0), 0u) << line;
        verbs.insert(command.substr(7, command.find(' ', 7) - 7));
        EXPECT_NE(man.find(command), std::string::npos) << "not in the manual: " << command;
        EXPECT_NE(readme.find("\n$ " + command + "\n"), std::string::npos)
            << "not in the README: " << command;
    }
    // One for each verb, and --json and --dry-run beside them.
    std::set<std::string> wanted;
    for (const OptionName& o : OptionTable)
        if (o.Verb) wanted.insert(std::string(o.Long));
    for (const char* option : {"--json", "--dry-run"}) {
        std::istringstream lines(HelpBlock(ProgramOutput("--help"), "Examples:"));
        bool found = false;
        for (std::string line; std::getline(lines, line);)
            found = found || line.find(std::string(" ") + option + " ") != std::string::npos;
        EXPECT_TRUE(found) << "no example of " << option;
    }
    EXPECT_EQ(verbs, wanted);
}

TEST(Docs, EveryKeyOfTheHelpIsInTheManualAndTheReadme) {
    const std::string keys = HelpBlock(ProgramOutput("--help"), "Keys:");
    const std::string man = ManSections()["KEYS"];
    const std::string readme = ReadmeSection("Keys");
    const std::set<std::string> names = KeyNames(Normalised(keys));
    EXPECT_GE(names.size(), 15u) << "the key list of the help was not read";
    for (const std::string& name : names) {
        EXPECT_TRUE(HasKey(man, name)) << name << " is not in the manual's KEYS";
        EXPECT_TRUE(HasKey(readme, name)) << name << " is not in the README's keys";
    }
    // And nothing the README promises is missing from the manual.
    for (const std::string& name : KeyNames(Normalised(readme)))
        EXPECT_TRUE(HasKey(man, name)) << "the README names " << name << ", the manual does not";
}

// The README's layout names every folder of the tree, and no folder that is not there.
TEST(Docs, TheLayoutNamesEveryFolder) {
    const std::string layout = ReadmeSection("Layout");
    std::set<std::string> named, folders;
    static const std::regex line("\n([a-z]+)/ +[a-z]");
    for (auto it = std::sregex_iterator(layout.begin(), layout.end(), line);
         it != std::sregex_iterator(); ++it)
        named.insert((*it)[1].str());
    for (const auto& entry : std::filesystem::directory_iterator(SourceDir)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() && name[0] != '.' && name != "build") folders.insert(name);
    }
    EXPECT_EQ(named, folders);
}

TEST(Docs, VersionOfTheManualIsTheProgramsVersion) {
    const std::string version = ProgramOutput("--version");
    EXPECT_EQ(version, std::string("zolcfg ") + ZOLCFG_VERSION + "\n");
    const std::string title = ManSections()["(title)"];
    EXPECT_NE(title.find(" zolcfg " ZOLCFG_VERSION " "), std::string::npos) << title;
}

// Each variable the code reads is described, and each one described is read.
TEST(Docs, EnvironmentIsWhatTheCodeReads) {
    std::set<std::string> read;
    static const std::regex getenv(R"re(getenv\("([A-Z_]+)"\))re");
    for (const char* folder : {"base", "host", "kit", "files", "config", "dialogs", "shell"}) {
        for (const auto& entry : std::filesystem::directory_iterator(SourceDir + "/" + folder)) {
            const std::string code = ReadText(entry.path().string());
            for (auto it = std::sregex_iterator(code.begin(), code.end(), getenv);
                 it != std::sregex_iterator(); ++it)
                read.insert((*it)[1].str());
        }
    }
    ASSERT_TRUE(read.count("PATH")) << "no getenv found in the sources";

    std::set<std::string> described;
    std::istringstream env(ManSections()["ENVIRONMENT"]);
    static const std::regex tag(R"(^[A-Z_]+(, [A-Z_]+)*$)");
    static const std::regex name("[A-Z_]+");
    for (std::string line; std::getline(env, line);)
        if (std::regex_match(line, tag))
            for (auto it = std::sregex_iterator(line.begin(), line.end(), name);
                 it != std::sregex_iterator(); ++it)
                described.insert(it->str());
    EXPECT_EQ(described, read);
}
