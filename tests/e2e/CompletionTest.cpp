// The shells' completion scripts (completion/) against the real zolcfg: the bash
// function driven as bash drives it, with COMP_WORDS split as bash splits them, and
// once through readline in a terminal; the zsh function with zsh's completion
// builtins recorded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "shell/CommandLine.h"
#include "tests/e2e/PtyScreen.h"
#include "tests/e2e/TargetFixture.h"

namespace {

const std::string Bash = std::string(ZOLCFG_SOURCE_DIR) + "/completion/zolcfg.bash";
const std::string Zsh = std::string(ZOLCFG_SOURCE_DIR) + "/completion/_zolcfg";
const std::string Bin = std::filesystem::path(ZOLCFG_EXE).parent_path().string();

// Runs a shell script without the user's start-up files; its standard output.
std::string RunShell(const std::vector<std::string>& shell, const std::string& script,
                     const std::string& dir) {
    PtySession s;
    PtyOptions o;
    o.Program = shell[0];
    o.Args.assign(shell.begin() + 1, shell.end());
    o.Args.push_back("-c");
    o.Args.push_back(script);
    o.WorkDir = dir;
    o.Env = {"PATH=" + Bin + ":/usr/bin:/bin"};
    o.StdoutToPipe = true;
    if (!StartProgram(s, o)) {
        ADD_FAILURE() << s.Failure;
        return {};
    }
    EXPECT_TRUE(WaitForExit(s)) << shell[0] << " did not end";
    EXPECT_EQ(ExitCode(s), 0) << s.Stderr;
    EXPECT_EQ(s.Stderr, "");
    return s.PipedStdout;
}

std::string Word(const std::string& w) {
    std::string q = "'";
    for (const char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// COMPREPLY after bash's completion function for these words, the last one being
// completed, one a line in order.
std::string BashReply(const std::vector<std::string>& words, const std::string& dir = "/") {
    std::string array;
    for (const std::string& w : words) array += " " + Word(w);
    return RunShell({"/bin/bash", "--norc", "--noprofile"},
                    "source " + Word(Bash) + "\nCOMP_WORDS=(zolcfg" + array +
                        ")\nCOMP_CWORD=" + std::to_string(words.size()) +
                        "\n_zolcfg\nfor r in \"${COMPREPLY[@]}\"; do printf '%s\\n' \"$r\"; done",
                    dir);
}

std::string Sorted(const std::string& lines) {
    std::vector<std::string> v;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) v.push_back(line);
    std::sort(v.begin(), v.end());
    std::string out;
    for (const std::string& line : v) out += line + "\n";
    return out;
}

std::string Padded80(std::string text) {
    text.resize(80, ' ');
    return text;
}

// The settings whose names begin with prefix, but for the one given, one a line in
// sorted order, each followed by after.
std::string Names(const std::string& prefix, const std::string& after = "",
                  const std::string& given = "") {
    std::string out;
    for (const Setting& s : SettingTable)
        if (s.Name.substr(0, prefix.size()) == prefix && s.Name != given)
            out += std::string(s.Name) + after + "\n";
    return Sorted(out);
}

// Every long option, one a line, sorted.
std::string Options() {
    std::string out;
    for (const OptionName& o : OptionTable) out += std::string(o.Long) + "\n";
    return Sorted(out);
}

}  // namespace

TEST(ShellCompletion, BashOffersWhatZolcfgSays) {
    TargetFixture f(4096, 100, 1);
    std::filesystem::create_directory(f.Dir + "/dos");
    struct Case {
        const char* What;
        std::vector<std::string> Words;  // as bash splits them: "=" a word of its own
        std::string Reply;               // sorted
    };
    // clang-format off
    const Case cases[] = {
        {"an option", {"--desc"}, "--describe\n"},
        {"every option at the start", {""}, Options()},
        {"a file after --image", {"--show", "--image", "Z"}, "ZOL.EXE\n"},
        {"nothing after --partition", {"--image", "d.img", "--partition", ""}, ""},
        {"names after --get", {"--get", "HotKey", "Hot"}, Names("Hot", "", "HotKey")},
        {"names after --show and an option", {"--show", "--json", "S"}, Names("S")},
        {"a name waiting for its value", {"--set", "Sw"}, Names("Sw", "=")},
        {"the value after NAME= as bash splits it", {"--set", "MarkFore", "=", "bl"}, "black\nblue\n"},
        {"right after the =", {"--set", "SoundNotify", "="}, "sound\nwindow\n"},
        {"after a pair", {"--set", "MarkCol", "=", "3", "MarkBack", "=", "lightg"}, "lightgrey\n"},
        {"the hot key step by step", {"--set", "HotKey", "=", "Ctrl+Alt+F1"}, "Ctrl+Alt+F1\nCtrl+Alt+F10\n"},
        {"a file after --file", {"--file", "Z"}, "ZOL.EXE\n"},
        {"after --file=", {"--file", "=", "d"}, "dos\n"},
        {"nothing for a number", {"--set", "MarkRow", "=", ""}, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(Sorted(BashReply(c.Words, f.Dir)), c.Reply);
    }
    // Where COMP_WORDBREAKS has no '=', the pair is one word, and so is the reply.
    EXPECT_EQ(Sorted(BashReply({"--set", "MarkFore=bl"})), "MarkFore=black\nMarkFore=blue\n");
    // The script says which command it completes.
    EXPECT_EQ(RunShell({"/bin/bash", "--norc", "--noprofile"},
                       "source " + Word(Bash) + "\ncomplete -p zolcfg", "/"),
              "complete -F _zolcfg zolcfg\n");
}

// What a user sees: Tab in an interactive bash, through readline.
TEST(ShellCompletion, TabInBashCompletesANameAndItsValue) {
    PtySession s;
    PtyOptions o;
    // bash draws its prompt and readline its line on standard error: the terminal here.
    o.Program = "/bin/sh";
    o.Args = {"-c", "exec /bin/bash --norc --noprofile -i 2>&1"};
    o.WorkDir = "/";
    o.Env = {"PATH=" + Bin + ":/usr/bin:/bin", "PS1=$ ", "HISTFILE=/dev/null", "INPUTRC=/dev/null"};
    ASSERT_TRUE(StartProgram(s, o)) << s.Failure;
    ASSERT_TRUE(WaitForText(s, 1, 1, "$ ")) << ScreenDump(s);
    SendBytes(s, "source " + Word(Bash) + "\n");
    ASSERT_TRUE(WaitForText(s, 2, 1, "$ ")) << ScreenDump(s);
    SendBytes(s, "zolcfg --set MarkFo\t");
    ASSERT_TRUE(WaitForText(s, 2, 1, "$ zolcfg --set MarkFore=")) << ScreenDump(s);
    SendBytes(s, "light");
    SendBytes(s, "\t\t");  // no one completion: the second Tab lists them, then the line
    ASSERT_TRUE(WaitForText(s, 5, 1, "$ zolcfg --set MarkFore=light")) << ScreenDump(s);
    EXPECT_EQ(ScreenRow(s, 3) + ScreenRow(s, 4),
              Padded80("lightblue     lightgreen    lightmagenta") +
                  Padded80("lightcyan     lightgrey     lightred"))
        << ScreenDump(s);
    SendBytes(s,
              "\x15"
              "exit\n");  // the line dropped (Ctrl-U), and out
    EXPECT_TRUE(WaitForExit(s)) << ScreenDump(s);
}

TEST(ShellCompletion, ZshOffersWhatZolcfgSays) {
    if (access("/usr/bin/zsh", X_OK) != 0) GTEST_SKIP() << "needs zsh (/usr/bin/zsh)";
    // compadd and the others record what they are given; words and CURRENT as zsh sets
    // them, the word being completed whole.
    const auto reply = [](const std::vector<std::string>& words) {
        std::string array;
        for (const std::string& w : words) array += " " + Word(w);
        return RunShell({"/usr/bin/zsh", "-f"},
                        "compadd() { print -r -- \"compadd $*\" }\n"
                        "compset() { print -r -- \"compset $*\" }\n"
                        "_files() { print -r -- _files }\n"
                        "words=(zolcfg" +
                            array + ")\nCURRENT=$#words\nsource " + Word(Zsh),
                        "/");
    };
    EXPECT_EQ(reply({"--set", "MarkFore=bl"}), "compadd -Q -- MarkFore=black MarkFore=blue\n");
    EXPECT_EQ(reply({"--set", "Sw"}), "compadd -Q -S  -- SwapMode=\n");
    EXPECT_EQ(reply({"--set", "HotKey=Ctrl+Alt+F1"}),
              "compadd -Q -- HotKey=Ctrl+Alt+F1 HotKey=Ctrl+Alt+F10\n");
    EXPECT_EQ(reply({"--get", "HotKey", "HotKeyS"}), "compadd -Q -- HotKeyScan HotKeyShift\n");
    EXPECT_EQ(reply({"--file=/tm"}), "compset -P *=\n_files\n");
    EXPECT_EQ(reply({"--set", "MarkRow="}), "");
}
