// ZOL.EXE inside a DOS disk image: the block is found through the file's clusters and
// patched where it lies, with Get and Save as with --set. The images are made by the
// real tools (mkfs.fat, sfdisk, mtools, qemu-img) and checked by them afterwards:
// mtools reads the patched file, cmp -l finds only the block's changed bytes, fsck.fat
// finds nothing wrong; every refusal leaves the image as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "config/ConfigBlock.h"
#include "config/Patcher.h"
#include "config/Target.h"
#include "dialogs/FileCommands.h"
#include "files/BlockLayer.h"
#include "files/FileIo.h"
#include "tests/support/CommandStory.h"
#include "tests/support/FakeHost.h"
#include "tests/support/ImageTools.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

constexpr std::size_t SoundNotifyAt = offsetof(ConfigBlockImage, SoundNotify);
constexpr std::size_t MarkColAt = offsetof(ConfigBlockImage, MarkCol);

// A ZOL.EXE of size bytes with the factory block at `at`.
Bytes Exe(std::size_t size, std::size_t at, std::uint32_t seed) {
    return FillerWith(size, at, Bytes(FactoryBlock.begin(), FactoryBlock.end()), seed);
}

TargetFile InImage(const std::string& image, std::string inside = "", int partition = 0) {
    return TargetFile{image, std::move(inside), partition, true};
}

// The change --set makes for SoundNotify=sound MarkCol=33.
void Change(std::uint8_t* block) {
    block[SoundNotifyAt] = 1;
    block[MarkColAt] = 33;
}

struct ImagePatcher : CommandTest {
    TempDir Dir;
    EnvSetting SkipCheck{"MTOOLS_SKIP_CHECK", "1"};
    void TearDown() override {
        NamedImage.clear();
        NamedTarget.clear();
        NamedPartition = 0;
        CommandTest::TearDown();
    }
};

}  // namespace

TEST_F(ImagePatcher, SetPatchesTheBlockInPlaceAndNothingElse) {
    REQUIRE_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mmd", "mdel", "sfdisk", "cmp");
    struct Case {
        const char* What;
        std::vector<std::string> Make;  // the commands that make "img", in order
        const char* Inside;             // where ZOL.EXE goes: an mtools image spec and path
        int Partition;
        bool Fsck;            // a bare volume fsck.fat can check
        std::size_t BlockAt;  // in ZOL.EXE
    };
    // A floppy's clusters are 512 bytes: the block at 5060 straddles two of them.
    const Case cases[] = {
        {"FAT12 floppy, the block across two clusters",
         {"mkfs.fat -C img 1440"},
         "img",
         0,
         true,
         5060},
        {"FAT16", {"mkfs.fat -C -F 16 img 16384"}, "img", 0, true, 40000},
        {"FAT32", {"mkfs.fat -C -F 32 -S 512 -s 1 img 40960"}, "img", 0, true, 30000},
        {"a logical partition of an MBR disk",
         {"truncate -s 24M img", "sfdisk -q img < parts",
          "mkfs.fat -F 16 -s 1 --offset 2048 img 8192", "mkfs.fat -F 12 --offset 20480 img 1024"},
         "img@@10485760",
         5,
         false,
         12345},
    };
    WriteBytes("parts", Bytes{});
    {
        // Partition 1 a primary FAT16 of 8 MiB at 1 MiB; an extended one holding
        // partition 5, a FAT12 of 1 MiB at 10 MiB.
        const std::string table =
            "label: dos\nstart=2048, size=16384, type=6\nstart=18432, size=30720, type=5\n"
            "start=20480, size=2048, type=1\n";
        WriteBytes("parts", Bytes(table.begin(), table.end()));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        unlink("img");
        for (const std::string& command : c.Make) {
            const ToolResult made = RunTool({"sh", "-c", command});
            ASSERT_EQ(made.Status, 0) << command << ": " << made.Output;
        }
        const Bytes exe = Exe(70000, c.BlockAt, 5);
        WriteBytes("ZOL.EXE", exe);
        TOOL("mmd", "-i", c.Inside, "::/DOS");
        TOOL("mcopy", "-i", c.Inside, "ZOL.EXE", "::/DOS/ZOL.EXE");
        TOOL("cp", "--sparse=always", "img", "before.img");

        // Read through the image, by search and by path.
        ConfigBlockImage block;
        const auto bytes = reinterpret_cast<std::uint8_t*>(&block);
        for (const std::string inside : {"", "\\dos\\zol.exe"}) {
            ASSERT_FALSE(
                Failed(TransferBlock(InImage("img", inside, c.Partition), FactoryBlock.data(),
                                     bytes, ConfigBlockSize, TransferMode::Peek)))
                << inside;
            EXPECT_EQ(Bytes(bytes, bytes + ConfigBlockSize),
                      Bytes(FactoryBlock.begin(), FactoryBlock.end()));
        }
        // Patch it, as --set does.
        const FileFailure f = EditBlock(InImage("img", "", c.Partition), FactoryBlock.data(), bytes,
                                        ConfigBlockSize, Change);
        ASSERT_FALSE(Failed(f)) << CauseMessage(f, "img");
        Bytes expected = exe;
        Change(expected.data() + c.BlockAt);
        EXPECT_EQ(ReadWithMtools(c.Inside, "/DOS/ZOL.EXE"), expected);
        EXPECT_EQ(ChangedBytes("before.img", "img").size(), 2u)
            << "only SoundNotify and MarkCol's low byte differ";
        if (c.Fsck) {
            const ToolResult checked = RunTool({"fsck.fat", "-n", "img"});
            EXPECT_EQ(checked.Status, 0) << checked.Output;
        }
        unlink("before.img");
    }
}

