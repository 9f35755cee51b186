// What a user does, end to end: the real zolcfg in a pseudo-terminal, keys as an
// xterm sends them, the screen read back through a terminal emulator, and the bytes
// that Save leaves in ZOL.EXE.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/ByteOrder.h"
#include "config/ConfigBlock.h"
#include "tests/e2e/ProgramFacts.h"
#include "tests/e2e/PtyScreen.h"
#include "tests/e2e/TargetFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Fixture : TargetFixture {
    Fixture() : TargetFixture(12000, 5000, 99991) {}
    // The block now in the file; the test fails if anything outside it changed.
    Bytes SavedBlock() const {
        const Bytes now = File();
        EXPECT_EQ(now.size(), Original.size());
        if (now.size() != Original.size()) return {};
        EXPECT_EQ(std::memcmp(now.data(), Original.data(), BlockAt), 0);
        const std::size_t end = BlockAt + ConfigBlockSize;
        EXPECT_EQ(std::memcmp(now.data() + end, Original.data() + end, now.size() - end), 0);
        return Bytes(now.data() + BlockAt, now.data() + end);
    }
};

bool Start(PtySession& s, const Fixture& f, std::vector<std::string> args = {}) {
    PtyOptions options;
    options.WorkDir = f.Dir;
    options.Args = std::move(args);
    options.Env = {"COLORTERM=truecolor"};
    return StartAtTheMenu(s, options);
}

void Save(PtySession& s) { SaveFromTheMenu(s); }

void Leave(PtySession& s) {
    SendBytes(s, "fe");
    ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
    EXPECT_EQ(ExitCode(s), 0);
    ExpectTerminalGivenBack(s);
}

std::uint16_t Word(const Bytes& block, std::size_t offset) { return Le16(block.data() + offset); }

}  // namespace

TEST(UserFlows, TheMenuAppearsInColourAndMonochromeAndLeavingTouchesNothing) {
    struct Case {
        std::vector<std::string> Args;
        std::uint32_t HighlightFore, HighlightBack;
    };
    const Case cases[] = {
        {{}, 0xFFFF55, 0x0000AA},      // yellow on blue
        {{"/M"}, 0x000000, 0xAAAAAA},  // black on light grey
    };
    for (const Case& c : cases) {
        Fixture f;
        PtySession s;
        ASSERT_TRUE(Start(s, f, c.Args)) << ScreenDump(s);
        EXPECT_EQ(ScreenText(s, 6, 1, 44), "Define your special Hot Key that pops up ZOL");
        EXPECT_EQ(ScreenText(s, 7, 4, 2), "╔═");
        const ScreenCell hot = CellOf(s, 8, 6);
        EXPECT_EQ(hot.Fore.Rgb, c.HighlightFore);
        EXPECT_EQ(hot.Back.Rgb, c.HighlightBack);
        SendBytes(s, "\x1b[C");  // Right
        EXPECT_TRUE(WaitForText(s, 6, 1, "Change the colors of the help window and marking block"))
            << ScreenDump(s);
        SendBytes(s, "\x1b[D");  // Left
        EXPECT_TRUE(WaitForText(s, 6, 1, "Define your special"));
        Leave(s);
        EXPECT_EQ(f.File(), f.Original) << "leaving without Save changed the file";
    }
}

TEST(UserFlows, YesNoSettingsReachTheFileOnSave) {
    Fixture f;
    PtySession s;
    ASSERT_TRUE(Start(s, f)) << ScreenDump(s);
    SendBytes(s, "s");  // Sound or windows
    ASSERT_TRUE(WaitForText(s, 17, 23, "Want to display results on screen? [Y]")) << ScreenDump(s);
    SendBytes(s, "n");
    ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);
    SendBytes(s, "tf");  // Tsr handling, Force to disk swap?
    ASSERT_TRUE(WaitForText(s, 17, 23, "Use Disk Swapping Only Mode? [N]")) << ScreenDump(s);
    SendBytes(s, "Y");
    ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);
    Save(s);
    const Bytes block = f.SavedBlock();
    ASSERT_EQ(block.size(), ConfigBlockSize);
    EXPECT_EQ(block[117], 1);  // SoundNotify: sound
    EXPECT_EQ(block[108], 0);  // AllowEms: disk only
    EXPECT_EQ(block[107], 1);  // SwapMode untouched
    Leave(s);
}

