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

constexpr std::size_t BlockAt = 5060;  // across two of a floppy's 512-byte clusters

Bytes Exe() {
    return FillerWith(20000, BlockAt, Bytes(FactoryBlock.begin(), FactoryBlock.end()), 77);
}

struct Outcome {
    int Exit = -1;
    std::string Out, Err;
};

Outcome Zolcfg(const std::vector<std::string>& args) {
    PtySession s;
    PtyOptions o;
    o.Args = args;
    o.StdoutToPipe = true;
    o.Env = {"PATH=/usr/bin:/bin"};
    Outcome r;
    if (!StartZolcfg(s, o)) return r;
    EXPECT_TRUE(WaitForExit(s));
    r.Exit = ExitCode(s);
    r.Out = s.PipedStdout;
    r.Err = s.Stderr;
    return r;
}

struct Images : testing::Test {
    TempDir Dir;
    EnvSetting SkipCheck{"MTOOLS_SKIP_CHECK", "1"};
};

}  // namespace

TEST_F(Images, ShowAndSetWorkInsideTheImageAndChangeOnlyTheBlock) {
    REQUIRE_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mmd", "cmp");
    TOOL("mkfs.fat", "-C", "fd.img", "1440");
    WriteBytes("ZOL.EXE", Exe());
    TOOL("mmd", "-i", "fd.img", "::/ZOL");
    TOOL("mcopy", "-i", "fd.img", "ZOL.EXE", "::/ZOL/ZOL.EXE");
    TOOL("cp", "fd.img", "before.img");
    const std::string img = Dir.Path + "/fd.img";

    Outcome r = Zolcfg({"--show", "--image", img});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out.substr(0, r.Out.find('\n')), "# settings read from " + img + ":/ZOL/ZOL.EXE");
    EXPECT_NE(r.Out.find("\nMarkCol=5\n"), std::string::npos) << r.Out;

    r = Zolcfg(
        {"--set", "MarkCol=42", "SoundNotify=sound", "--image", img, "-f", "\\zol\\zol.exe"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    Bytes expected = Exe();
    expected[BlockAt + offsetof(ConfigBlockImage, MarkCol)] = 42;
    expected[BlockAt + offsetof(ConfigBlockImage, SoundNotify)] = 1;
    EXPECT_EQ(ReadWithMtools("fd.img", "/ZOL/ZOL.EXE"), expected);
    EXPECT_EQ(ChangedBytes("before.img", "fd.img").size(), 2u);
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
         "zolcfg: no /NOPE.EXE in " + img + "\n"},
        {{"--set", "MarkCol=1", "--image", img, "--partition", "2"},
         "zolcfg: " + img + " has no partition table; leave out --partition\n"},
        {{"--show", "--image", Dir.Path + "/ZOL.EXE"},
         "zolcfg: " + Dir.Path + "/ZOL.EXE: no FAT volume in it\n"},
    };
    for (const Case& c : cases) {
        r = Zolcfg(c.Args);
        EXPECT_EQ(r.Exit, 1) << c.Err;
        EXPECT_EQ(r.Err, c.Err);
        EXPECT_EQ(r.Out, "");
    }
    EXPECT_TRUE(ChangedBytes("before.img", "fd.img").empty());
}

TEST_F(Images, TheFullScreenReadsAtStartAndSavesIntoTheImage) {
    REQUIRE_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mmd", "cmp");
    TOOL("mkfs.fat", "-C", "fd.img", "1440");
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
    ASSERT_TRUE(WaitForFrame(
        s, {{17, 27, "Reading the ZOL.EXE defaults"}, {18, 27, "from fd.img:/ZOL/ZOL.EXE "}}))
        << ScreenDump(s);
    ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);
    SendBytes(s, "m");  // the file's column, read at start
    ASSERT_TRUE(WaitForText(s, 12, 21, "Column: 33")) << ScreenDump(s);
    SendBytes(s, "\x1b");
    ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);
    SendBytes(s, "s");
    ASSERT_TRUE(WaitForText(s, 17, 23, "Want to display results on screen? [Y]")) << ScreenDump(s);
    SendBytes(s, "n");
    ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);
    SendBytes(s, "fs");
    ASSERT_TRUE(WaitForFrame(
        s, {{17, 27, "Patching the ZOL.EXE file"}, {18, 27, "into fd.img:/ZOL/ZOL.EXE "}}))
        << ScreenDump(s);
    ASSERT_TRUE(WaitForMenuAlone(s)) << ScreenDump(s);
    SendBytes(s, ExitKeys);
    ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
    EXPECT_EQ(ExitCode(s), 0);
    EXPECT_EQ(s.Bells, 0);

    exe[BlockAt + offsetof(ConfigBlockImage, SoundNotify)] = 1;
    EXPECT_EQ(ReadWithMtools("fd.img", "/ZOL/ZOL.EXE"), exe);
    EXPECT_EQ(ChangedBytes("before.img", "fd.img").size(), 1u);
    EXPECT_EQ(RunTool({"fsck.fat", "-n", "fd.img"}).Status, 0);
}