TEST_F(ImagePatcher, AFragmentedFileIsFollowedClusterByCluster) {
    REQUIRE_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mmd", "mdel", "cmp");
    TOOL("mkfs.fat", "-C", "img", "360");
    // Small files, every other one deleted, then ZOL.EXE into the holes.
    LeaveHoles("img", 60);
    // Where mcopy puts a file of this size: a first copy tells, and the same copy
    // again takes the same clusters. The block goes across the seam of two runs.
    WriteBytes("ZOL.EXE", Filler(15000, 6));
    TOOL("mcopy", "-i", "img", "ZOL.EXE", "::/ZOL.EXE");
    ImageFile first;
    ASSERT_FALSE(Failed(FindInImage(InImage("img"), first)));
    ASSERT_GE(first.Extents.size(), 3u) << "not fragmented";
    const auto blockAt = static_cast<std::size_t>(first.Extents[2].FileOffset - 50);
    TOOL("mdel", "-i", "img", "::/ZOL.EXE");
    const Bytes exe = Exe(15000, blockAt, 6);
    WriteBytes("ZOL.EXE", exe);
    TOOL("mcopy", "-i", "img", "ZOL.EXE", "::/ZOL.EXE");
    ImageFile again;
    ASSERT_FALSE(Failed(FindInImage(InImage("img"), again)));
    ASSERT_EQ(again.Extents.size(), first.Extents.size());
    ASSERT_EQ(again.Extents[2].ImageOffset, first.Extents[2].ImageOffset);
    TOOL("cp", "img", "before.img");
    ConfigBlockImage block;
    const auto bytes = reinterpret_cast<std::uint8_t*>(&block);
    ASSERT_FALSE(
        Failed(EditBlock(InImage("img"), FactoryBlock.data(), bytes, ConfigBlockSize, Change)));
    Bytes expected = exe;
    Change(expected.data() + blockAt);
    EXPECT_EQ(ReadWithMtools("img", "/ZOL.EXE"), expected);
    EXPECT_EQ(ChangedBytes("before.img", "img").size(), 2u);
    EXPECT_EQ(RunTool({"fsck.fat", "-n", "img"}).Status, 0);
}

