/*
 * Checks the 118-byte configuration block: its factory contents and layout, words read and written
 * inside it, its name field, the readings of its switches, and the table of settings that
 * describes it. The tests work on the one global ConfigBlock, seen both through its fields and as
 * raw bytes through BlockBytes(), so that a field at a wrong offset shows. That state outlives a
 * test, so a test calls ResetConfigBlock before it relies on the block's contents.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"

namespace {

// The factory block written out field by field, independently of the program's table.
std::vector<std::uint8_t> ExpectedFactoryBytes() {
    // Both strings are stored as a length byte and then the characters, with no terminator. The
    // signature takes offsets 0 to 55 (1 + 55 bytes), so the name field starts at 56.
    std::vector<std::uint8_t> b;
    const std::string signature = "ZOL The Memory Resident Vornalquisterbeamix Version 1.0";
    b.push_back(55);
    b.insert(b.end(), signature.begin(), signature.end());
    const std::string name = "<Alt>Z";
    b.push_back(6);
    b.insert(b.end(), name.begin(), name.end());
    // The name field holds 40 characters whatever the name's length: 6 used and 34 zeros here. The
    // byte behind it is therefore at 56 + 1 + 40 = 97, the offset of HotKeyScan in the tests
    // below.
    b.insert(b.end(), 34, 0);
    // clang-format off
    const std::uint8_t rest[] = {
        44, 8,   // HotKeyScan, HotKeyShift
        0, 0,    // MarkFore
        7, 0,    // MarkBack
        15, 0,   // HelpFore
        1, 0,    // HelpBack
        1,       // SwapMode
        1,       // AllowEms
        5, 0,    // MarkCol
        15, 0,   // MarkRow
        0, 0,    // MarkReserved
        26, 0,   // MarkWidth
        0,       // SoundNotify
    };
    // clang-format on
    b.insert(b.end(), std::begin(rest), std::end(rest));
    return b;
}

std::vector<std::uint8_t> CurrentBytes() {
    return std::vector<std::uint8_t>(BlockBytes(), BlockBytes() + ConfigBlockSize);
}

}  // namespace

TEST(ConfigBlock, FactoryBlockByteForByte) {
    const std::vector<std::uint8_t> expected = ExpectedFactoryBytes();
    // Must stop the test on a mismatch, as the loop below indexes expected up to ConfigBlockSize.
    ASSERT_EQ(expected.size(), ConfigBlockSize);
    for (std::size_t i = 0; i < ConfigBlockSize; ++i)
        EXPECT_EQ(FactoryBlock[i], expected[i]) << "offset " << i;

    // 0xAA occurs nowhere in the factory block, so a byte that the reset left out would show, even
    // one whose factory value is 0.
    std::memset(BlockBytes(), 0xAA, ConfigBlockSize);
    ResetConfigBlock();
    EXPECT_EQ(CurrentBytes(), expected);
    // The byte view must be the block itself and not a copy; the tests below write through one and
    // read through the other.
    EXPECT_EQ(BlockBytes(), reinterpret_cast<std::uint8_t*>(&ConfigBlock));
}

TEST(ConfigBlock, WordsAreLittleEndianInPlace) {
    ResetConfigBlock();
    EXPECT_EQ(ReadWord(ConfigBlock.MarkRow), 15);
    // MarkWidth lies at offsets 115 and 116, with SoundNotify right behind it at 117, so a write
    // wider than two bytes would be caught there.
    WriteWord(ConfigBlock.MarkWidth, 0x1234);
    EXPECT_EQ(BlockBytes()[115], 0x34);
    EXPECT_EQ(BlockBytes()[116], 0x12);
    EXPECT_EQ(BlockBytes()[117], 0) << "the neighbour stays";
    EXPECT_EQ(ReadWord(ConfigBlock.MarkWidth), 0x1234);

    // The hot key code: HotKeyScan low, HotKeyShift high, read and written in place.
    EXPECT_EQ(HotKeyCode().Get(), 0x082C);
    // The reference is taken once and used again after HotKeyScan is changed directly: Get must
    // then give 0x0C10, which shows that it reads the block each time and keeps no value of its
    // own.
    const WordRef code = HotKeyCode();
    code.Set(0x0C3B);  // Ctrl+Alt with scan code 59
    EXPECT_EQ(ConfigBlock.HotKeyScan, 0x3B);
    EXPECT_EQ(ConfigBlock.HotKeyShift, 0x0C);
    EXPECT_EQ(BlockBytes()[97], 0x3B);
    EXPECT_EQ(BlockBytes()[98], 0x0C);
    EXPECT_EQ(BlockBytes()[96], 0) << "the name's last byte stays";
    EXPECT_EQ(BlockBytes()[99], 0) << "MarkFore stays";
    ConfigBlock.HotKeyScan = 0x10;
    EXPECT_EQ(code.Get(), 0x0C10);
}

TEST(ConfigBlock, StoreNameKeepsTheTail) {
    ResetConfigBlock();
    const std::string longName = "<Ctrl><Alt>Delete";
    StoreName(ConfigBlock.HotKeyName, longName);
    EXPECT_EQ(NameText(ConfigBlock.HotKeyName), longName);
    EXPECT_EQ(BlockBytes()[56], longName.size());

    // Only the length and 6 characters are rewritten. Of the 17 characters stored before, the last
    // 11, "<Alt>Delete", stay in the field though they are no longer part of the name.
    StoreName(ConfigBlock.HotKeyName, "<Alt>Q");
    EXPECT_EQ(NameText(ConfigBlock.HotKeyName), "<Alt>Q");
    const std::uint8_t* name = BlockBytes() + 56;
    EXPECT_EQ(name[0], 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 1), longName.size()),
              "<Alt>Q" + longName.substr(6))
        << "the bytes behind the new name keep the old one's tail";
    // Offset 18 of the field lies behind both names, so it still has its factory zero.
    EXPECT_EQ(name[1 + longName.size()], 0);

    // At most 40 characters, and never into the hot key bytes behind the field.
    StoreName(ConfigBlock.HotKeyName, std::string(45, 'x'));
    EXPECT_EQ(name[0], 40);
    EXPECT_EQ(NameText(ConfigBlock.HotKeyName), std::string(40, 'x'));
    EXPECT_EQ(ConfigBlock.HotKeyScan, 44);
    EXPECT_EQ(ConfigBlock.HotKeyShift, 8);

    // A length byte above 40 (from a file) reads as 40 characters.
    ConfigBlock.HotKeyName[0] = 200;
    EXPECT_EQ(NameText(ConfigBlock.HotKeyName).size(), 40u);
}

TEST(ConfigBlock, SwitchReadings) {
    struct SwitchCase {
        std::uint8_t Value;
        bool SwapMode, AllowEms, Sound;
    };
    // Values other than 0 and 1 can stand in a file. SwapMode and AllowEms take any of the nonzero
    // values tried as on, while SoundNotify is on for 1 alone.
    const SwitchCase cases[] = {
        {0, false, false, false},
        {1, true, true, true},
        {2, true, true, false},
        {255, true, true, false},
    };
    for (const SwitchCase& c : cases) {
        ResetConfigBlock();
        ConfigBlock.SwapMode = c.Value;
        ConfigBlock.AllowEms = c.Value;
        ConfigBlock.SoundNotify = c.Value;
        // SwitchOn needs the row as well as the value, since the same byte, 2 for instance, reads
        // differently from one switch to another.
        const auto on = [](const char* name) {
            const Setting& s = *FindSetting(name);
            return SwitchOn(s, SettingValue(s, ConfigBlock));
        };
        EXPECT_EQ(on("SwapMode"), c.SwapMode) << int(c.Value);
        EXPECT_EQ(on("AllowEms"), c.AllowEms) << int(c.Value);
        EXPECT_EQ(on("SoundNotify"), c.Sound) << int(c.Value);
        EXPECT_EQ(ConfigBlock.SwapMode, c.Value) << "reading does not change the byte";
    }
}

// Each row says all its kind needs: the commands, the dialogs and --describe take it
// from there.
TEST(ConfigBlock, EveryRowIsComplete) {
    for (const Setting& s : SettingTable) {
        SCOPED_TRACE(std::string(s.Name));
        const std::string name(s.Name);
        // Compares addresses: a lookup by name must lead back to this very row, which fails for
        // the second of two rows that share a name.
        EXPECT_EQ(FindSetting(name), &s) << name << ": another row has this name";
        EXPECT_FALSE(s.Meaning.empty()) << name << ": no meaning for --help and --describe";
        EXPECT_FALSE(s.Dialog.empty()) << name << ": nothing says what sets it in its dialog";
        EXPECT_NE(s.Item, 0) << name << ": no menu item";
        if (s.Kind != SettingKind::HotKeyName) {
            EXPECT_LE(s.Low, s.Factory) << name;
            EXPECT_LE(s.Factory, s.High) << name << ": the factory value is out of its range";
        }
        // A switch is compared with its own value and so passes with whichever form it has; the
        // other kinds have just one form each.
        const JsonValue json = s.Kind == SettingKind::HotKeyName ? JsonValue::Text
                               : s.Kind == SettingKind::Switch   ? s.Json
                                                                 : JsonValue::Number;
        EXPECT_EQ(s.Json, json) << name << ": a JSON value its kind does not have";
        if (s.Kind != SettingKind::Switch) continue;
        EXPECT_EQ(s.High, 1) << name;
        EXPECT_FALSE(s.On.empty() || s.Off.empty() || s.On == s.Off)
            << name << ": a switch needs two words";
        EXPECT_TRUE(s.YesStores == 0 || s.YesStores == 1) << name;
        EXPECT_EQ(s.Field.Size, 1u) << name << ": a switch is one byte";
        // The window is 5 rows from row 15, column 20; the question at column 23 with
        // " [Y] " behind it, and the header, stay inside its frame.
        EXPECT_FALSE(s.Header.empty()) << name << ": no header for its dialog";
        EXPECT_LE(static_cast<int>(s.Header.size()), s.Width - 2) << name;
        // A question of 20 characters ends, with its 5 characters of " [Y] ", at column 47. The
        // frame's right side must then be at column 48 or beyond, so the width must be at least
        // 29: 23 + 20 + 5 <= 20 + 29 - 1.
        EXPECT_LE(23 + static_cast<int>(s.Dialog.size()) + 5, 20 + s.Width - 1)
            << name << ": the question does not fit its window";
        EXPECT_LE(20 + s.Width - 1, 80) << name;
    }
}