TEST(UserFlows, MarkerAndColourSettingsReachTheFileOnSave) {
    Fixture f;
    PtySession s;
    ASSERT_TRUE(Start(s, f)) << ScreenDump(s);
    SendBytes(s, "m");
    ASSERT_TRUE(WaitForText(s, 12, 21, "Column: 5   Row: 15")) << ScreenDump(s);
    SendBytes(s, "12\r7\r40");
    ASSERT_TRUE(WaitForText(s, 12, 49, "40")) << ScreenDump(s);
    SendBytes(s, "\x1b");  // Esc keeps the values and leaves
    ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);

    SendBytes(s, "c");
    ASSERT_TRUE(WaitForText(s, 12, 56, "Marking Block")) << ScreenDump(s);
    SendBytes(s, "\x1b[A\x1b[A\x1b[C");  // Up twice: MarkFore; Right: HelpBack
    ASSERT_TRUE(WaitUntil(s, [](const PtySession& p) {
        return CellOf(p, 9, 8).Fore.Rgb == 0x00AA00 && CellOf(p, 5, 12).Back.Rgb == 0x00AA00;
    })) << "the samples did not follow the keys";
    SendBytes(s, "\x1b");
    ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);

    Save(s);
    const Bytes block = f.SavedBlock();
    ASSERT_EQ(block.size(), ConfigBlockSize);
    EXPECT_EQ(Word(block, 109), 12);  // MarkCol
    EXPECT_EQ(Word(block, 111), 7);   // MarkRow
    EXPECT_EQ(Word(block, 115), 40);  // MarkWidth
    EXPECT_EQ(Word(block, 99), 2);    // MarkFore
    EXPECT_EQ(Word(block, 105), 2);   // HelpBack
    EXPECT_EQ(Word(block, 101), 7);   // MarkBack untouched
    Leave(s);
}

TEST(UserFlows, HotKeysTypedAtAnXtermAreNamedAndSaved) {
    struct Case {
        const char* Keys;  // what xterm sends
        const char* Name;
        std::uint8_t Scan, Shift;
    };
    // clang-format off
    const Case cases[] = {
        {"\x1bz", "<Alt>Z", 44, 8},
        {"\x1a", "<Ctrl>Z", 44, 4},
        {"\x1b[1;2P", "<LShift><F1>", 59, 2},
        {"\x1b[5;5~", "<Ctrl><PgUp>", 73, 4},
        {"\x1b[21;3~", "<Alt><F10>", 68, 8},
        {"\x1b=", "<Alt>=", 13, 8},
    };
    // clang-format on
    Fixture f;
    PtySession s;
    ASSERT_TRUE(Start(s, f)) << ScreenDump(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SendBytes(s, "h");
        ASSERT_TRUE(WaitForText(s, 17, 36, "Enter your new Hot Key...")) << ScreenDump(s);
        SendBytes(s, c.Keys);
        const std::string choice = std::string("Your choice is ") + c.Name;
        ASSERT_TRUE(WaitForText(s, 19, 26, choice)) << ScreenDump(s);
        SendBytes(s, "y");
        ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);
        Save(s);
        const Bytes block = f.SavedBlock();
        ASSERT_EQ(block.size(), ConfigBlockSize);
        EXPECT_EQ(block[56], std::strlen(c.Name));
        EXPECT_EQ(std::string(block.begin() + 57, block.begin() + 57 + block[56]), c.Name);
        EXPECT_EQ(block[97], c.Scan);
        EXPECT_EQ(block[98], c.Shift);
    }
    Leave(s);
}

TEST(UserFlows, HotKeysTypedAtMacOsTerminalsAreTheKeysPressed) {
    // Their documented sequences in their default settings, told apart by TERM_PROGRAM
    // (both set TERM=xterm-256color).
    struct Case {
        const char* Program;
        const char* Keys;
        const char* Name;
    };
    // clang-format off
    const Case cases[] = {
        {"TERM_PROGRAM=Apple_Terminal", "\x1b[25~", "<LShift><F5>"},
        {"TERM_PROGRAM=Apple_Terminal", "\x1b[32~", "<LShift><F10>"},
        {"TERM_PROGRAM=Apple_Terminal", "\x1b[5D", "<Ctrl><Left>"},
        {"TERM_PROGRAM=iTerm.app", "\x1b[1;9P", "<Alt><F1>"},
        {"TERM_PROGRAM=iTerm.app", "\x1b\x1b[21~", "<Alt><F10>"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Program) + " " + c.Name);
        Fixture f;
        PtySession s;
        PtyOptions options;
        options.WorkDir = f.Dir;
        options.Env = {c.Program};
        ASSERT_TRUE(StartAtTheMenu(s, options)) << ScreenDump(s);
        SendBytes(s, "h");
        ASSERT_TRUE(WaitForText(s, 17, 36, "Enter your new Hot Key...")) << ScreenDump(s);
        SendBytes(s, c.Keys);
        ASSERT_TRUE(WaitForText(s, 19, 26, std::string("Your choice is ") + c.Name))
            << ScreenDump(s);
        SendBytes(s, "y");
        ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);
        SendBytes(s, ExitDroppingChanges);
        ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
        EXPECT_EQ(ExitCode(s), 0);
    }
}