TEST_F(ImagePatcher, GetAndSaveNameTheFileInsideTheImage) {
    REQUIRE_TOOLS("mkfs.fat", "mcopy", "mmd", "cmp");
    TOOL("mkfs.fat", "-C", "disk.img", "1440");
    Bytes exe = Exe(20000, 3000, 7);
    exe[3000 + MarkColAt] = 44;
    WriteBytes("ZOL.EXE", exe);
    TOOL("mmd", "-i", "disk.img", "::/ZOL");
    TOOL("mcopy", "-i", "disk.img", "ZOL.EXE", "::/ZOL/ZOL.EXE");
    unlink("ZOL.EXE");  // nothing of the name in the directory: Save must go to the image
    NamedImage = "disk.img";
    GetCommand();
    EXPECT_EQ(CommandStory(), std::vector<std::string>{"1000 Reading the ZOL.EXE defaults | from "
                                                       "disk.img:/ZOL/ZOL.EXE"});
    EXPECT_EQ(ReadWord(ConfigBlock.MarkCol), 44);
    ConfigBlock.SoundNotify = 1;
    Timeline.clear();
    SaveCommand();
    EXPECT_EQ(CommandStory(), std::vector<std::string>{"1000 Patching the ZOL.EXE file | into "
                                                       "disk.img:/ZOL/ZOL.EXE"});
    exe[3000 + SoundNotifyAt] = 1;
    EXPECT_EQ(ReadWithMtools("disk.img", "/ZOL/ZOL.EXE"), exe);
    EXPECT_FALSE(UnsavedChanges());

    // A path inside the image that is not there: the failure window names the image.
    NamedTarget = "/ZOL/NOPE.EXE";
    Timeline.clear();
    GetCommand();
    EXPECT_EQ(CommandStory(), GetNotFound("disk.img: no /ZOL/NOPE.EXE in it"));
}

