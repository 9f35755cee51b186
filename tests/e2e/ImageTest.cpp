// ZOL.EXE inside a DOS disk image, end to end: the real zolcfg, from a script and in
// the full screen, on images made by mkfs.fat, sfdisk and mtools; afterwards mtools
// reads the file, cmp -l finds the block's changed bytes alone and fsck.fat finds
// nothing wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "tests/e2e/ProgramFacts.h"
#include "tests/e2e/PtyScreen.h"
#include "tests/support/ImageTools.h"
#include "tests/support/TempDir.h"

namespace {

// The block starts at 9 × 512 + 452, so its first 60 bytes end one cluster and the rest begin the
// next. A transfer therefore has to cross a cluster boundary to be right.
constexpr std::size_t BlockAt = 5060;  // across two of a floppy's 512-byte clusters

// The tests write one result into the image and build the expected file from another, so equal
// calls must give equal bytes.
Bytes Exe() {
    return FillerWith(20000, BlockAt, Bytes(FactoryBlock.begin(), FactoryBlock.end()), 77);
}

using Outcome = ScriptRun;

struct Images : testing::Test {
    // The tools get bare names such as fd.img while zolcfg gets Dir.Path + "/fd.img"; both reach
    // the same file only while this directory is the current one.
    TempDir Dir;
    // mtools otherwise checks the disk geometry in the boot sector and may refuse an image over
    // it.
    EnvSetting SkipCheck{"MTOOLS_SKIP_CHECK", "1"};
};

}  // namespace

