#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "dialogs/KeyNames.h"
#include "kit/Input.h"
#include "kit/Keyboard.h"
#include "kit/Keys.h"
#include "tests/support/FakeHost.h"

namespace {

std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

struct NameCase {
    std::uint8_t Shift;
    std::uint8_t Scan;
    std::string_view Name;
};

// clang-format off
constexpr NameCase NameCases[] = {
    // shift scan  name
    // The factory key, without shift, and with the upper (lock) bits ignored.
    {  8,    44,   "<Alt>Z" },
    {  0,    44,   "Z" },
    {  248,  44,   "<Alt>Z" },
    {  0xF0, 59,   "<F1>" },
    // Prefix order is Ctrl, Alt, LShift, RShift whatever the bit values.
    {  12,   59,   "<Ctrl><Alt><F1>" },
    {  3,    30,   "<LShift><RShift>A" },
    {  6,    30,   "<Ctrl><LShift>A" },
    {  9,    30,   "<Alt><RShift>A" },
    {  15,   57,   "<Ctrl><Alt><LShift><RShift><Space>" },
    {  15,   156,  "<Ctrl><Alt><LShift><RShift><AltCenter>" },
    // The four keys named although the character table holds their characters.
    {  4,    1,    "<Ctrl><Esc>" },
    {  4,    28,   "<Ctrl><Enter>" },
    {  8,    14,   "<Alt><BkSp>" },
    {  1,    15,   "<RShift><Tab>" },
    // Characters of the main block, at the ends of each run.
    {  8,    2,    "<Alt>1" },
    {  8,    4,    "<Alt>3" },
    {  8,    13,   "<Alt>=" },
    {  8,    16,   "<Alt>Q" },
    {  8,    26,   "<Alt>[" },
    {  8,    27,   "<Alt>]" },
    {  8,    30,   "<Alt>A" },
    {  8,    40,   "<Alt>'" },
    {  8,    41,   "<Alt>`" },
    {  2,    43,   "<LShift>\\" },
    {  8,    53,   "<Alt>/" },
    // Everything else from the name table, modifier keys included.
    {  8,    0,    "<Alt><^Break>" },
    {  8,    29,   "<Alt><Ctrl>" },
    {  4,    42,   "<Ctrl><LShift>" },
    {  4,    54,   "<Ctrl><RShift>" },
    {  4,    56,   "<Ctrl><Alt>" },
    {  8,    59,   "<Alt><F1>" },
    {  8,    68,   "<Alt><F10>" },
    {  8,    70,   "<Alt><ScrLock>" },
    {  4,    73,   "<Ctrl><PgUp>" },
    {  8,    83,   "<Alt><Del>" },
    {  8,    84,   "<Alt><ShF1>" },
    {  8,    113,  "<Alt><AltF10>" },
    {  8,    132,  "<Alt><^PgUp>" },
    {  8,    148,  "<Alt><^Tab>" },
    {  8,    165,  "<Alt><AltTab>" },
    // The "?" entries and everything from 166 on.
    {  8,    149,  "<Alt><?>" },
    {  8,    150,  "<Alt><?>" },
    {  8,    154,  "<Alt><?>" },
    {  8,    158,  "<Alt><?>" },
    {  8,    164,  "<Alt><?>" },
    {  8,    166,  "<Alt><?>" },
    {  8,    200,  "<Alt><?>" },
    {  8,    255,  "<Alt><?>" },
};
// clang-format on

}  // namespace

TEST(KeyNames, MakeHotKeyNameTable) {
    for (const NameCase& c : NameCases) {
        const auto code = static_cast<unsigned>(c.Shift << 8 | c.Scan);
        EXPECT_EQ(MakeHotKeyName(static_cast<std::uint16_t>(code)), c.Name) << Hex(code);
    }
}

TEST(KeyNames, EveryNameFitsTheFieldAndTheLongestIs38) {
    std::size_t longest = 0;
    for (unsigned code = 0; code <= 0xFFFF; ++code) {
        const std::string name = MakeHotKeyName(static_cast<std::uint16_t>(code));
        ASSERT_FALSE(name.empty()) << Hex(code);
        ASSERT_LE(name.size(), 38u) << Hex(code);
        longest = std::max(longest, name.size());
    }
    EXPECT_EQ(longest, 38u);
    EXPECT_EQ(MakeHotKeyName(0x0F9C).size(), 38u);
}

