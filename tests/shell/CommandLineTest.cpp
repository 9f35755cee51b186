#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/CommandLine.h"

namespace {

using enum CommandAction;

struct ParseCase {
    const char* What;
    std::vector<std::string> Params;
    CommandAction Action;
    std::string File = {};
    std::vector<std::string> Pairs = {};
    std::string DosText = {};
    std::string Error = {};
    std::vector<std::string> Names = {};
    bool Json = false, DryRun = false;
};

const char* ActionName(CommandAction a) {
    static constexpr const char* Names[] = {"Screen",     "Show", "Set",   "Help",     "Version",
                                            "UsageError", "Get",  "Reset", "Describe", "Complete"};
    return Names[static_cast<int>(a)];
}

void ExpectParsed(const ParseCase& c) {
    SCOPED_TRACE(c.What);
    const std::vector<std::string_view> params(c.Params.begin(), c.Params.end());
    const CommandLine line = ParseCommandLine(params);
    EXPECT_STREQ(ActionName(line.Action), ActionName(c.Action));
    EXPECT_EQ(line.File, c.File);
    EXPECT_EQ(line.Pairs, c.Pairs);
    EXPECT_EQ(line.DosText, c.DosText);
    EXPECT_EQ(line.Error, c.Error);
    EXPECT_EQ(line.Names, c.Names);
    EXPECT_EQ(line.Json, c.Json);
    EXPECT_EQ(line.DryRun, c.DryRun);
}

}  // namespace

TEST(CommandLine, OptionsAmongDosParameters) {
    const std::string see = " (see zolcfg --help)";
    // clang-format off
    const ParseCase cases[] = {
        {"nothing", {}, Screen},
        {"the DOS switch", {"/M"}, Screen, "", {}, "/M"},
        {"a file whose path holds /m", {"--file", "/mnt/dos"}, Screen, "/mnt/dos"},
        {"--file= form beside the switch", {"--file=/media/x", "/M"}, Screen, "/media/x", {}, "/M"},
        {"short form", {"-f", "/Mine", "a"}, Screen, "/Mine", {}, "a"},
        {"an option between the halves of a switch", {"x/", "--file", "f", "m"}, Screen, "f", {}, "x/m"},
        {"single-dash DOS parameters", {"-m", "-M", "-", "-show"}, Screen, "", {}, "-m-M--show"},
        {"-f with the path attached, as getopt takes it", {"-f/other/ZOL.EXE", "/M"}, Screen,
         "/other/ZOL.EXE", {}, "/M"},
        {"-f attached with --show", {"-s", "-fdos"}, Show, "dos"},
        {"-f=PATH is no form of ours", {"-f=/other/ZOL.EXE"}, UsageError, "", {}, "",
         "-f=PATH is not taken (write -f PATH or --file=PATH)" + see},
        {"an option's argument that looks like one", {"-f", "--help"}, Screen, "--help"},
        {"after --", {"--", "--help", "-s", "/M"}, Screen, "", {}, "--help-s/M"},
        {"--show", {"--show"}, Show},
        {"-s with a file", {"-s", "-f", "ZOL.EXE"}, Show, "ZOL.EXE"},
        {"--set and the pairs after it", {"--set", "A=1", "b=x y", "C="}, Set, "", {"A=1", "b=x y", "C="}},
        {"--set= and another --set", {"--set=A=1", "--file", "d", "--set", "B=2"}, Set, "d", {"A=1", "B=2"}},
        {"--set's first argument whatever it is", {"--set", "-x"}, Set, "", {"-x"}},
        {"a pair ends at an option", {"--set", "A=1", "-f", "d"}, Set, "d", {"A=1"}},
        {"--help anywhere", {"/M", "--file", "x", "--help"}, Help, "x", {}, "/M"},
        {"-h beside errors", {"--bogus", "--set", "A=1", "-h"}, Help, "", {"A=1"}, "",
         "unknown option --bogus" + see},
        {"the first of --help and --version", {"--version", "--help"}, Version},
        {"unknown long option", {"--bogus"}, UsageError, "", {}, "", "unknown option --bogus" + see},
        {"unknown with a value", {"--bogus=/M", "/x"}, UsageError, "", {}, "/x", "unknown option --bogus" + see},
        {"an abbreviation", {"--sh"}, UsageError, "", {}, "", "unknown option --sh" + see},
        {"no file name", {"--file"}, UsageError, "", {}, "", "--file needs a file name" + see},
        {"an empty file name", {"--file="}, UsageError, "", {}, "", "--file needs a file name" + see},
        {"two files", {"-f", "a", "--file", "b"}, UsageError, "a", {}, "", "--file given twice" + see},
        {"--set with nothing", {"--set"}, UsageError, "", {}, "", "--set needs NAME=VALUE" + see},
        {"a value for --show", {"--show=yes"}, UsageError, "", {}, "", "--show takes no value" + see},
        {"--show and --set", {"-s", "--set", "A=1"}, UsageError, "", {"A=1"}, "",
         "--show and --set cannot be used together" + see},
        {"a DOS parameter with --show", {"/M", "--show"}, UsageError, "", {}, "/M",
         "unexpected parameter /M with --show" + see},
        {"a pair away from --set", {"--set", "A=1", "-f", "d", "B=2"}, UsageError, "d", {"A=1"}, "B=2",
         "unexpected parameter B=2 with --set" + see},
        {"control characters in an option", {"--x\x1b[2J"}, UsageError, "", {}, "",
         "unknown option --x\\x1B[2J" + see},
        {"an option's echo is cut", {"--" + std::string(100000, 'x')}, UsageError, "", {}, "",
         "unknown option --" + std::string(55, 'x') + "..." + see},
    };
    // clang-format on
    for (const ParseCase& c : cases) ExpectParsed(c);
}