// The way a new user starts: in the directory of a ZOL.EXE set up long ago. One
// change saved leaves every other setting of the file as it was; leaving with a
// change not saved asks first, and N stays.
TEST(UserFlows, InTheDirectoryOfACustomisedZolExeOneChangeSavedKeepsTheRest) {
    Fixture f;
    const std::size_t at = f.BlockAt;
    for (const auto& [offset, value] : {std::pair<std::size_t, std::uint8_t>{97, 59},  // F1 ...
                                        {98, 4},                                       // with Ctrl
                                        {99, 14},
                                        {105, 4},
                                        {107, 0},
                                        {109, 40},
                                        {115, 12}})
        f.Original[at + offset] = value;
    const char name[] = "<Ctrl><F1>";
    f.Original[at + 56] = static_cast<std::uint8_t>(std::strlen(name));
    std::memcpy(f.Original.data() + at + 57, name, std::strlen(name));
    std::ofstream(f.Dir + "/ZOL.EXE", std::ios::binary)
        .write(reinterpret_cast<const char*>(f.Original.data()),
               static_cast<std::streamsize>(f.Original.size()));

    PtySession s;
    ASSERT_TRUE(Start(s, f)) << ScreenDump(s);
    SendBytes(s, "s");  // the file says window: Y proposed
    ASSERT_TRUE(WaitForText(s, 17, 23, "Want to display results on screen? [Y]")) << ScreenDump(s);
    SendBytes(s, "n");
    ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);
    SendBytes(s, "fe");
    ASSERT_TRUE(WaitForText(s, 17, 23, "Exit to DOS without saving? [N]")) << ScreenDump(s);
    EXPECT_EQ(ScreenText(s, 15, 29, 21), "[ Changes not saved ]");
    SendBytes(s, "\r");  // N: back to the menu, the change kept
    ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);
    Save(s);
    Bytes expected(f.Original.begin() + static_cast<std::ptrdiff_t>(at),
                   f.Original.begin() + static_cast<std::ptrdiff_t>(at + ConfigBlockSize));
    expected[117] = 1;
    EXPECT_EQ(f.SavedBlock(), expected);
    Leave(s);  // saved: nothing asked
}

// A hot key name stored in the file is DOS data: the dialog shows its bytes as the
// DOS screen does, as code page 437 glyphs, and none of them reaches the terminal as
// the byte it is (no title set, no screen cleared).
TEST(UserFlows, AStoredHotKeyNameShowsAsItsDosGlyphs) {
    Fixture f;
    const std::string name = "\x1b]0;x\x07\x1b[2J\x0e\x9b";
    f.Original[f.BlockAt + 56] = static_cast<std::uint8_t>(name.size());
    std::memcpy(f.Original.data() + f.BlockAt + 57, name.data(), name.size());
    std::ofstream(f.Dir + "/ZOL.EXE", std::ios::binary)
        .write(reinterpret_cast<const char*>(f.Original.data()),
               static_cast<std::streamsize>(f.Original.size()));
    PtySession s;
    ASSERT_TRUE(Start(s, f)) << ScreenDump(s);
    SendBytes(s, "h");
    EXPECT_TRUE(WaitUntil(s, [](const PtySession& p) {
        return ScreenText(p, 16, 26, 36) == "Your present Hot Key is ←]0;x•←[2J♫¢";
    })) << ScreenDump(s);
    EXPECT_EQ(s.Output.find("\x1b]0;x"), std::string::npos) << "the name reached the terminal";
    EXPECT_EQ(s.Output.find("\x07"), std::string::npos) << "the name rang the bell";
    SendBytes(s, "\x1bz");
    ASSERT_TRUE(WaitForText(s, 19, 26, "Your choice is <Alt>Z")) << ScreenDump(s);
    SendBytes(s, "yfey");  // and leave without saving
    ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
    EXPECT_EQ(f.File(), f.Original);
}
