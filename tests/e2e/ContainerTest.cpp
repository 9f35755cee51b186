// Disk images as emulators keep them, end to end: the real zolcfg patches an image
// made by qemu-img convert, and qemu-img judges it: compare against a raw copy that
// zolcfg patched with --image says the disks are identical, check finds nothing
// wrong, and the bytes that changed in the file are exactly where qemu-img map puts
// the guest's changed bytes. What only QEMU can write goes through its block layer
// and is proved the same way, snapshots and bases unchanged; with the daemon hidden
// from PATH it is refused and nothing is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "tests/e2e/ProgramFacts.h"
#include "tests/e2e/PtyScreen.h"
#include "tests/support/ImageTools.h"
#include "tests/support/TempDir.h"

namespace {

constexpr std::size_t BlockAt = 9000;  // across two of the volume's 2048-byte clusters

Bytes Exe() {
    return FillerWith(30000, BlockAt, Bytes(FactoryBlock.begin(), FactoryBlock.end()), 31);
}

using Outcome = ScriptRun;

const std::vector<std::string> Change = {"--set", "MarkCol=42", "SoundNotify=sound"};

Outcome Set(const std::string& image, const std::string& path = "/usr/bin:/bin") {
    std::vector<std::string> args = Change;
    args.insert(args.end(), {"--image", image});
    return RunScripted(args, path);
}

// Where qemu-img map puts each guest byte that holds data: guest offset to file offset.
struct MapRun {
    std::uint64_t Start, Length, Offset;
};
std::vector<MapRun> MapOf(const std::string& image, const char* format) {
    const ToolResult map = RunTool({"qemu-img", "map", "--output=json", "-f", format, image});
    EXPECT_EQ(map.Status, 0) << map.Output;
    std::vector<MapRun> runs;
    const std::regex entry(
        R"re("start": (\d+), "length": (\d+),[^}]*"data": true, "offset": (\d+))re");
    for (auto it = std::sregex_iterator(map.Output.begin(), map.Output.end(), entry);
         it != std::sregex_iterator(); ++it)
        runs.push_back({std::stoull((*it)[1]), std::stoull((*it)[2]), std::stoull((*it)[3])});
    return runs;
}

std::set<std::uint64_t> HostOffsets(const std::vector<MapRun>& map,
                                    const std::vector<std::uint64_t>& guest) {
    std::set<std::uint64_t> out;
    for (const std::uint64_t g : guest)
        for (const MapRun& r : map)
            if (g >= r.Start && g < r.Start + r.Length) out.insert(r.Offset + (g - r.Start));
    return out;
}

struct Containers : testing::Test {
    TempDir Dir;
    EnvSetting SkipCheck{"MTOOLS_SKIP_CHECK", "1"};

    // A FAT16 volume holding ZOL.EXE fragmented, and a raw copy patched by zolcfg.
    void MakeVolume() {
        TOOL("mkfs.fat", "-C", "-F", "16", "-s", "4", "hd.raw", "16384");
        LeaveHoles("hd.raw", 24);
        WriteBytes("ZOL.EXE", Exe());
        TOOL("mmd", "-i", "hd.raw", "::/ZOL");
        TOOL("mcopy", "-i", "hd.raw", "ZOL.EXE", "::/ZOL/ZOL.EXE");
        TOOL("cp", "hd.raw", "patched.raw");
        const Outcome r = Set("patched.raw");
        ASSERT_EQ(r.Exit, 0) << r.Err;
        ASSERT_EQ(ChangedBytes("hd.raw", "patched.raw").size(), 2u);
    }

    void ExpectIdentical(const std::string& image, const char* format) {
        const ToolResult same = RunTool(
            {"qemu-img", "compare", "-f", format, "-F", "raw", image, Dir.Path + "/patched.raw"});
        EXPECT_EQ(same.Status, 0) << same.Output;
        EXPECT_NE(same.Output.find("Images are identical."), std::string::npos) << same.Output;
        if (std::strcmp(format, "vpc") != 0) {  // qemu-img check knows no VHD
            const ToolResult checked = RunTool({"qemu-img", "check", "-f", format, image});
            EXPECT_EQ(checked.Status, 0) << checked.Output;
        }
        const Outcome got = RunScripted({"--get", "MarkCol", "SoundNotify", "--image", image});
        EXPECT_EQ(got.Out, "42\nsound\n") << got.Err;
    }
};

}  // namespace

