#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "base/Text.h"
#include "config/ConfigBlock.h"
#include "dialogs/Dialogs.h"
#include "kit/Screen.h"
#include "kit/Windows.h"
#include "shell/Program.h"
#include "tests/support/CommandStory.h"
#include "tests/support/FakeHost.h"
#include "tests/support/ShellDriver.h"
#include "tests/support/TempDir.h"

namespace {

struct Scheme {
    const char* Name;
    std::vector<std::string> Params;
    std::uint8_t Title, Frame, Inside, Highlight, Hot, Help;
};

struct BarItem {
    const char* Text;
    int Col;
};
constexpr BarItem BarItems[] = {
    {"Hot key", 6},          {"Colors", 15},       {"Sound or windows", 23},
    {"Marker position", 41}, {"Tsr handling", 58}, {"Files", 72},
};

}  // namespace

TEST(StartUp, FirstScreenCellByCell) {
    const Scheme schemes[] = {
        {"colour", {}, 0x0E, 0x0E, 0x03, 0x1E, 0x0B, 0x0E},
        {"monochrome", {"/M"}, 0x0F, 0x0F, 0x07, 0x70, 0x0F, 0x0F},
    };
    for (const Scheme& s : schemes) {
        SCOPED_TRACE(s.Name);
        ResetFakeHost();
        ASSERT_FALSE(RunShell(s.Params).Ended);

        // Title box in the start-up box characters; its inside is not filled.
        EXPECT_EQ(RowText(1), "╒" + Repeat("═", 78) + "╕");
        EXPECT_EQ(TextAt(2, 1, 43), "│        ZOL Configuration Program Ver 1.0 ");
        EXPECT_NE(TextAt(2, 44, 28).find_first_not_of(' '), std::string::npos)
            << "the maker's notice fills the title line to 62 characters";
        EXPECT_NE(TextAt(2, 71, 1), " ");
        EXPECT_EQ(TextAt(2, 72, 9), "        │");
        EXPECT_EQ(TextAt(3, 1, 4), "│   ");
        EXPECT_NE(TextAt(3, 5, 1), " ");
        EXPECT_NE(TextAt(3, 76, 1), " ") << "the maker's line is 72 characters";
        EXPECT_EQ(TextAt(3, 77, 4), "   │");
        EXPECT_EQ(RowText(4), "╘" + Repeat("═", 78) + "╛");
        EXPECT_TRUE(AttrsAre(1, 1, 80, s.Title));
        EXPECT_TRUE(AttrsAre(4, 1, 80, s.Title));
        EXPECT_TRUE(AttrsAre(2, 10, 62, s.Title));
        EXPECT_TRUE(AttrsAre(3, 5, 72, s.Title));
        EXPECT_EQ(AttrAt(2, 1), s.Title);
        EXPECT_EQ(AttrAt(3, 80), s.Title);
        EXPECT_EQ(AttrAt(2, 2), 0x07);
        EXPECT_EQ(AttrAt(3, 78), 0x07);
        EXPECT_EQ(RowText(5), Padded(""));

        // Help line, bar frame and items.
        EXPECT_EQ(RowText(6), Padded("Define your special Hot Key that pops up ZOL"));
        EXPECT_TRUE(AttrsAre(6, 1, 80, s.Help));
        EXPECT_EQ(RowText(7), "   ╔" + Repeat("═", 73) + "╗  ");
        EXPECT_EQ(
            RowText(8),
            "   ║ Hot key  Colors  Sound or windows  Marker position  Tsr handling  Files ║  ");
        EXPECT_EQ(RowText(9), "   ╚" + Repeat("═", 73) + "╝  ");
        EXPECT_TRUE(AttrsAre(7, 4, 75, s.Frame));
        EXPECT_TRUE(AttrsAre(9, 4, 75, s.Frame));
        EXPECT_EQ(AttrAt(8, 4), s.Frame);
        EXPECT_EQ(AttrAt(8, 78), s.Frame);
        EXPECT_EQ(AttrAt(8, 5), s.Inside);
        EXPECT_EQ(AttrAt(8, 77), s.Inside);
        EXPECT_EQ(AttrAt(8, 3), 0x07);
        EXPECT_EQ(AttrAt(8, 79), 0x07);
        for (const BarItem& item : BarItems) {
            const int len = static_cast<int>(std::strlen(item.Text));
            EXPECT_EQ(TextAt(8, item.Col, len), item.Text);
            EXPECT_EQ(AttrAt(8, item.Col + len), s.Inside) << item.Text;
            if (item.Col == 6) {
                EXPECT_TRUE(AttrsAre(8, item.Col, len, s.Highlight)) << item.Text;
            } else {
                EXPECT_EQ(AttrAt(8, item.Col), s.Hot) << item.Text;
                EXPECT_TRUE(AttrsAre(8, item.Col + 1, len - 1, s.Inside)) << item.Text;
            }
        }
        for (int row = 10; row <= ScreenRows; ++row) {
            EXPECT_EQ(RowText(row), Padded("")) << "row " << row;
            EXPECT_TRUE(AttrsAre(row, 1, 80, 0x07)) << "row " << row;
        }
        EXPECT_EQ(Video.Shape, CursorShape::Hidden);
    }
}