TEST_F(Images, ShowAndSetWorkInsideTheImageAndChangeOnlyTheBlock) {
    REQUIRE_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mmd", "cmp");
    // -C creates the image file, and the size counts blocks of 1024 bytes: 1440 of them make a
    // 1.44 MB floppy.
    TOOL("mkfs.fat", "-C", "fd.img", "1440");
    WriteBytes("ZOL.EXE", Exe());
    TOOL("mmd", "-i", "fd.img", "::/ZOL");
    TOOL("mcopy", "-i", "fd.img", "ZOL.EXE", "::/ZOL/ZOL.EXE");
    // The copy is taken after mcopy has put the file in, so a later difference between the two
    // images comes from zolcfg alone.
    TOOL("cp", "fd.img", "before.img");
    const std::string img = Dir.Path + "/fd.img";

    Outcome r = RunScripted({"--show", "--image", img});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out.substr(0, r.Out.find('\n')), "# settings read from " + img + ":/ZOL/ZOL.EXE");
    // The line breaks on both sides make this match a whole line: MarkCol=50 would not pass.
    EXPECT_NE(r.Out.find("\nMarkCol=5\n"), std::string::npos) << r.Out;

    r = RunScripted(
        {"--set", "MarkCol=42", "SoundNotify=sound", "--image", img, "-f", "\\zol\\zol.exe"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    // Both new values differ from the old ones (MarkCol was 5), so each setting accounts for one
    // changed byte.
    Bytes expected = Exe();
    expected[BlockAt + offsetof(ConfigBlockImage, MarkCol)] = 42;
    expected[BlockAt + offsetof(ConfigBlockImage, SoundNotify)] = 1;
    EXPECT_EQ(ReadWithMtools("fd.img", "/ZOL/ZOL.EXE"), expected);
    // This compares the whole images, not just the file: a new time stamp in the directory entry
    // or a moved cluster would add to the two bytes.
    EXPECT_EQ(ChangedBytes("before.img", "fd.img").size(), 2u);
    // -n checks without repairing, so the image stays as zolcfg left it; status 0 means no errors
    // found.
    const ToolResult checked = RunTool({"fsck.fat", "-n", "fd.img"});
    EXPECT_EQ(checked.Status, 0) << checked.Output;

    // Refused: one line, exit 1, the image as it was.
    TOOL("cp", "fd.img", "before.img");
    struct Case {
        std::vector<std::string> Args;
        std::string Err;
    };
    const Case cases[] = {
        {{"--set", "MarkCol=1", "--image", img, "--file", "/NOPE.EXE"},
         "zolcfg: no /NOPE.EXE in " + img + "; it holds ZOL.EXE in /ZOL/ZOL.EXE\n"},
        {{"--set", "MarkCol=1", "--image", img, "--partition", "2"},
         "zolcfg: " + img + " has no partition table; leave out --partition\n"},
        {{"--show", "--image", Dir.Path + "/ZOL.EXE"},
         "zolcfg: " + Dir.Path + "/ZOL.EXE: no FAT volume in it\n"},
    };
    for (const Case& c : cases) {
        r = RunScripted(c.Args);
        EXPECT_EQ(r.Exit, 1) << c.Err;
        EXPECT_EQ(r.Err, c.Err);
        EXPECT_EQ(r.Out, "");
    }
    // One comparison after the loop covers the three refusals together, since none of them may
    // write.
    EXPECT_TRUE(ChangedBytes("before.img", "fd.img").empty());
}

TEST_F(Images, TheFullScreenReadsAtStartAndSavesIntoTheImage) {
    REQUIRE_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mmd", "cmp");
    TOOL("mkfs.fat", "-C", "fd.img", "1440");
    // 33 is not the factory column, so the marker dialog can show it only if the block was read
    // from the image.
    Bytes exe = Exe();
    exe[BlockAt + offsetof(ConfigBlockImage, MarkCol)] = 33;
    WriteBytes("ZOL.EXE", exe);
    TOOL("mmd", "-i", "fd.img", "::/ZOL");
    TOOL("mcopy", "-i", "fd.img", "ZOL.EXE", "::/ZOL/ZOL.EXE");
    TOOL("cp", "fd.img", "before.img");

    PtySession s;
    PtyOptions o;
    o.WorkDir = Dir.Path;
    o.Args = {"--image", "fd.img"};
    o.Env = {"PATH=/usr/bin:/bin"};
    ASSERT_TRUE(StartZolcfg(s, o));
    ASSERT_TRUE(WaitForText(s, 17, 27, "Reading the ZOL.EXE defaults")) << ScreenDump(s);
    // The text is 24 characters long; the blank in the 25th column shows that nothing follows the
    // path.
    EXPECT_EQ(ScreenText(s, 18, 27, 25), "from fd.img:/ZOL/ZOL.EXE ") << ScreenDump(s);
    // The menu's row 8 lies above the status window and can be read while that is still open, so
    // the window's left edge at row 16 must be gone too.
    ASSERT_TRUE(WaitUntil(s, [](const PtySession& p) {
        return ScreenText(p, 8, 6, 7) == "Hot key" && ScreenText(p, 16, 20, 1) != "║";
    })) << ScreenDump(s);
    SendBytes(s, "m");  // the file's column, read at start
    ASSERT_TRUE(WaitForText(s, 12, 21, "Column: 33")) << ScreenDump(s);
    SendBytes(s, "\x1b");
    ASSERT_TRUE(
        WaitUntil(s, [](const PtySession& p) { return ScreenText(p, 12, 21, 7) != "Column:"; }));
    SendBytes(s, "s");
    ASSERT_TRUE(WaitForText(s, 17, 23, "Want to display results on screen? [Y]")) << ScreenDump(s);
    SendBytes(s, "n");
    ASSERT_TRUE(WaitForText(s, 8, 6, "Hot key"));
    SendBytes(s, "fs");
    ASSERT_TRUE(WaitForText(s, 17, 27, "Patching the ZOL.EXE file")) << ScreenDump(s);
    EXPECT_EQ(ScreenText(s, 18, 27, 25), "into fd.img:/ZOL/ZOL.EXE ") << ScreenDump(s);
    ASSERT_TRUE(WaitUntil(s, [](const PtySession& p) {
        return ScreenText(p, 17, 27, 8) != "Patching" && ScreenText(p, 8, 6, 7) == "Hot key";
    })) << ScreenDump(s);
    SendBytes(s, ExitKeys);
    ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
    EXPECT_EQ(ExitCode(s), 0);
    EXPECT_EQ(s.Bells, 0);

    // The 33 stays in the expected bytes: saving must keep the column it read and change only the
    // sound byte.
    exe[BlockAt + offsetof(ConfigBlockImage, SoundNotify)] = 1;
    EXPECT_EQ(ReadWithMtools("fd.img", "/ZOL/ZOL.EXE"), exe);
    EXPECT_EQ(ChangedBytes("before.img", "fd.img").size(), 1u);
    EXPECT_EQ(RunTool({"fsck.fat", "-n", "fd.img"}).Status, 0);
}

// Paths as DOS users type them: a drive letter, backslashes, any case, long names, a
// directory for the ZOL.EXE in it; on a disk of two FAT volumes the one that holds
// ZOL.EXE is taken, and drive letters go as DOS gives them (C: the primary, D: the
// logical one).
TEST_F(Images, DosPathsDriveLettersAndLongNames) {
    REQUIRE_TOOLS("mkfs.fat", "mcopy", "mmd", "sfdisk", "truncate");
    EnvSetting utf8{"LC_ALL", "C.UTF-8"};
    TOOL("truncate", "-s", "32M", "disk.img");
    // A primary partition, then an extended one over the rest with a logical one inside. Numbers 1
    // to 4 belong to the primary table, so the first logical partition is number 5.
    const std::string table =
        "label: dos\nstart=2048, size=8M, type=6\nsize=+, type=5\nsize=8M, type=6\n";
    WriteBytes("layout", Bytes(table.begin(), table.end()));
    ASSERT_EQ(RunTool({"sfdisk", "-q", "disk.img"}, "layout").Status, 0);
    const ToolResult listed = RunTool({"sfdisk", "-d", "disk.img"});
    // sfdisk chooses where the logical partition starts, so its dump is asked. The search text has
    // 18 characters, hence at + 18 below; stoull skips the padding blanks and stops at the comma.
    const std::size_t at = listed.Output.find("disk.img5 : start=");
    ASSERT_NE(at, std::string::npos) << listed.Output;
    const std::uint64_t fifth = std::stoull(listed.Output.substr(at + 18));
    // mkfs.fat takes the offset in sectors and the size in blocks of 1024 bytes: 8192 of them fill
    // the 8M partition.
    TOOL("mkfs.fat", "--offset", "2048", "disk.img", "8192");
    TOOL("mkfs.fat", "--offset", std::to_string(fifth), "disk.img", "8192");
    // mtools wants the offset after @@ in bytes, so the sector number is multiplied by 512.
    const std::string logical = "disk.img@@" + std::to_string(fifth * 512);
    WriteBytes("ZOL.EXE", Exe());
    TOOL("mmd", "-i", logical, "::/Program Files (DOS)", "::/Program Files (DOS)/Zol utility");
    TOOL("mcopy", "-i", logical, "ZOL.EXE", "::/Program Files (DOS)/Zol utility/zol.exe");
    const std::string img = Dir.Path + "/disk.img";
    struct Case {
        std::vector<std::string> Where;
        std::string Err;  // empty: found, and set
    };
    // The message gives short names: blanks dropped, the first six characters in capitals, then
    // ~1, so "Zol utility" becomes ZOLUTI~1.
    const std::string held = "; it holds ZOL.EXE in /PROGRA~1/ZOLUTI~1/ZOL.EXE of partition 5 (D:)";
    const Case cases[] = {
        {{}, ""},  // the one volume that holds a ZOL.EXE
        {{"--file", "D:\\Program Files (DOS)\\Zol utility\\ZOL.EXE"}, ""},
        {{"--file", "d:/program files (dos)/zol utility"}, ""},  // a directory
        {{"--file", "\\PROGRA~1\\ZOLUTI~1\\ZOL.EXE"}, ""},
        {{"--file", "D:\\PROGRA~1\\ZOLUTI~1", "--partition", "5"}, ""},
        {{"--file", "C:\\Program Files (DOS)\\Zol utility\\ZOL.EXE"},
         "zolcfg: " + img + ": no C:\\Program Files (DOS)\\Zol utility\\ZOL.EXE in partition 1" +
             held + "\n"},
        {{"--file", "\\UTILS\\ZOL.EXE"}, "zolcfg: no \\UTILS\\ZOL.EXE in " + img + held + "\n"},
        {{"--file", "E:\\ZOL.EXE"},
         "zolcfg: " + img + " has no drive E: (its FAT volumes: partitions 1 (C:) and 5 (D:))\n"},
        {{"--file", "D:\\ZOL", "--partition", "1"},
         "zolcfg: " + img + ": D: is partition 5, not partition 1 of --partition\n"},
    };
    // The first case turns the 5 into 7 and the other successful ones set 7 again, so a single
    // expected file serves after the loop.
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--set", "MarkCol=7", "--image", img};
        args.insert(args.end(), c.Where.begin(), c.Where.end());
        // A case that is not empty begins with --file, so element 1 is its path.
        const std::string what = c.Where.empty() ? "(no --file)" : c.Where[1];
        const Outcome r = RunScripted(args);
        EXPECT_EQ(r.Err, c.Err) << what;
        EXPECT_EQ(r.Exit, c.Err.empty() ? 0 : 1) << what;
    }
    Bytes expected = Exe();
    expected[BlockAt + offsetof(ConfigBlockImage, MarkCol)] = 7;
    EXPECT_EQ(ReadWithMtools(logical, "/Program Files (DOS)/Zol utility/zol.exe"), expected);

    // Both volumes hold one now: --partition is needed, and the message gives the drives.
    TOOL("mcopy", "-i", "disk.img@@1048576", "ZOL.EXE", "::/ZOL.EXE");
    const Outcome r = RunScripted({"--show", "--image", img});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err, "zolcfg: " + img +
                         " holds ZOL.EXE in 2 FAT volumes (partitions 1 (C:) and 5 (D:)); pick one "
                         "with --partition\n");
}