TEST_F(Containers, EachFormatIsPatchedInPlaceWhereQemuImgMapsTheBytes) {
    REQUIRE_TOOLS("mkfs.fat", "mcopy", "mmd", "mdel", "cmp", "qemu-img");
    MakeVolume();
    struct Case {
        const char* Name;
        const char* Format;
        std::vector<std::string> Options;
        const char* Data;  // the file that holds the disk's bytes
    };
    const Case cases[] = {
        {"v3.qcow2", "qcow2", {}, "v3.qcow2"},
        {"v2.qcow2", "qcow2", {"-o", "compat=0.10"}, "v2.qcow2"},
        {"dynamic.vhd", "vpc", {}, "dynamic.vhd"},
        {"fixed.vhd", "vpc", {"-o", "subformat=fixed"}, "fixed.vhd"},
        {"normal.vdi", "vdi", {}, "normal.vdi"},
        {"fixed.vdi", "vdi", {"-o", "static=on"}, "fixed.vdi"},
        {"flat.vmdk", "vmdk", {"-o", "subformat=monolithicFlat"}, "flat-flat.vmdk"},
    };
    // The guest bytes the change makes, as the raw copy shows them.
    const std::vector<std::uint64_t> guest = ChangedBytes("hd.raw", "patched.raw");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> convert = {"qemu-img", "convert", "-f", "raw", "-O", c.Format};
        convert.insert(convert.end(), c.Options.begin(), c.Options.end());
        convert.insert(convert.end(), {"hd.raw", c.Name});
        const ToolResult made = RunTool(convert);
        ASSERT_EQ(made.Status, 0) << made.Output;
        const std::vector<MapRun> map = MapOf(c.Name, c.Format);
        TOOL("cp", c.Data, "before");
        const Outcome r = Set(Dir.Path + "/" + c.Name);
        EXPECT_EQ(r.Exit, 0) << r.Err;
        EXPECT_EQ(r.Err, "");
        const std::vector<std::uint64_t> changed = ChangedBytes("before", c.Data);
        EXPECT_EQ(std::set<std::uint64_t>(changed.begin(), changed.end()), HostOffsets(map, guest))
            << "the file changes where qemu-img map puts the block's changed bytes, and nowhere "
               "else";
        ExpectIdentical(c.Name, c.Format);
    }
}