TEST_F(ImagePatcher, EveryRefusalSaysWhyAndWritesNothing) {
    REQUIRE_TOOLS("mkfs.fat", "mcopy", "mmd", "cmp", "gzip", "sfdisk");
    TOOL("mkfs.fat", "-C", "good.img", "1440");
    WriteBytes("ZOL.EXE", Exe(20000, 3000, 8));
    TOOL("mcopy", "-i", "good.img", "ZOL.EXE", "::/ZOL.EXE");
    // The first cluster's FAT entry pointed at itself: a chain that loops. The file's
    // first cluster is 2, the first one, and its FAT12 entry is at FAT offset 3.
    TOOL("cp", "good.img", "looped.img");
    {
        const int fd = open("looped.img", O_RDWR);
        ASSERT_GE(fd, 0);
        const std::uint8_t entry[2] = {0x02, 0x00};  // cluster 2 -> 2, cluster 3's nibble kept 0
        std::uint8_t old[2];
        ASSERT_EQ(pread(fd, old, 2, 512 + 3), 2);
        const std::uint8_t patched[2] = {entry[0], static_cast<std::uint8_t>((old[1] & 0xF0) | 0)};
        ASSERT_EQ(pwrite(fd, patched, 2, 512 + 3), 2);
        close(fd);
    }
    TOOL("gzip", "-k", "good.img");
    TOOL("cp", "good.img", "readonly.img");
    ASSERT_EQ(chmod("readonly.img", 0444), 0);
    TOOL("cp", "good.img", "twice.img");
    TOOL("mmd", "-i", "twice.img", "::/OLD");
    TOOL("mcopy", "-i", "twice.img", "ZOL.EXE", "::/OLD/ZOL.EXE");
    // Two FAT volumes on one disk.
    const std::string table =
        "label: dos\nstart=2048, size=4096, type=6\nstart=8192, size=4096, type=6\n";
    WriteBytes("parts", Bytes(table.begin(), table.end()));
    TOOL("truncate", "-s", "8M", "two.img");
    ASSERT_EQ(RunTool({"sfdisk", "-q", "two.img"}, "parts").Status, 0);
    TOOL("mkfs.fat", "-F", "12", "--offset", "2048", "two.img", "2048");
    TOOL("mkfs.fat", "-F", "12", "--offset", "8192", "two.img", "2048");

    struct Case {
        const char* Image;
        std::string Message;
    };
    const Case cases[] = {
        {"looped.img", "looped.img: damaged file system ("},
        {"good.img.gz",
         "good.img.gz is compressed with gzip; unpack it first: gunzip -k good.img.gz"},
        {"readonly.img", "readonly.img: read-only"},
        {"twice.img", "twice.img holds ZOL.EXE in /ZOL.EXE and /OLD/ZOL.EXE; name one with --file"},
        {"two.img", "two.img has 2 FAT volumes (partitions 1 and 2); pick one with --partition"},
        {"nothing.img", "nothing.img: no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Image);
        const bool exists = access(c.Image, F_OK) == 0;
        if (exists) TOOL("cp", "-p", c.Image, "before");
        std::uint8_t block[ConfigBlockSize];
        const FileFailure f =
            EditBlock(InImage(c.Image), FactoryBlock.data(), block, ConfigBlockSize, Change);
        ASSERT_TRUE(Failed(f));
        const std::string message = CauseMessage(f, InImage(c.Image).Shown());
        EXPECT_EQ(message.substr(0, c.Message.size()), c.Message) << message;
        if (exists) {
            EXPECT_TRUE(ChangedBytes("before", c.Image).empty());
            unlink("before");
        }
    }
}

namespace {

// Sets FAT12 entry n to value in the FAT that starts at fat, in the image file.
void SetFat12(const std::string& image, std::uint64_t fat, std::uint32_t n, std::uint32_t value) {
    const int fd = open(image.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::uint8_t b[2];
    const off_t at = static_cast<off_t>(fat + n * 3 / 2);
    ASSERT_EQ(pread(fd, b, 2, at), 2);
    unsigned pair = static_cast<unsigned>(b[0] | b[1] << 8);
    pair = n % 2 ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | value;
    b[0] = static_cast<std::uint8_t>(pair);
    b[1] = static_cast<std::uint8_t>(pair >> 8);
    ASSERT_EQ(pwrite(fd, b, 2, at), 2);
    close(fd);
}

void SetWord(const std::string& image, std::uint64_t at, std::uint16_t value) {
    const int fd = open(image.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(value),
                               static_cast<std::uint8_t>(value >> 8)};
    ASSERT_EQ(pwrite(fd, b, 2, static_cast<off_t>(at)), 2);
    close(fd);
}

std::uint32_t ClusterAt(const ImageFile& f, std::uint64_t fileOffset) {
    for (const ImageExtent& e : f.Extents)
        if (fileOffset >= e.FileOffset && fileOffset < e.FileOffset + e.Length)
            return static_cast<std::uint32_t>(
                (e.ImageOffset + (fileOffset - e.FileOffset) - f.Volume.DataStart) /
                    f.Volume.ClusterBytes +
                2);
    return 0;
}

}  // namespace

// A write goes only into clusters ZOL.EXE owns alone: a chain the FAT copies disagree
// on, another file's or a directory's chain linked into the block's cluster, another
// entry starting in it are each refused with the cause, and nothing is written;
// fsck.fat finds each fault too.
TEST_F(ImagePatcher, NoWriteIntoAClusterZolExeDoesNotOwnAlone) {
    REQUIRE_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mmd", "cmp");
    TOOL("mkfs.fat", "-C", "good.img", "1440");
    TOOL("mmd", "-i", "good.img", "::/ZOL", "::/A", "::/A/B");
    WriteBytes("ZOL.EXE", Exe(20000, 5060, 11));
    // An older copy of ZOL.EXE, whose block lies where ZOL.EXE's chain run into it
    // would meet it: 3 clusters in, at ZOL.EXE's own block offset.
    const Bytes older = Exe(20000, 5060 - 3 * 512, 12);
    WriteBytes("X.TXT", older);
    TOOL("mcopy", "-i", "good.img", "ZOL.EXE", "::/ZOL/ZOL.EXE");
    TOOL("mcopy", "-i", "good.img", "X.TXT", "::/A/B/X.TXT");
    ImageFile zol, x, dir;
    ASSERT_FALSE(Failed(FindInImage(InImage("good.img", "/ZOL/ZOL.EXE"), zol)));
    ASSERT_FALSE(Failed(FindInImage(InImage("good.img", "/A/B/X.TXT"), x)));
    const std::uint64_t fat1 = zol.Volume.FatStart;
    ASSERT_EQ(zol.Volume.Copies.size(), 1u);
    const std::uint64_t fat2 = zol.Volume.Copies[0];
    const std::uint32_t block = ClusterAt(zol, 5060), early = ClusterAt(zol, 1024 + 511);
    const std::uint32_t xFirst = ClusterAt(x, 0), xLast = ClusterAt(x, 19999);
    // /ZOL's own cluster: where its entries lie.
    const std::uint32_t zolDir =
        static_cast<std::uint32_t>((zol.EntryOffset - zol.Volume.DataStart) / 512 + 2);
    const std::string path = "/ZOL/ZOL.EXE shares cluster " + std::to_string(block);
    struct Case {
        const char* What;
        std::function<void()> Damage;
        std::string Detail;
    };
    const Case cases[] = {
        {"the first FAT runs ZOL.EXE's chain into X.TXT",
         [&] { SetFat12("bad.img", fat1, early, xFirst); }, "the FAT copies differ"},
        {"X.TXT's chain linked into the block's cluster",
         [&] {
             for (const std::uint64_t fat : {fat1, fat2}) SetFat12("bad.img", fat, xLast, block);
         },
         path + " with another chain (cluster " + std::to_string(xLast) + " links to it)"},
        {"ZOL.EXE's own directory linked into the block's cluster",
         [&] {
             for (const std::uint64_t fat : {fat1, fat2}) SetFat12("bad.img", fat, zolDir, block);
         },
         path + " with another chain (cluster " + std::to_string(zolDir) + " links to it)"},
        {"X.TXT's entry starting in the block's cluster",
         [&] { SetWord("bad.img", x.EntryOffset + 26, static_cast<std::uint16_t>(block)); },
         path + " with /A/B/X.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TOOL("cp", "good.img", "bad.img");
        c.Damage();
        TOOL("cp", "bad.img", "before");
        EXPECT_NE(RunTool({"fsck.fat", "-n", "bad.img"}).Status, 0) << "fsck.fat finds it too";
        ConfigBlockImage memory;
        const FileFailure f =
            EditBlock(InImage("bad.img"), FactoryBlock.data(),
                      reinterpret_cast<std::uint8_t*>(&memory), ConfigBlockSize, Change);
        EXPECT_EQ(CauseMessage(f, "bad.img"), "bad.img: damaged file system (" + c.Detail + ")");
        EXPECT_TRUE(ChangedBytes("before", "bad.img").empty());
        // Reading is harmless and still works.
        EXPECT_FALSE(Failed(TransferBlock(InImage("bad.img"), FactoryBlock.data(),
                                          reinterpret_cast<std::uint8_t*>(&memory), ConfigBlockSize,
                                          TransferMode::Peek)));
    }
    // The sound image takes the write, and only into ZOL.EXE.
    TOOL("cp", "good.img", "before");
    ConfigBlockImage memory;
    ASSERT_FALSE(
        Failed(EditBlock(InImage("good.img"), FactoryBlock.data(),
                         reinterpret_cast<std::uint8_t*>(&memory), ConfigBlockSize, Change)));
    EXPECT_EQ(ChangedBytes("before", "good.img").size(), 2u);
    EXPECT_EQ(ReadWithMtools("good.img", "/A/B/X.TXT"), older);
}

// DOS opens a file with the read-only attribute for reading only: Save and --set
// refuse it naming the file inside, --show reads it.
TEST_F(ImagePatcher, TheReadOnlyAttributeInsideTheImageIsHonoured) {
    REQUIRE_TOOLS("mkfs.fat", "mcopy", "mattrib", "cmp");
    TOOL("mkfs.fat", "-C", "img", "1440");
    WriteBytes("ZOL.EXE", Exe(20000, 3000, 13));
    TOOL("mcopy", "-i", "img", "ZOL.EXE", "::/ZOL.EXE");
    TOOL("mattrib", "-i", "img", "+r", "::/ZOL.EXE");
    TOOL("cp", "img", "before");
    ConfigBlockImage memory;
    const auto bytes = reinterpret_cast<std::uint8_t*>(&memory);
    const FileFailure f =
        EditBlock(InImage("img"), FactoryBlock.data(), bytes, ConfigBlockSize, Change);
    EXPECT_EQ(CauseMessage(f, "img:"), "img:/ZOL.EXE: read-only");
    EXPECT_EQ(CauseLine(f, "img:", 36), "img:/ZOL.EXE is read-only");
    EXPECT_TRUE(ChangedBytes("before", "img").empty());
    EXPECT_FALSE(Failed(TransferBlock(InImage("img"), FactoryBlock.data(), bytes, ConfigBlockSize,
                                      TransferMode::Peek)));
}

namespace {

// Holds an image as an emulator does: QEMU, paused, with the image as its floppy.
struct RunningEmulator {
    pid_t Pid = -1;
    explicit RunningEmulator(const std::string& image) {
        const std::string drive = "file=" + image + ",format=raw,if=floppy";
        const char* argv[] = {"qemu-system-x86_64",
                              "-S",
                              "-display",
                              "none",
                              "-monitor",
                              "none",
                              "-serial",
                              "none",
                              "-drive",
                              drive.c_str(),
                              nullptr};
        const std::optional<std::string> qemu = FindTool("qemu-system-x86_64");
        if (!qemu || posix_spawn(&Pid, qemu->c_str(), nullptr, nullptr, const_cast<char**>(argv),
                                 environ) != 0)
            Pid = -1;
    }
    ~RunningEmulator() {
        if (Pid <= 0) return;
        kill(Pid, SIGKILL);
        int status;
        while (waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    RunningEmulator(const RunningEmulator&) = delete;
    RunningEmulator& operator=(const RunningEmulator&) = delete;
};

// Whether some process holds a lock on the file that a writer's lock would meet.
bool LockedByAnother(const std::string& name) {
    const int fd = open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool locked = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    close(fd);
    return locked;
}

}  // namespace

TEST_F(ImagePatcher, AnImageAnEmulatorRunsIsRefused) {
    REQUIRE_TOOLS("mkfs.fat", "mcopy", "cmp", "qemu-system-x86_64");
    TOOL("mkfs.fat", "-C", "run.img", "1440");
    WriteBytes("ZOL.EXE", Exe(20000, 3000, 9));
    TOOL("mcopy", "-i", "run.img", "ZOL.EXE", "::/ZOL.EXE");
    TOOL("cp", "run.img", "before");
    LockWaitMs = 100;
    {
        RunningEmulator qemu("run.img");
        ASSERT_GT(qemu.Pid, 0);
        // Wait (up to a minute on a slow machine) until QEMU holds its locks.
        for (int i = 0; i < 600 && !LockedByAnother("run.img"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(LockedByAnother("run.img")) << "QEMU took no lock on its image";
        std::uint8_t block[ConfigBlockSize];
        const FileFailure f =
            EditBlock(InImage("run.img"), FactoryBlock.data(), block, ConfigBlockSize, Change);
        EXPECT_EQ(CauseMessage(f, "run.img"),
                  "run.img is in use by another program; stop it first");
        EXPECT_TRUE(ChangedBytes("before", "run.img").empty());
    }
    // Stopped, it is free again.
    std::uint8_t block[ConfigBlockSize];
    EXPECT_FALSE(
        Failed(EditBlock(InImage("run.img"), FactoryBlock.data(), block, ConfigBlockSize, Change)));
    EXPECT_EQ(ChangedBytes("before", "run.img").size(), 2u);
}

// Where libnbd is not installed the program still patches what it patches in place,
// and refuses what needs QEMU, naming the package, with nothing written.
TEST_F(ImagePatcher, WithoutLibnbdOnlyTheBlockLayerIsMissed) {
    REQUIRE_TOOLS("mkfs.fat", "mcopy", "cmp", "qemu-img", "qemu-storage-daemon");
    const struct Absent {
        const char* Installed = NbdLibraryName;
        Absent() { NbdLibraryName = "libnbd-not-installed.so.0"; }
        ~Absent() { NbdLibraryName = Installed; }
    } absent;
    TOOL("mkfs.fat", "-C", "fd.img", "1440");
    WriteBytes("ZOL.EXE", Exe(20000, 7000, 5));
    TOOL("mcopy", "-i", "fd.img", "ZOL.EXE", "::/ZOL.EXE");
    TOOL("qemu-img", "convert", "-O", "qcow2", "fd.img", "plain.qcow2");
    TOOL("cp", "plain.qcow2", "snap.qcow2");
    TOOL("qemu-img", "snapshot", "-c", "s", "snap.qcow2");
    TOOL("cp", "snap.qcow2", "before");
    std::uint8_t block[ConfigBlockSize];
    FileFailure f =
        EditBlock(InImage("plain.qcow2"), FactoryBlock.data(), block, ConfigBlockSize, Change);
    EXPECT_FALSE(Failed(f)) << CauseMessage(f, "plain.qcow2");
    f = EditBlock(InImage("snap.qcow2"), FactoryBlock.data(), block, ConfigBlockSize, Change);
    EXPECT_EQ(CauseMessage(f, "snap.qcow2"),
              "snap.qcow2: the bytes to be written lie in clusters it shares with an internal "
              "snapshot; only QEMU's block layer can patch that: install libnbd0 (libnbd), or "
              "make it raw with qemu-img convert -O raw snap.qcow2 snap.qcow2.raw and back with "
              "qemu-img convert -O qcow2 snap.qcow2.raw snap.qcow2");
    EXPECT_TRUE(ChangedBytes("before", "snap.qcow2").empty());
}