TEST(StartUp, MonochromeSwitchFromTheJoinedParameters) {
    struct SwitchCase {
        const char* Name;
        std::vector<std::string> Params;
        bool Mono;
    };
    std::vector<SwitchCase> cases = {
        {"capital", {"/M"}, true},
        {"none", {}, false},
        {"small", {"/m"}, true},
        {"inside a longer word", {"abc/mxyz"}, true},
        {"among other parameters", {"a", "b/Mc", "d"}, true},
        {"slash ending one parameter, m starting the next", {"x/", "m"}, true},
        {"slash ending one parameter, M starting the next", {"x/", "Many"}, true},
        {"blank inside one parameter", {"/ m"}, true},
        {"control character inside one parameter", {"/\tM"}, true},
        {"another letter", {"/x"}, false},
        {"minus", {"-m"}, false},
        {"minus capital", {"-M"}, false},
        {"reversed", {"m/"}, false},
        {"at the end of 255 characters", {std::string(253, 'x') + "/M"}, true},
        {"cut at 255 characters", {std::string(254, 'x') + "/M"}, false},
        {"cut across parameters", {std::string(200, 'x'), std::string(54, 'y') + "/m"}, false},
        // An option and its argument are never searched.
        {"inside --file's argument", {"--file", "/mnt/dos"}, false},
        {"inside --file=", {"--file=/Media/dos"}, false},
        {"beside an option", {"-f", "x", "/M"}, true},
        {"halves around an option", {"a/", "-f", "x", "M"}, true},
    };
    // The files the cases name: a named file must be readable for the screen to start.
    const TempDir dir;
    Bytes image = Filler(1000);
    std::copy(FactoryBlock.begin(), FactoryBlock.end(), image.begin() + 100);
    WriteBytes("x", image);
    for (const char* d : {"/mnt", "/mnt/dos", "/Media", "/Media/dos"}) MakeDir(dir.Path + d);
    WriteBytes(dir.Path + "/mnt/dos/ZOL.EXE", image);
    WriteBytes(dir.Path + "/Media/dos/ZOL.EXE", image);
    for (SwitchCase& c : cases)
        for (std::string& p : c.Params)
            if (p.find("/mnt/dos") != std::string::npos ||
                p.find("/Media/dos") != std::string::npos)
                p.insert(p.find('/'), dir.Path);
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetFakeHost();
        DialogFore = 7;  // whatever a previous run left, start-up sets it
        ASSERT_FALSE(RunShell(c.Params).Ended);
        EXPECT_EQ(DialogFore, c.Mono ? 15 : 14);
        EXPECT_EQ(AttrAt(2, 10), c.Mono ? 0x0F : 0x0E);
        EXPECT_EQ(AttrAt(8, 6), c.Mono ? 0x70 : 0x1E);
        EXPECT_EQ(AttrAt(8, 15), c.Mono ? 0x0F : 0x0B);
    }
}

TEST(StartUp, CommandTextJoinsWithoutSeparatorsAndCuts) {
    struct JoinCase {
        std::vector<std::string> Params;
        std::string Text;
    };
    const std::vector<JoinCase> cases = {
        {{}, ""},
        {{"ab", "c d", "e"}, "abcde"},
        {{" \t/x\x01y\x7F"}, "/xy\x7F"},
        {{std::string(300, 'x')}, std::string(255, 'x')},
        {{std::string(250, 'x'), "abcdefgh"}, std::string(250, 'x') + "abcde"},
    };
    for (const JoinCase& c : cases) {
        ResetFakeHost();
        ASSERT_FALSE(RunShell(c.Params).Ended);
        EXPECT_EQ(CommandText, c.Text);
    }
}