// Written through qemu-storage-daemon: QEMU keeps each structure right.
TEST_F(Containers, WhatOnlyQemuCanWriteGoesThroughItsBlockLayer) {
    REQUIRE_TOOLS("mkfs.fat", "mcopy", "mmd", "mdel", "cmp", "qemu-img", "qemu-storage-daemon");
    MakeVolume();
    TOOL("qemu-img", "convert", "-O", "qcow2", "hd.raw", "snap.qcow2");
    TOOL("qemu-img", "snapshot", "-c", "before", "snap.qcow2");
    TOOL("qemu-img", "convert", "-O", "qcow2", "hd.raw", "base.qcow2");
    TOOL("qemu-img", "create", "-q", "-f", "qcow2", "-b", "base.qcow2", "-F", "qcow2",
         "overlay.qcow2");
    TOOL("qemu-img", "convert", "-c", "-O", "qcow2", "hd.raw", "packed.qcow2");
    TOOL("qemu-img", "convert", "-O", "qcow2", "hd.raw", "bitmap.qcow2");
    TOOL("qemu-img", "bitmap", "--add", "bitmap.qcow2", "backup");
    TOOL("qemu-img", "convert", "-O", "vhdx", "hd.raw", "disk.vhdx");
    TOOL("qemu-img", "convert", "-O", "vmdk", "hd.raw", "sparse.vmdk");
    struct Case {
        const char* Image;
        const char* Format;
        const char* Refusal;  // without the daemon
    };
    const Case cases[] = {
        {"snap.qcow2", "qcow2", "clusters it shares with an internal snapshot"},
        {"overlay.qcow2", "qcow2", "it has a backing file"},
        {"packed.qcow2", "qcow2", "compressed clusters"},
        {"bitmap.qcow2", "qcow2", "persistent dirty bitmaps"},
        {"disk.vhdx", "vhdx", "it is a VHDX image"},
        {"sparse.vmdk", "vmdk", "it is a sparse VMDK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Image);
        const std::string image = Dir.Path + "/" + c.Image;
        // Hidden from PATH: refused, naming the package and the way to raw and back.
        TOOL("cp", c.Image, "before");
        Outcome r = Set(image, Dir.Path + "/nowhere");
        EXPECT_EQ(r.Exit, 1);
        EXPECT_NE(r.Err.find(c.Refusal), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find("install qemu-system-common (qemu-storage-daemon), or make it raw "
                             "with qemu-img convert -O raw " +
                             image + " " + image + ".raw and back with qemu-img convert -O " +
                             c.Format + " " + image + ".raw " + image),
                  std::string::npos)
            << r.Err;
        EXPECT_TRUE(ChangedBytes("before", c.Image).empty()) << "nothing written";

        r = Set(image);
        EXPECT_EQ(r.Exit, 0) << r.Err;
        EXPECT_EQ(r.Err, "");
        ExpectIdentical(c.Image, c.Format);
    }
    // The snapshot keeps its bytes; the overlay's base is as it was.
    TOOL("qemu-img", "convert", "-l", "snapshot.name=before", "-O", "raw", "snap.qcow2",
         "snapshot.raw");
    EXPECT_TRUE(ChangedBytes("hd.raw", "snapshot.raw").empty());
    TOOL("qemu-img", "convert", "-O", "raw", "base.qcow2", "base.raw");
    EXPECT_TRUE(ChangedBytes("hd.raw", "base.raw").empty());
    EXPECT_EQ(RunScripted({"--get", "MarkCol", "--image", Dir.Path + "/base.qcow2"}).Out, "5\n");
}

TEST_F(Containers, WhatCannotBeReadIsRefusedAndNothingWritten) {
    REQUIRE_TOOLS("mkfs.fat", "mcopy", "mmd", "mdel", "cmp", "qemu-img", "gzip");
    MakeVolume();
    TOOL("qemu-img", "convert", "-O", "vpc", "hd.raw", "diff.vhd");
    // A differencing VHD: the footer (and its copy in front) typed 4, checksums mended.
    Bytes vhd = ReadBytes("diff.vhd");
    for (const std::size_t at : {std::size_t{0}, vhd.size() - 512}) {
        vhd[at + 63] = 4;
        std::memset(&vhd[at + 64], 0, 4);
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < 512; ++i) sum += vhd[at + i];
        sum = ~sum;
        for (unsigned i = 0; i < 4; ++i)
            vhd[at + 64 + i] = static_cast<std::uint8_t>(sum >> (24 - 8 * i));
    }
    WriteBytes("diff.vhd", vhd);
    TOOL("cp", "hd.raw", "hd.img");
    TOOL("gzip", "hd.img");
    struct Case {
        const char* Image;
        std::string Err;
    };
    const Case cases[] = {
        {"diff.vhd",
         ": it is a differencing VHD, whose parent holds the rest of the disk; merge "
         "it into its parent first\n"},
        {"hd.img.gz",
         " is compressed with gzip; unpack it first: gunzip -k " + Dir.Path + "/hd.img.gz\n"},
    };
    for (const Case& c : cases) {
        TOOL("cp", c.Image, "before");
        for (const char* verb : {"--show", "--set"}) {
            std::vector<std::string> args = {verb};
            if (std::strcmp(verb, "--set") == 0) args.push_back("MarkCol=1");
            args.insert(args.end(), {"--image", Dir.Path + "/" + c.Image});
            const Outcome r = RunScripted(args);
            EXPECT_EQ(r.Exit, 1);
            EXPECT_EQ(r.Err, "zolcfg: " + Dir.Path + "/" + c.Image + c.Err);
        }
        EXPECT_TRUE(ChangedBytes("before", c.Image).empty());
    }
}

// libnbd is loaded when needed, never linked: the program starts without it.
TEST(ContainerProgram, LinksNoNbdLibrary) {
    REQUIRE_TOOLS("readelf");
    const ToolResult dynamic = RunTool(
        {"sh", "-c", std::string("LC_ALL=C readelf -d ") + ZOLCFG_EXE + " | grep NEEDED || true"});
    EXPECT_EQ(dynamic.Output.find("libnbd"), std::string::npos) << dynamic.Output;
}