TEST(CommandLine, TheVerbsAndTheirNames) {
    const std::string see = " (see zolcfg --help)";
    // clang-format off
    const ParseCase cases[] = {
        {"--show with names", {"--show", "MarkFore", "helpback"}, Show, "", {}, "", "", {"MarkFore", "helpback"}},
        {"names after other options", {"-s", "--json", "MarkFore", "-f", "d", "HotKey"}, Show, "d", {}, "", "",
         {"MarkFore", "HotKey"}, true},
        {"--get in the order asked", {"--get", "b", "a", "b"}, Get, "", {}, "", "", {"b", "a", "b"}},
        {"--get= and more", {"--get=MarkFore", "--json", "HotKey"}, Get, "", {}, "", "", {"MarkFore", "HotKey"}, true},
        {"--get without a name", {"--get"}, UsageError, "", {}, "", "--get needs a setting name" + see},
        {"--get's next option is no name", {"--get", "--json"}, UsageError, "", {}, "", "--get needs a setting name" + see,
         {}, true},
        {"--reset alone", {"--reset"}, Reset},
        {"--reset -n with names", {"--reset", "-n", "MarkFore"}, Reset, "", {}, "", "", {"MarkFore"}, false, true},
        {"--set --dry-run", {"--set", "A=1", "--dry-run"}, Set, "", {"A=1"}, "", "", {}, false, true},
        {"--describe", {"--describe", "AllowEms"}, Describe, "", {}, "", "", {"AllowEms"}},
        {"--reset takes no value", {"--reset=MarkFore"}, UsageError, "", {}, "", "--reset takes no value" + see},
        {"two verbs, named in their order", {"--get", "A", "--reset"}, UsageError, "", {}, "", 
         "--get and --reset cannot be used together" + see, {"A"}},
        {"a verb twice", {"--show", "A", "--show", "B"}, Show, "", {}, "", "", {"A", "B"}},
        {"--json without its verbs", {"--set", "A=1", "--json"}, UsageError, "", {"A=1"}, "",
         "--json goes only with --show or --get" + see, {}, true},
        {"--json alone", {"--json"}, UsageError, "", {}, "", "--json goes only with --show or --get" + see, {}, true},
        {"--dry-run without its verbs", {"-n", "--show"}, UsageError, "", {}, "",
         "--dry-run goes only with --set or --reset" + see, {}, false, true},
        {"a DOS parameter is no name", {"--show", "/M"}, UsageError, "", {}, "/M", "unexpected parameter /M with --show" + see},
        {"a pair is no name", {"--get", "A", "B=1"}, UsageError, "", {}, "B=1", "unexpected parameter B=1 with --get" + see,
         {"A"}},
        {"names before the verb are none", {"A", "--show"}, UsageError, "", {}, "A", "unexpected parameter A with --show" + see},
        {"after --", {"--show", "--", "A"}, UsageError, "", {}, "A", "unexpected parameter A with --show" + see},
        {"--help wins", {"--get", "--help"}, Help},
        {"--complete first: the rest are words", {"--complete", "--set", "--help", "Mark"}, Complete, "", {}, "", "",
         {"--set", "--help", "Mark"}},
        {"--complete elsewhere is unknown", {"--show", "--complete"}, UsageError, "", {}, "",
         "unknown option --complete" + see},
    };
    // clang-format on
    for (const ParseCase& c : cases) ExpectParsed(c);
}

