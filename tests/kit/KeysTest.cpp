/*
 * Checks CtrlKey, which turns a letter into the key word of Ctrl with that letter, against words
 * built here from scan codes and alphabet places, and checks that a character other than a letter
 * ends the process.
 */
#include <gtest/gtest.h>

#include <string>

#include "kit/Keys.h"

namespace {

TEST(Keys, CtrlKeyIsTheLettersScanCodeAndControlCharacterInEitherCase) {
    // The letters' scan codes along the rows of a US keyboard.
    constexpr std::string_view rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    constexpr int firstScan[] = {16, 30, 44};
    int letters = 0;
    for (int r = 0; r < 3; ++r) {
        for (std::size_t i = 0; i < rows[r].size(); ++i) {
            const char lower = rows[r][i];
            const char upper = static_cast<char>(lower - 'a' + 'A');
            // For m, the seventh key of the row that starts at 44, the scan code is 44 + 6 = 50
            // (32h) and the character 13 (0Dh), together 320Dh.
            const KeyWord want =
                MakeKeyWord(static_cast<std::uint8_t>(firstScan[r] + static_cast<int>(i)),
                            static_cast<std::uint8_t>(lower - 'a' + 1));
            EXPECT_EQ(CtrlKey(lower), want) << lower;
            EXPECT_EQ(CtrlKey(upper), want) << upper;
            ++letters;
        }
    }
    EXPECT_EQ(letters, 26);
    static_assert(CtrlKey('Q') == 0x1011 && CtrlKey('m') == 0x320D);
}

TEST(KeysDeathTest, CtrlKeyOfANonLetterStopsTheProgram) {
    // The characters next to the letters in ASCII, and beyond it.
    for (const char c : {'@', '[', '`', '{', '1', ' ', '\x01', '\xC1', '\xE1'}) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
        EXPECT_DEATH(static_cast<void>(CtrlKey(c)), "");
    }
}

}  // namespace
