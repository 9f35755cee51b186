// The whole program headless with its real dialogs and commands, on a customised
// ZOL.EXE in the current directory: what it reads at start is what it saves back, and
// it asks before changes not saved are dropped, and only then.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "kit/Keys.h"
#include "kit/Windows.h"
#include "shell/Program.h"
#include "tests/support/CommandStory.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TempDir.h"

namespace {

constexpr KeyWord Letter(char c) {
    return MakeKeyWord(ScanOf(CtrlKey(c)), static_cast<std::uint8_t>(c));
}

constexpr std::size_t BlockAt = 2345;

// A ZOL.EXE whose settings are not the factory ones, in every field.
Bytes CustomBlock() {
    Bytes b(FactoryBlock.begin(), FactoryBlock.end());
    StoreName(*reinterpret_cast<NameField*>(b.data() + offsetof(ConfigBlockImage, HotKeyName)),
              "<Ctrl><F1>");
    b[offsetof(ConfigBlockImage, HotKeyScan)] = 59;
    b[offsetof(ConfigBlockImage, HotKeyShift)] = 4;
    b[offsetof(ConfigBlockImage, MarkFore)] = 14;
    b[offsetof(ConfigBlockImage, HelpBack)] = 4;
    b[offsetof(ConfigBlockImage, SwapMode)] = 0;
    b[offsetof(ConfigBlockImage, MarkCol)] = 40;
    b[offsetof(ConfigBlockImage, MarkReserved)] = 0x5A;
    b[offsetof(ConfigBlockImage, MarkWidth)] = 12;
    return b;
}

// One run of the program: each step's keys go in when the program waits for a key
// and the keys before them are used up; what the screen showed then is kept.
struct Scripted {
    std::vector<std::vector<KeyWord>> Steps;
    std::vector<VideoMemory> Screens = {};  // before each step's keys
    bool Ended = false;
    int ExitCode = -1;
};
Scripted* Current = nullptr;

void NextStep() {
    Scripted& r = *Current;
    const std::size_t n = r.Screens.size();
    r.Screens.push_back(Video);
    if (n < r.Steps.size())
        for (const KeyWord k : r.Steps[n]) QueueKey(k);
}

void RunProgramWith(Scripted& r) {
    ResetFakeHost();
    Current = &r;
    WhenKeysRunOut = NextStep;
    StopWhenKeysRunOut = true;
    char name[] = "zolcfg";
    char* argv[] = {name, nullptr};
    try {
        r.ExitCode = RunProgram(1, argv);
        r.Ended = true;
    } catch (const KeysRanOut&) {
    }
    WhenKeysRunOut = nullptr;
    Current = nullptr;
}

bool Asks(const VideoMemory& screen, const std::string& question) {
    return TextAt(screen, 15, 29, 21) == "[ Changes not saved ]" &&
           TextAt(screen, 17, 23, static_cast<int>(question.size()) + 4) == question + " [N]";
}

struct UnsavedChanges : testing::Test {
    TempDir Dir;
    EnvSetting Path{"PATH", nullptr};
    Bytes Original;
    void SetUp() override {
        Original = Filler(9000);
        const Bytes block = CustomBlock();
        std::copy(block.begin(), block.end(), Original.begin() + BlockAt);
        WriteBytes("ZOL.EXE", Original);
    }
    Bytes FileBlock() const {
        const Bytes file = ReadBytes("ZOL.EXE");
        return Bytes(file.begin() + BlockAt, file.begin() + BlockAt + ConfigBlockSize);
    }
};

}  // namespace

TEST_F(UnsavedChanges, ASaveAfterOneChangeKeepsEveryOtherSettingOfTheFile) {
    // Sound or windows: N stores sound; then Files, Save; then Files, Exit to DOS.
    Scripted r{{{Letter('s'), Letter('n'), Letter('f'), Letter('s')}, {Letter('f'), Letter('e')}}};
    RunProgramWith(r);
    ASSERT_TRUE(r.Ended);
    EXPECT_EQ(r.ExitCode, 0);
    Bytes expected = CustomBlock();
    expected[offsetof(ConfigBlockImage, SoundNotify)] = 1;
    EXPECT_EQ(FileBlock(), expected);
    const Bytes file = ReadBytes("ZOL.EXE");
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + BlockAt, Original.begin()));
    EXPECT_TRUE(std::equal(file.begin() + BlockAt + ConfigBlockSize, file.end(),
                           Original.begin() + BlockAt + ConfigBlockSize));
    // Read at start, with Get's window; no question at the exit after the Save.
    EXPECT_EQ(r.Screens.size(), 2u);
    EXPECT_FALSE(Asks(r.Screens[1], "Exit to DOS without saving?"));
}

TEST_F(UnsavedChanges, ExitAndGetAskFirstAndNoKeepsTheChanges) {
    const std::string exitQuestion = "Exit to DOS without saving?";
    const std::string getQuestion = "Get and lose your changes?";
    Scripted r{{
        {Letter('s'), Letter('n'), Letter('f'), Letter('e')},  // a change, then Exit
        {KeyEnter},                                            // the proposed N
        {Letter('f'), Letter('g')},                            // Get over the change
        {Letter('n')},                                         // no
        {Letter('f'), Letter('g')},                            // Get again
        {Letter('y')},                                         // yes: the file's settings
        {Letter('f'), Letter('e')},                            // nothing to lose now
    }};
    RunProgramWith(r);
    ASSERT_TRUE(r.Ended);
    EXPECT_EQ(r.ExitCode, 0);
    ASSERT_EQ(r.Screens.size(), 7u);
    EXPECT_TRUE(Asks(r.Screens[1], exitQuestion)) << RowText(r.Screens[1], 17);
    // Back at the menu after N: the bar on Files, no window left.
    EXPECT_EQ(RowText(r.Screens[2], 6).rfind("Read the configuration", 0), 0u);
    EXPECT_EQ(RowText(r.Screens[2], 15), Padded(""));
    EXPECT_TRUE(Asks(r.Screens[3], getQuestion)) << RowText(r.Screens[3], 17);
    EXPECT_TRUE(Asks(r.Screens[5], getQuestion));
    EXPECT_FALSE(Asks(r.Screens[6], exitQuestion));
    EXPECT_EQ(ReadBytes("ZOL.EXE"), Original) << "no Save, no change";
    // Get ran twice: at start and after the yes.
    int reads = 0;
    for (const std::string& line : CommandStory())
        if (line == "1000 Reading the ZOL.EXE defaults") ++reads;
    EXPECT_EQ(reads, 2);
}

TEST_F(UnsavedChanges, AChangeUndoneByHandIsNoChange) {
    // Sound chosen, then window again: the block is the file's once more.
    Scripted r{{{Letter('s'), Letter('n'), Letter('s'), Letter('y'), Letter('f'), Letter('e')}}};
    RunProgramWith(r);
    ASSERT_TRUE(r.Ended) << RowText(17);
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Screens.size(), 1u) << "asked although nothing changed";
}
