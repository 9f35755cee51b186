#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "kit/Colours.h"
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
    const std::vector<SwitchCase> cases = {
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

TEST(StartUp, ANamedFileIsReadAtStartWithGetsWindows) {
    TempDir dir;
    MakeDir("dos");
    Bytes image = Filler(3000);
    std::copy(FactoryBlock.begin(), FactoryBlock.end(), image.begin() + 700);
    image[700 + offsetof(ConfigBlockImage, MarkCol)] = 42;
    WriteBytes("dos/ZOL.EXE", image);
    struct Case {
        std::vector<std::string> Params;
        std::vector<std::string> Story;
        std::uint16_t MarkCol;
    };
    const Case cases[] = {
        {{"--file", "dos"}, {"1000 Reading the ZOL.EXE defaults | from dos/ZOL.EXE"}, 42},
        {{"-f", "dos/zol.exe", "/M"}, {"1000 Reading the ZOL.EXE defaults | from dos/ZOL.EXE"}, 42},
        {{"--file=nowhere"}, {"bell", "2000 Cannot read ZOL.EXE file | nowhere: no such file"}, 5},
        {{}, {}, 5},  // without --file nothing is read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Params.empty() ? "no parameters" : c.Params.front());
        ResetFakeHost();
        ASSERT_FALSE(RunShell(c.Params).Ended);
        EXPECT_EQ(CommandStory(), c.Story);
        EXPECT_EQ(ReadWord(ConfigBlock.MarkCol), c.MarkCol);
        EXPECT_EQ(WindowDepth(), 0);
        // Then the menu, as after any command.
        EXPECT_EQ(RowText(6), Padded("Define your special Hot Key that pops up ZOL"));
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