TEST(KeyNames, ScanCodeOfCharTable) {
    struct Case {
        int Ch;
        int Scan;
    };
    // clang-format off
    constexpr Case cases[] = {
        // ch   scan
        // Enter and Esc before the table (which would say Ctrl+M and Ctrl+[).
        {  13,  28 }, {  27,  1 },
        // Control characters are Ctrl with a key: 8 is the H key, not Backspace.
        {  0,   3 },  {  8,   35 }, {  9,   23 }, {  10,  36 }, {  26,  44 },
        {  28,  43 }, {  29,  27 }, {  30,  7 },  {  31,  12 },
        {  32,  57 }, {  33,  2 },  {  63,  53 },
        // 64-95 share their keys with 0-31.
        {  64,  3 },  {  77,  50 }, {  90,  44 }, {  91,  26 }, {  95,  12 },
        // Grave and tilde, then the small letters and the symbols after them.
        {  96,  41 }, {  126, 41 },
        {  97,  30 }, {  109, 50 }, {  122, 44 }, {  123, 26 }, {  125, 27 },
        {  127, 14 },
        {  128, 0 },  {  200, 0 },  {  255, 0 },
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(ScanCodeOfChar(static_cast<std::uint8_t>(c.Ch)), c.Scan) << "character " << c.Ch;
}

// Every printable character maps to the key the fake keyboard types it with, and each
// Ctrl+letter control character (but Ctrl+M, which is Enter) to its letter's key.
TEST(KeyNames, ScanCodeOfCharAgreesWithAUsKeyboard) {
    ResetFakeHost();
    std::string printable;
    for (char c = ' '; c <= '~'; ++c) printable += c;
    TypeText(printable);
    while (KeyReady()) {
        const KeyWord key = WaitKey().Key;
        EXPECT_EQ(ScanCodeOfChar(CharOf(key)), ScanOf(key))
            << "character '" << char(CharOf(key)) << "'";
    }
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        if (letter == 'm') continue;
        const KeyWord key = CtrlKey(letter);
        EXPECT_EQ(ScanCodeOfChar(CharOf(key)), ScanOf(key)) << "Ctrl+" << letter;
    }
}

// The names and scan codes are made from the keyboard layout; these are the fixed
// tables they must give, entry by entry: the character naming each key of the main
// block (letters as capitals; 0 where a key is named otherwise) and the scan code of
// the key typing each character 0..63 (0-31 as Ctrl with a key), which 64-95 and
// 97-125 share.
// clang-format off
constexpr std::uint8_t ScanCharTable[54] = {
    /*  0 */ 0,   27,
    /*  2 */ '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=',
    /* 14 */ 8,   9,
    /* 16 */ 'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '[', ']',
    /* 28 */ 13,  0,
    /* 30 */ 'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', ';', '\'', '`',
    /* 42 */ 0,
    /* 43 */ '\\', 'Z', 'X', 'C', 'V', 'B', 'N', 'M', ',', '.', '/',
};
constexpr std::uint8_t CharScanTable[64] = {
    /*  0 */  3, 30, 48, 46, 32, 18, 33, 34,
    /*  8 */ 35, 23, 36, 37, 38, 50, 49, 24,
    /* 16 */ 25, 16, 19, 31, 20, 22, 47, 17,
    /* 24 */ 45, 21, 44, 26, 43, 27,  7, 12,
    /* 32 */ 57,  2, 40,  4,  5,  6,  8, 40,
    /* 40 */ 10, 11,  9, 13, 51, 12, 52, 53,
    /* 48 */ 11,  2,  3,  4,  5,  6,  7,  8,
    /* 56 */  9, 10, 39, 39, 51, 13, 52, 53,
};
// clang-format on

TEST(KeyNames, TheLayoutGivesTheFixedTablesEntryByEntry) {
    for (int scan = 0; scan < 54; ++scan) {
        const std::string name = MakeHotKeyName(static_cast<std::uint16_t>(scan));
        const bool special = scan == 1 || scan == 14 || scan == 15 || scan == 28;
        if (ScanCharTable[scan] == 0 || special)
            EXPECT_NE(name.size(), 1u) << "scan " << scan << ": " << name;
        else
            EXPECT_EQ(name, std::string(1, static_cast<char>(ScanCharTable[scan])))
                << "scan " << scan;
    }
    for (int ch = 0; ch < 256; ++ch) {
        const int want = ch == 13                ? 28
                         : ch == 27              ? 1
                         : ch < 64               ? CharScanTable[ch]
                         : ch < 96               ? CharScanTable[ch - 64]
                         : ch == 96 || ch == 126 ? 41
                         : ch < 126              ? CharScanTable[ch - 96]
                         : ch == 127             ? 14
                                                 : 0;
        EXPECT_EQ(ScanCodeOfChar(static_cast<std::uint8_t>(ch)), want) << "character " << ch;
    }
}

// The key named by a character is the key that types that character.
TEST(KeyNames, CharacterNamesLeadBackToTheirKeys) {
    int named = 0;
    for (int scan = 0; scan < 256; ++scan) {
        const std::string name = MakeHotKeyName(static_cast<std::uint16_t>(scan));
        if (name.size() != 1) continue;
        ++named;
        EXPECT_EQ(ScanCodeOfChar(static_cast<std::uint8_t>(name[0])), scan) << "scan " << scan;
    }
    EXPECT_EQ(named, 47);  // 2-13, 16-27, 30-41, 43-53
}
