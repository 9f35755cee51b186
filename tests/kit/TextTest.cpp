#include <gtest/gtest.h>

#include <string>

#include "base/Text.h"
#include "tests/support/TempDir.h"

// Outside text: what a terminal would take as a control, or cannot read, never goes
// out as it is; everything else does, so names stay readable.
TEST(Text, OutsideTextReachesATerminalWithoutControls) {
    struct Case {
        const char* What;
        std::string In;
        std::string Utf8Locale;   // TerminalText in a UTF-8 locale
        std::string OtherLocale;  // and in any other
        std::string Screen;       // ScreenText, code page 437 bytes
    };
    // clang-format off
    const Case cases[] = {
        {"plain", "dos/ZOL.EXE", "dos/ZOL.EXE", "dos/ZOL.EXE", "dos/ZOL.EXE"},
        {"C0 and DEL", "a\x1b[2J\nb\x7f", "a\\x1B[2J\\x0Ab\\x7F", "a\\x1B[2J\\x0Ab\\x7F",
         "a\\x1B[2J\\x0Ab\\x7F"},
        {"raw CSI", "x\x9b" "2Jy", "x\\x9B2Jy", "x\\x9B2Jy", "x\\x9B2Jy"},
        {"raw OSC to ST", "dir\x9d" "0;PWNED\x9c", "dir\\x9D0;PWNED\\x9C", "dir\\x9D0;PWNED\\x9C",
         "dir\\x9D0;PWNED\\x9C"},
        {"CSI in UTF-8", "x\xc2\x9b" "2Jy", "x\\xC2\\x9B2Jy", "x\\xC2\\x9B2Jy", "x\\xC2\\x9B2Jy"},
        {"a letter in UTF-8", "K\xc3\xbc" "che", "K\xc3\xbc" "che", "K\\xC3\\xBCche",
         "K\x81" "che"},
        {"a letter code page 437 lacks", "\xe2\x82\xac", "\xe2\x82\xac", "\\xE2\\x82\\xAC",
         "\\xE2\\x82\\xAC"},
        {"a continuation byte in the C1 range", "\xc3\x84", "\xc3\x84", "\\xC3\\x84", "\x8e"},
        {"not UTF-8", "caf\xe9", "caf\\xE9", "caf\\xE9", "caf\\xE9"},
        {"overlong", "\xc0\xaf", "\\xC0\\xAF", "\\xC0\\xAF", "\\xC0\\xAF"},
        {"cut short at the end", "a\xe2\x82", "a\\xE2\\x82", "a\\xE2\\x82", "a\\xE2\\x82"},
        {"a backslash stays", "a\\b", "a\\b", "a\\b", "a\\b"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(TerminalText(c.In, true), c.Utf8Locale);
        EXPECT_EQ(TerminalText(c.In, false), c.OtherLocale);
        EXPECT_EQ(ScreenText(c.In), c.Screen);
    }
}

// JSON of outside text: printable ASCII only, so valid whatever the bytes and the
// locale, and read back it is what TerminalText shows in a UTF-8 locale.
TEST(Text, JsonStringsAreAsciiAndEscapeWhatTheTerminalWould) {
    struct Case {
        const char* What;
        std::string In, Json;
    };
    // clang-format off
    const Case cases[] = {
        {"plain", "<Alt>Z", R"("<Alt>Z")"},
        {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
        {"C0, DEL and C1 as TerminalText writes them", "a\x1b\x7f\xc2\x9b", R"("a\\x1B\\x7F\\xC2\\x9B")"},
        {"not UTF-8", "caf\xe9", R"("caf\\xE9")"},
        {"a letter", "K\xc3\xbc" "che", R"("K\u00fcche")"},
        {"past U+FFFF: a surrogate pair", "\xf0\x9f\x98\x80", R"("\ud83d\ude00")"},
        {"a NUL byte", std::string("a\0b", 3), R"("a\\x00b")"},
        {"empty", "", R"("")"},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(JsonString(c.In), c.Json) << c.What;
}

TEST(Text, TheLocaleDecidesAsForTheScreen) {
    const std::string name =
        "K\xc3\xbc"
        "che";
    {
        const EnvSetting all("LC_ALL", "de_DE.UTF-8");
        EXPECT_EQ(TerminalText(name), name);
    }
    {
        const EnvSetting all("LC_ALL", nullptr), type("LC_CTYPE", nullptr), lang("LANG", "C");
        EXPECT_EQ(TerminalText(name), "K\\xC3\\xBCche");
    }
}

TEST(Text, CaseTrimAndCut) {
    EXPECT_TRUE(SameIgnoringCase("zol.Exe", "ZOL.EXE"));
    EXPECT_FALSE(SameIgnoringCase("ZOL.EX", "ZOL.EXE"));
    EXPECT_FALSE(SameIgnoringCase("\xe9", "\xc9")) << "only ASCII letters fold";
    EXPECT_EQ(Trimmed("  a b  "), "a b");
    EXPECT_EQ(Trimmed("   "), "");
    EXPECT_EQ(CutFromLeft("/home/ann/dos/ZOL.EXE", 11), ".../ZOL.EXE");
    EXPECT_EQ(CutFromLeft("ZOL.EXE", 12), "ZOL.EXE");
    EXPECT_EQ(CutFromLeft("abcdef", 2), "ef");
}