// A verb's word typed without its dashes is a usage error in every mode, naming the
// option meant; a word that only looks like one, or one after --, is a DOS parameter.
TEST(CommandLine, AVerbWithoutDashesNamesTheOptionMeant) {
    const auto meant = [](const std::string& word, const char* option) {
        return "'" + word + "' is not a parameter; did you mean " + option + "?";
    };
    // clang-format off
    const ParseCase cases[] = {
        {"show", {"show"}, UsageError, "", {}, "", meant("show", "--show")},
        {"in any case, among DOS parameters", {"/M", "GET", "MarkCol"}, UsageError, "", {}, "/MMarkCol",
         meant("GET", "--get")},
        {"set with its pair", {"set", "MarkCol=3"}, UsageError, "", {}, "MarkCol=3", meant("set", "--set")},
        {"reset", {"Reset"}, UsageError, "", {}, "", meant("Reset", "--reset")},
        {"describe", {"describe", "AllowEms"}, UsageError, "", {}, "AllowEms", meant("describe", "--describe")},
        {"help", {"HELP"}, UsageError, "", {}, "", meant("HELP", "--help")},
        {"version", {"version"}, UsageError, "", {}, "", meant("version", "--version")},
        {"after a verb, where names stand", {"--show", "get"}, UsageError, "", {}, "", meant("get", "--get")},
        {"before an error found later", {"show", "--json"}, UsageError, "", {}, "", meant("show", "--show"), {},
         true},
        {"--help still wins", {"show", "--help"}, Help, "", {}, "", meant("show", "--show")},
        {"an option's argument", {"--file", "show"}, Screen, "show"},
        {"a longer word", {"shows", "/M"}, Screen, "", {}, "shows/M"},
        {"another option's word", {"json", "file"}, Screen, "", {}, "jsonfile"},
        {"after --", {"--", "show"}, Screen, "", {}, "show"},
    };
    // clang-format on
    for (const ParseCase& c : cases) ExpectParsed(c);
}

TEST(CommandLine, DosTextIsJoinedWithoutBlanksAndCut) {
    const std::string longWord(300, 'x');
    const std::vector<std::string_view> params = {"-f", "a b", " \t/x\x01y", longWord};
    const CommandLine line = ParseCommandLine(params);
    EXPECT_EQ(line.File, "a b");
    EXPECT_EQ(line.DosText, "/xy" + std::string(252, 'x'));
}

TEST(CommandLine, AnImageAndItsPartition) {
    const std::string see = " (see zolcfg --help)";
    struct Case {
        const char* What;
        std::vector<std::string> Params;
        std::string Image;
        int Partition;
        std::string File, Error;
    };
    const Case cases[] = {
        {"an image and its partition",
         {"--image", "fd.img", "--partition=5", "-s"},
         "fd.img",
         5,
         "",
         ""},
        {"a path inside the image",
         {"--image=hd.img", "-f", "/ZOL/ZOL.EXE"},
         "hd.img",
         0,
         "/ZOL/ZOL.EXE",
         ""},
        {"a partition without an image",
         {"--partition", "1", "-s"},
         "",
         1,
         "",
         "--partition needs --image" + see},
        {"a partition that is no number",
         {"--image", "a", "--partition", "x"},
         "a",
         0,
         "",
         "--partition x: not a partition number (1 to 255)" + see},
        {"partition 0",
         {"--image", "a", "--partition", "0"},
         "a",
         0,
         "",
         "--partition 0: not a partition number (1 to 255)" + see},
        {"no number",
         {"--image", "a", "--partition"},
         "a",
         0,
         "",
         "--partition needs a number" + see},
        {"no image name", {"--image"}, "", 0, "", "--image needs a file name" + see},
        {"two images", {"--image", "a", "--image", "b"}, "a", 0, "", "--image given twice" + see},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::vector<std::string_view> params(c.Params.begin(), c.Params.end());
        const CommandLine line = ParseCommandLine(params);
        EXPECT_EQ(line.Image, c.Image);
        EXPECT_EQ(line.Partition, c.Partition);
        EXPECT_EQ(line.File, c.File);
        EXPECT_EQ(line.Error, c.Error);
        EXPECT_EQ(line.Action == CommandAction::UsageError, !c.Error.empty());
    }
}