// At start the file Get would read is read as Get reads it, with Get's windows; the
// block read is then what counts as saved.
TEST(StartUp, TheFileGetWouldReadIsReadAtStartWithGetsWindows) {
    TempDir dir;
    MakeDir("dos");
    MakeDir("path");
    MakeDir("here");
    Bytes image = Filler(3000);
    std::copy(FactoryBlock.begin(), FactoryBlock.end(), image.begin() + 700);
    image[700 + offsetof(ConfigBlockImage, MarkCol)] = 42;
    WriteBytes("dos/ZOL.EXE", image);
    image[700 + offsetof(ConfigBlockImage, MarkCol)] = 43;
    WriteBytes("path/zol.exe", image);
    image[700 + offsetof(ConfigBlockImage, MarkCol)] = 44;
    WriteBytes("here/ZOL.EXE", image);
    WriteBytes("here/broken", Filler(3000));
    const EnvSetting path("PATH", (dir.Path + "/path").c_str());
    struct Case {
        const char* What;
        const char* Cwd;
        std::vector<std::string> Params;
        std::vector<std::string> Story;
        std::uint16_t MarkCol;
    };
    // The note's row cuts a long place from the left.
    const std::string fromPath =
        "1000 Reading the ZOL.EXE defaults | from " +
        CutFromLeft(dir.Path + "/path/zol.exe", 36 - std::string("from ").size());
    const Case cases[] = {
        {"named directory",
         ".",
         {"--file", "dos"},
         {"1000 Reading the ZOL.EXE defaults | from dos/ZOL.EXE"},
         42},
        {"named file",
         ".",
         {"-f", "dos/zol.exe", "/M"},
         {"1000 Reading the ZOL.EXE defaults | from dos/ZOL.EXE"},
         42},
        {"the current directory's", "here", {}, GetDone, 44},
        {"found along PATH", ".", {}, {fromPath}, 43},
        {"a named file without the block", "here", {"--file=broken"}, {}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ResetFakeHost();
        ResetConfigBlock();
        ASSERT_EQ(chdir((dir.Path + "/" + c.Cwd).c_str()), 0);
        testing::internal::CaptureStderr();
        const ShellRun run = RunShell(c.Params);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(chdir(dir.Path.c_str()), 0);
        EXPECT_EQ(CommandStory(), c.Story);
        EXPECT_EQ(ReadWord(ConfigBlock.MarkCol), c.MarkCol);
        EXPECT_EQ(WindowDepth(), 0);
        if (c.Story.empty()) {
            // A named file that cannot be read ends the program before the screen.
            EXPECT_TRUE(run.Ended);
            EXPECT_EQ(run.ExitCode, 1);
            EXPECT_EQ(err, "zolcfg: broken: no settings block found (is it ZOL.EXE?)\n");
            EXPECT_EQ(FakePresents, 0);
            continue;
        }
        EXPECT_FALSE(run.Ended);
        EXPECT_EQ(err, "");
        EXPECT_FALSE(UnsavedChanges()) << "what was read counts as saved";
        // Then the menu, as after any command.
        EXPECT_EQ(RowText(6), Padded("Define your special Hot Key that pops up ZOL"));
    }
}

TEST(StartUp, ANamedFileThatCannotBeReadEndsItBeforeTheScreen) {
    TempDir dir;
    MakeDir("empty");
    WriteBytes("file", Filler(10));
    struct Case {
        std::vector<std::string> Params;
        std::string Message;
    };
    const Case cases[] = {
        {{"--file", "/nope/ZOL.EXE"}, "/nope/ZOL.EXE: no such file"},
        {{"-f", "empty"}, "no ZOL.EXE in empty"},
        {{"-ffile"}, "file: no settings block found (is it ZOL.EXE?)"},
        {{"--file", "file/"}, "file: not a directory"},
        {{"--file", "file/ZOL.EXE"}, "file: not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        ResetFakeHost();
        testing::internal::CaptureStderr();
        const ShellRun run = RunShell(c.Params);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "zolcfg: " + c.Message + "\n");
        EXPECT_TRUE(run.Ended);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(FakePresents, 0);
    }
}

TEST(StartUp, StartsWithTheFactoryBlock) {
    ResetFakeHost();
    WriteWord(ConfigBlock.MarkCol, 77);
    ConfigBlock.SoundNotify = 1;
    ASSERT_FALSE(RunShell({}).Ended);
    EXPECT_EQ(std::memcmp(BlockBytes(), FactoryBlock.data(), ConfigBlockSize), 0);
}

TEST(StartUp, HelpAndVersionLeaveTheScreenAlone) {
    struct InfoCase {
        std::vector<std::string> Params;
        std::vector<std::string> Expected;  // pieces the output must hold
    };
    const std::vector<std::string> help = {
        "Usage: zolcfg", "ZOL.EXE", "current directory", "PATH", "/M", "Esc", "Enter", "--show"};
    const InfoCase cases[] = {
        {{"--version"}, {"zolcfg 1.0.0\n"}},
        {{"--help"}, help},
        {{"-h"}, help},
        // Anywhere among other parameters, also beside ones that would be refused.
        {{"/M", "--help"}, help},
        {{"x", "--version", "y"}, {"zolcfg 1.0.0\n"}},
        {{"--bogus", "--set", "bad", "-h"}, help},
        {{"--help", "--version"}, help},
        {{"--version", "--help"}, {"zolcfg 1.0.0\n"}},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.Params.front() + " ...");
        ResetFakeHost();
        WriteAt(20, 1, "untouched", 0x42);
        testing::internal::CaptureStdout();
        const ShellRun run = RunShell(c.Params);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(run.Ended);
        EXPECT_EQ(run.ExitCode, 0);
        for (const std::string& piece : c.Expected)
            EXPECT_NE(out.find(piece), std::string::npos) << piece;
        if (c.Expected.size() == 1) {
            EXPECT_EQ(out, c.Expected[0]);
        }
        EXPECT_EQ(TextAt(20, 1, 9), "untouched");
        EXPECT_EQ(AttrAt(20, 1), 0x42);
        EXPECT_EQ(FakePresents, 0);
    }
}
