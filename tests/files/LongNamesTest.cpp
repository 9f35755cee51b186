// VFAT long names as mtools writes them, read back entry by entry, and the runs that
// name nothing: out of order, cut short, or whose checksum is another name's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/LongNames.h"
#include "tests/support/ImageTools.h"
#include "tests/support/TempDir.h"

namespace {

// The names of a FAT12 floppy's root directory: the long one where there is one.
std::vector<std::string> RootNames(const Bytes& image) {
    const auto le16 = [&](std::size_t at) {
        return static_cast<std::size_t>(image[at]) | static_cast<std::size_t>(image[at + 1]) << 8;
    };
    const std::size_t sector = le16(11), reserved = le16(14), fats = image[16];
    const std::size_t entries = le16(17), fatSectors = le16(22);
    const std::size_t root = (reserved + fats * fatSectors) * sector;
    LongNameReader reader;
    std::vector<std::string> names;
    for (std::size_t at = root; at < root + entries * 32; at += 32) {
        const std::uint8_t* e = &image[at];
        if (e[0] == 0) break;
        if (TakeLongNameEntry(reader, e)) continue;
        if (e[0] == 0xE5 || (e[11] & 0x08)) {
            ForgetLongName(reader);
            continue;
        }
        const std::string name = LongNameFor(reader, e);
        names.push_back(name.empty() ? std::string(reinterpret_cast<const char*>(e), 11) : name);
    }
    return names;
}

}  // namespace

TEST(LongNames, ReadAsMtoolsWroteThem) {
    REQUIRE_TOOLS("mkfs.fat", "mcopy", "mmd");
    TempDir dir;
    EnvSetting skip{"MTOOLS_SKIP_CHECK", "1"};
    EnvSetting utf8{"LC_ALL", "C.UTF-8"};
    TOOL("mkfs.fat", "-C", "fd.img", "1440");
    WriteBytes("f", Bytes(100, 1));
    const std::vector<std::string> made = {
        "Program Files (DOS)", "zol.exe", "A name of exactly twenty-six",
        "Ünïcode näme.txt",    "x.y.z",   std::string(200, 'n') + ".exe"};
    TOOL("mmd", "-i", "fd.img", "::/" + made[0]);
    for (std::size_t i = 1; i < made.size(); ++i)
        TOOL("mcopy", "-i", "fd.img", "f", "::/" + made[i]);
    TOOL("mcopy", "-i", "fd.img", "f", "::/PLAIN.TXT");
    std::vector<std::string> expected = made;
    expected[1] = "ZOL     EXE";  // lower case only: the 8.3 entry's case bits, no long name
    expected.push_back("PLAIN   TXT");
    EXPECT_EQ(RootNames(ReadBytes("fd.img")), expected);
}

TEST(LongNames, RunsThatDoNotHoldUpNameNothing) {
    // One 8.3 entry "LONGNA~1TXT" and its two long-name entries for "Long name of it.txt".
    std::uint8_t shortEntry[32] = {};
    std::memcpy(shortEntry, "LONGNA~1TXT", 11);
    shortEntry[11] = 0x20;
    const std::u16string text = u"Long name of it.txt";
    const auto part = [&](int number, bool last) {
        std::vector<std::uint8_t> e(32, 0xFF);
        e[0] = static_cast<std::uint8_t>(number | (last ? 0x40 : 0));
        e[11] = 0x0F;
        e[12] = 0;
        e[13] = ShortNameChecksum(shortEntry);
        e[26] = e[27] = 0;
        const int offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (int i = 0; i < 13; ++i) {
            const std::size_t c = static_cast<std::size_t>((number - 1) * 13 + i);
            const char16_t ch = c < text.size() ? text[c] : (c == text.size() ? u'\0' : u'\xFFFF');
            e[static_cast<std::size_t>(offsets[i])] = static_cast<std::uint8_t>(ch & 0xFF);
            e[static_cast<std::size_t>(offsets[i]) + 1] = static_cast<std::uint8_t>(ch >> 8);
        }
        return e;
    };
    const std::vector<std::uint8_t> second = part(2, true), first = part(1, false);
    std::vector<std::uint8_t> wrongSum = first;
    wrongSum[13] ^= 1;
    std::vector<std::uint8_t> notLast = second;
    notLast[0] = 2;
    struct Case {
        const char* What;
        std::vector<std::vector<std::uint8_t>> Run;
        std::string Name;
    };
    const Case cases[] = {
        {"whole", {second, first}, "Long name of it.txt"},
        {"out of order", {first, second}, ""},
        {"cut short", {second}, ""},
        {"a checksum of another name", {second, wrongSum}, ""},
        {"no last mark", {notLast, first}, ""},
        {"a run begun again", {second, second, first}, "Long name of it.txt"},
    };
    for (const Case& c : cases) {
        LongNameReader reader;
        for (const auto& e : c.Run) EXPECT_TRUE(TakeLongNameEntry(reader, e.data())) << c.What;
        EXPECT_FALSE(TakeLongNameEntry(reader, shortEntry));
        EXPECT_EQ(LongNameFor(reader, shortEntry), c.Name) << c.What;
        EXPECT_EQ(LongNameFor(reader, shortEntry), "") << "the run is over after its entry";
    }
}

TEST(LongNames, MatchedAsWindowsMatchesThem) {
    struct Case {
        const char* A;
        const char* B;
        bool Same;
    };
    const Case cases[] = {
        {"Program Files (DOS)", "program files (dos)", true},
        {"Zol utility", "ZOL UTILITY", true},
        {"naïve", "NAÏVE", true},
        {"zol.exe", "zol.exe.", true},
        {"zol.exe", "zol.ex", false},
        {"Zol utility", "Zol  utility", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SameLongName(c.A, c.B), c.Same) << c.A << " / " << c.B;
}
