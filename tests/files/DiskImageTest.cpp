// The disk-image reader against images made by the real tools (mkfs.fat, mtools,
// sfdisk, qemu-img) at test time, and checked by them: the bytes read through the
// extents are the ones mcopy reads, and after a write mcopy shows exactly the bytes
// written, cmp -l finds exactly those bytes changed in the image, and fsck.fat finds
// nothing wrong. A missing tool skips the test, naming it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "files/DiskImage.h"
#include "files/FileIo.h"
#include "tests/support/ImageTools.h"
#include "tests/support/TempDir.h"

namespace {

// A ZOL.EXE of our own: filler with a marker every 4 KiB, so no two places look alike.
Bytes MakeExe(std::size_t size, std::uint32_t seed) {
    // Callers rebuild the expected content from size and seed, as with MakeExe(3000, 8) after
    // OTHER.EXE was copied, so equal arguments have to give equal bytes.
    Bytes bytes = Filler(size, seed);
    // The bound keeps the 16-byte marker inside the buffer: 5000 bytes get markers at 0 and 4096,
    // and a size under 16 gets none.
    for (std::size_t at = 0; at + 16 <= size; at += 4096)
        std::memcpy(bytes.data() + at, "ZOL TEST BLOCK #", 16);
    return bytes;
}

// Owns one descriptor for an open image and closes it when the scope ends. Copying is deleted
// because two owners would close the same number twice, and the second close could hit a
// descriptor opened in between.
struct Image {
    int Fd = -1;
    explicit Image(const std::string& name, int flags = O_RDWR)
        : Fd(FileOpen(name.c_str(), flags)) {
        // A constructor cannot use gtest's ASSERT macros, which return from the function, so a
        // failed open is only recorded here. The test goes on with a negative Fd, which the
        // destructor then leaves alone.
        EXPECT_GE(Fd, 0) << name;
    }
    ~Image() {
        if (Fd >= 0) close(Fd);
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
};

// Opens the image read-only for this one lookup and closes it on return. What comes back in file
// is offsets and sizes, so it stays usable with a descriptor opened later, as ReadThrough and
// WriteAndCheck do.
ImageFailure Find(const std::string& image, const ImageQuery& query, ImageFile& file) {
    Image img(image, O_RDONLY);
    return FindImageFile(img.Fd, query, file);
}

// Asks for one file by its path. The default partition 0 is what the tests use for an image that
// is a bare volume; a number from 1 up needs a partition table, or the lookup fails with
// NoSuchPartition.
ImageQuery PathQuery(std::string path, int partition = 0) {
    ImageQuery q;
    q.Path = std::move(path);
    q.Partition = partition;
    return q;
}

// Sets no path, so the reader searches the chosen partition for ZOL.EXE by name.
ImageQuery PartitionQuery(int partition) {
    ImageQuery q;
    q.Partition = partition;
    return q;
}

Bytes ReadThrough(const std::string& image, const ImageFile& file) {
    Image img(image, O_RDONLY);
    // Asks for ten bytes more than the file has. A read that ran past the end would raise got
    // above Size, and the comparison in the caller would fail on the length: 70010 bytes asked of
    // a 70000-byte file must yield 70000.
    Bytes bytes(static_cast<std::size_t>(file.Size) + 10);
    std::size_t got = 0;
    EXPECT_TRUE(ReadImageFile(img.Fd, file, 0, bytes.data(), bytes.size(), got));
    bytes.resize(got);
    return bytes;
}

// What the extents must be whatever the file: in file order, covering [0, Size)
// exactly, each run inside the image and no two runs sharing a byte of it.
void ExpectSoundExtents(const ImageFile& file, std::uint64_t imageSize) {
    // next is where the following run has to begin, the end of the last one. A first run of 1024
    // bytes at file offset 0 demands that the second start at 1024. An empty list leaves next at
    // 0, which passes only for a file of no bytes.
    std::uint64_t next = 0;
    for (const ImageExtent& e : file.Extents) {
        EXPECT_EQ(e.FileOffset, next);
        EXPECT_GT(e.Length, 0u);
        EXPECT_LE(e.ImageOffset + e.Length, imageSize);
        next = e.FileOffset + e.Length;
    }
    EXPECT_EQ(next, file.Size);
    // Sorted as a copy, since a fragmented file may have a later run lying earlier in the image,
    // and the loop above needed the file order.
    std::vector<ImageExtent> byPlace = file.Extents;
    std::sort(byPlace.begin(), byPlace.end(), [](const ImageExtent& a, const ImageExtent& b) {
        return a.ImageOffset < b.ImageOffset;
    });
    // Once the runs are sorted by place, comparing neighbours is enough to rule out any overlap.
    // Runs that merely touch pass: one at 1000 of 500 bytes ends at 1500, where the next may
    // start. With fewer than two runs the loop does nothing.
    for (std::size_t i = 1; i < byPlace.size(); ++i)
        EXPECT_LE(byPlace[i - 1].ImageOffset + byPlace[i - 1].Length, byPlace[i].ImageOffset);
}

// Writes count new bytes at offset of the file found at path and checks the image
// with the tools: mcopy shows exactly them, cmp -l finds exactly count bytes changed,
// and (for a bare volume) fsck.fat finds nothing. expected is the file's content,
// updated here.
void WriteAndCheck(const std::string& image, const std::string& mtoolsImage,
                   const std::string& path, const ImageFile& file, std::uint64_t offset,
                   std::size_t count, Bytes& expected, bool fsck) {
    // Guards the indexing of expected below. ASSERT returns from this helper only, so the calling
    // test goes on after the recorded failure.
    ASSERT_LE(offset + count, expected.size());
    Bytes patch(count);
    // The mask runs from 0x5A to 0x60 and is never zero, so each patched byte differs from the old
    // one. That is what lets the byte count from ChangedBytes equal count exactly; a patch that
    // happened to repeat an old byte would make it fall short.
    for (std::size_t i = 0; i < count; ++i)
        patch[i] = static_cast<std::uint8_t>(expected[static_cast<std::size_t>(offset) + i] ^
                                             (0x5A + i % 7));
    // Taken before the write, as the base for the comparison after it. Holes stay holes in the
    // copy, which keeps it cheap for the large, mostly empty images.
    TOOL("cp", "--sparse=always", image, "before.img");
    {
        // Lives in its own block, so the descriptor is closed before the tools open the image.
        Image img(image);
        std::size_t written = 0;
        ASSERT_TRUE(WriteImageFile(img.Fd, file, offset, patch.data(), count, written));
        EXPECT_EQ(written, count);
    }
    // Carries the patch into the caller's copy, so that several calls on the same file build on
    // each other: the second call in the fragmented test expects the bytes of the first as well.
    std::copy(patch.begin(), patch.end(), expected.begin() + static_cast<std::ptrdiff_t>(offset));
    EXPECT_EQ(ReadWithMtools(mtoolsImage, path), expected);
    EXPECT_EQ(ChangedBytes("before.img", image).size(), count);
    // Left out for a partitioned disk, whose first sector is a partition table and not the start
    // of a volume. With -n fsck.fat only reports and repairs nothing, so the image stays as the
    // write left it.
    if (fsck) {
        const ToolResult checked = RunTool({"fsck.fat", "-n", image});
        EXPECT_EQ(checked.Status, 0) << checked.Output;
    }
    unlink("before.img");
}

// The first count bytes of a file (all of it when shorter), and its size: images
// run to hundreds of megabytes, mostly holes, and are not read whole.
Bytes ReadHead(const std::string& name, std::size_t count) {
    Bytes bytes(count);
    const int fd = open(name.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << name;
    // A failed open or read gives an empty result beside the recorded failure; a short file gives
    // the bytes it has.
    const ssize_t n = fd < 0 ? 0 : pread(fd, bytes.data(), count, 0);
    if (fd >= 0) close(fd);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

std::uint64_t SizeOf(const std::string& name) {
    struct stat info;
    EXPECT_EQ(stat(name.c_str(), &info), 0) << name;
    return static_cast<std::uint64_t>(info.st_size);
}

// A copy of an image with bytes written over it at offset.
void CopyWith(const std::string& from, const std::string& to, std::uint64_t offset,
              const Bytes& bytes) {
    // The copy needs another name than its source, as cp refuses to copy a file onto itself.
    // Callers that change an image in two steps therefore go through a second name. Opening
    // without O_TRUNC keeps everything outside the patched range.
    TOOL("cp", "--sparse=always", from, to);
    const int fd = open(to.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << to;
    EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// Reads the low byte first, as FAT stores its numbers: 0x00 0x02 gives 512. The caller sees to it
// that at + 1 lies inside the buffer.
std::uint16_t Le16At(const Bytes& b, std::size_t at) { return Le16(b.data() + at); }

// Faults and call counts in the file layer are global to the process, so they are cleared on both
// sides of each test; a fault left armed would otherwise strike in the next one. gtest builds a
// new fixture object per test, so the environment setting and the temporary directory exist before
// SetUp runs and last until after TearDown.
class DiskImageTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetFileIo(); }
    void TearDown() override { ResetFileIo(); }
    EnvSetting SkipCheck{"MTOOLS_SKIP_CHECK", "1"};  // mtools: no geometry checks
    TempDir Dir;
};

}  // namespace

TEST_F(DiskImageTest, MapsTheFileOnEveryKindOfVolume) {
    REQUIRE_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mmd", "cmp");
    struct Case {
        const char* What;
        std::vector<std::string> Format;  // mkfs.fat's arguments before the image
        const char* Kilobytes;
    };
    // The sizes are in KiB and chosen with the FAT type in mind, which depends on the number of
    // clusters. FAT32 needs at least 65,525 of them: 300000 KiB in 4096-byte clusters gives 75,000
    // before the FATs are taken off, and 40960 KiB in 512-byte clusters gives 81,920. A much
    // smaller image or larger clusters would fall below the limit.
    const Case cases[] = {
        {"FAT12 floppy", {}, "1440"},
        {"FAT16", {"-F", "16"}, "16384"},
        {"FAT32", {"-F", "32", "-S", "512", "-s", "1"}, "40960"},
        {"FAT16, 2048-byte sectors", {"-S", "2048"}, "65536"},
        {"FAT32, 4096-byte sectors", {"-F", "32", "-S", "4096", "-s", "1"}, "300000"},
        {"a boot sector that holds a partition table too", {"--mbr=y"}, "1440"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // mkfs.fat takes the options first, then the image's name and its size, so the case's own
        // arguments go in between. The list is only known at run time, hence RunTool with a vector
        // here.
        std::vector<std::string> mkfs = {"mkfs.fat", "-C"};
        mkfs.insert(mkfs.end(), c.Format.begin(), c.Format.end());
        mkfs.insert(mkfs.end(), {"img", c.Kilobytes});
        // With -C mkfs.fat creates the image itself and refuses a name that exists, so the image
        // of the previous case has to go first.
        unlink("img");
        const ToolResult made = RunTool(mkfs);
        ASSERT_EQ(made.Status, 0) << made.Output;
        Bytes exe = MakeExe(70000, 7);
        WriteBytes("ZOL.EXE", exe);
        WriteBytes("OTHER.EXE", MakeExe(3000, 8));
        TOOL("mmd", "-i", "img", "::/ZOL");
        TOOL("mcopy", "-i", "img", "OTHER.EXE", "::/OTHER.EXE");
        TOOL("mcopy", "-i", "img", "ZOL.EXE", "::/ZOL/ZOL.EXE");

        ImageFile byPath, bySearch;
        // The path is given in mixed case and the reader answers with the names as the directory
        // stores them. The second lookup, without a path, has to arrive at the same file by
        // searching the tree.
        ASSERT_EQ(Find("img", PathQuery("/zol/Zol.exe"), byPath).Cause, ImageCause::None);
        ASSERT_EQ(Find("img", ImageQuery{}, bySearch).Cause, ImageCause::None);
        EXPECT_EQ(byPath.Path, "/ZOL/ZOL.EXE");
        EXPECT_EQ(bySearch.Path, "/ZOL/ZOL.EXE");
        EXPECT_EQ(byPath.Size, exe.size());
        EXPECT_EQ(byPath.Extents.size(), 1u) << "a file written in one piece is one extent";
        ExpectSoundExtents(byPath, SizeOf("img"));
        // Compared with mtools as an independent reader first, then with the bytes that were
        // copied in.
        EXPECT_EQ(ReadThrough("img", bySearch), ReadWithMtools("img", "/ZOL/ZOL.EXE"));
        EXPECT_EQ(ReadThrough("img", byPath), exe);

        // A block of 118 bytes across a cluster boundary (the volume's own numbers).
        const Bytes boot = ReadHead("img", 512);
        // Byte 11 of the boot sector holds the bytes per sector and byte 13 the sectors per
        // cluster. With 512-byte clusters the write below starts at 3 * 512 - 50 = 1486 and ends
        // at 1604, so 50 bytes fall before the boundary at 1536 and 68 after it.
        const std::size_t cluster = std::size_t{Le16At(boot, 11)} * boot[13];
        WriteAndCheck("img", "img", "/ZOL/ZOL.EXE", byPath, cluster * 3 - 50, 118, exe, true);
        // The neighbouring file, copied in first, must come through the write unchanged.
        EXPECT_EQ(ReadWithMtools("img", "/OTHER.EXE"), MakeExe(3000, 8));
    }
}

TEST_F(DiskImageTest, MapsAFragmentedFileRunByRun) {
    REQUIRE_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mmd", "mdel", "cmp");
    TOOL("mkfs.fat", "-C", "img", "360");
    // ZOL.EXE copied into the holes of every other deleted small file.
    LeaveHoles("img", 40);
    Bytes exe = MakeExe(30000, 3);
    WriteBytes("ZOL.EXE", exe);
    TOOL("mcopy", "-i", "img", "ZOL.EXE", "::/ZOL.EXE");

    ImageFile file;
    ASSERT_EQ(Find("img", ImageQuery{}, file).Cause, ImageCause::None);
    // More than two runs are needed for the rest of the test, which takes one seam from Extents[1]
    // and another from Extents[2]. If the holes were not spread out, the file would lie in one
    // piece and nothing here would be tried.
    EXPECT_GT(file.Extents.size(), 2u);
    ExpectSoundExtents(file, SizeOf("img"));
    EXPECT_EQ(ReadThrough("img", file), ReadWithMtools("img", "/ZOL.EXE"));
    EXPECT_EQ(ReadThrough("img", file), exe);
    // Reads and writes that start inside one run and end in the next.
    const std::uint64_t seam = file.Extents[1].FileOffset;
    Image img("img", O_RDONLY);
    Bytes part(200);
    std::size_t got = 0;
    // 100 bytes from the end of the first run and 100 from the start of the second, in one call
    // that has to switch image offsets halfway.
    ASSERT_TRUE(ReadImageFile(img.Fd, file, seam - 100, part.data(), part.size(), got));
    EXPECT_EQ(got, part.size());
    EXPECT_TRUE(std::equal(part.begin(), part.end(),
                           exe.begin() + static_cast<std::ptrdiff_t>(seam - 100)));
    // 60 bytes before the seam and 58 after it.
    WriteAndCheck("img", "img", "/ZOL.EXE", file, seam - 60, 118, exe, true);
    const std::uint64_t later = file.Extents[2].FileOffset;
    // 1000 bytes on either side of the start of the third run. exe already holds the patch of the
    // call above, so this also checks that the first write is still there.
    WriteAndCheck("img", "img", "/ZOL.EXE", file, later - 1000, 2000, exe, true);
}

TEST_F(DiskImageTest, ReadsAndWritesOnlyInsideTheFile) {
    REQUIRE_TOOLS("mkfs.fat", "mcopy", "cmp");
    TOOL("mkfs.fat", "-C", "img", "1440");
    Bytes exe = MakeExe(5000, 11);
    WriteBytes("ZOL.EXE", exe);
    TOOL("mcopy", "-i", "img", "ZOL.EXE", "::/ZOL.EXE");
    ImageFile file;
    ASSERT_EQ(Find("img", ImageQuery{}, file).Cause, ImageCause::None);
    // Copied while the image is untouched; ChangedBytes compares against it at the end.
    TOOL("cp", "img", "before.img");
    Image img("img");
    Bytes buffer(300, 0xEE);
    // 99 is none of the counts expected below, so a call that failed to set it would show.
    std::size_t moved = 99;
    // Reads stop at the file's end; a write that would go past it writes nothing.
    ASSERT_TRUE(ReadImageFile(img.Fd, file, 4900, buffer.data(), buffer.size(), moved));
    // 300 bytes were asked for at 4900, but 5000 - 4900 leaves 100. The shortened read still
    // counts as a success.
    EXPECT_EQ(moved, 100u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 100, exe.begin() + 4900));
    // Starting exactly at the end is a successful read of nothing, not an error.
    ASSERT_TRUE(ReadImageFile(img.Fd, file, 5000, buffer.data(), buffer.size(), moved));
    EXPECT_EQ(moved, 0u);
    // The three ways to pass the end of 5000 bytes: starting inside and ending at 5018, starting
    // at the end, and starting beyond it. None may be cut down to a partial write, since moved has
    // to be 0. errno is cleared first, so that EFBIG can only come from this call.
    for (const std::uint64_t offset : {4900ull, 5000ull, 6000ull}) {
        errno = 0;
        EXPECT_FALSE(WriteImageFile(img.Fd, file, offset, buffer.data(), 118, moved));
        EXPECT_EQ(errno, EFBIG);
        EXPECT_EQ(moved, 0u);
    }
    // 4882 + 118 = 5000, the last offset at which the block still fits.
    EXPECT_TRUE(WriteImageFile(img.Fd, file, 4882, buffer.data(), 118, moved));
    EXPECT_EQ(ChangedBytes("before.img", "img").size(),
              static_cast<std::size_t>(std::count_if(exe.begin() + 4882, exe.end(),
                                                     [](std::uint8_t b) { return b != 0xEE; })));
}

// A whole disk: primaries and logicals, numbered as fdisk numbers them; sfdisk's own
// listing tells where each lies, and mtools reads each volume there.
TEST_F(DiskImageTest, FindsVolumesOnAPartitionedDisk) {
    REQUIRE_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mmd", "sfdisk", "cmp");
    // A sparse file: the 96 MiB take up space only where something is written.
    TOOL("truncate", "-s", "96M", "disk");
    // 1: FAT16; 2: FAT12 though typed Linux; 3: extended, holding 5: typed Linux but
    // empty, 6: FAT32, 7: typed FAT16 but never formatted.
    {
        // The extended partition takes what is left after the first two, some 83 MiB, and the
        // logical ones after it lie inside. The type bytes are partly at odds with the contents on
        // purpose, so that the test can tell a reader that looks into a partition from one that
        // trusts its type.
        const std::string script =
            "label: dos\n"
            "start=2048, size=8M, type=6\n"
            "size=4M, type=83\n"
            "size=+, type=5\n"
            "size=4M, type=83\n"
            "size=40M, type=c\n"
            "size=4M, type=6\n";
        WriteBytes("layout", Bytes(script.begin(), script.end()));
    }
    const ToolResult parted = RunTool({"sfdisk", "disk"}, "layout");
    ASSERT_EQ(parted.Status, 0) << parted.Output;
    // Where sfdisk says each partition starts, in 512-byte sectors.
    const ToolResult listed = RunTool({"sfdisk", "-d", "disk"});
    ASSERT_EQ(listed.Status, 0) << listed.Output;
    // Filled from the dump by partition number. A line such as "disk1 : start= 2048" yields both
    // numbers and sets start[1] to 2048; the header lines do not match and are passed over.
    std::map<int, std::uint64_t> start;
    std::istringstream lines(listed.Output);
    for (std::string line; std::getline(lines, line);) {
        unsigned number;
        unsigned long long sector;
        if (std::sscanf(line.c_str(), "disk%u : start= %llu", &number, &sector) == 2)
            start[static_cast<int>(number)] = sector;
    }
    // The numbers are 1, 2, 3, 5, 6 and 7. Logical partitions count from 5 even though only three
    // primary slots are in use, so 4 is missing.
    ASSERT_EQ(start.size(), 6u) << listed.Output;
    // mtools takes a volume inside a larger image as name@@byte offset. A start at sector 2048
    // gives disk@@1048576.
    const auto at = [&](int n) { return "disk@@" + std::to_string(start[n] * 512); };
    // mkfs.fat counts --offset in 512-byte sectors but the size in KiB: 8192, 4096 and 40960 KiB
    // fill the partitions of 8, 4 and 40 MiB.
    TOOL("mkfs.fat", "-F", "16", "-s", "1", "--offset", std::to_string(start[1]), "disk", "8192");
    TOOL("mkfs.fat", "-F", "12", "--offset", std::to_string(start[2]), "disk", "4096");
    TOOL("mkfs.fat", "-F", "32", "-s", "1", "--offset", std::to_string(start[6]), "disk", "40960");
    Bytes first = MakeExe(9000, 1), sixth = MakeExe(20000, 6);
    WriteBytes("ONE.EXE", first);
    WriteBytes("SIX.EXE", sixth);
    TOOL("mcopy", "-i", at(1), "ONE.EXE", "::/ZOL.EXE");
    TOOL("mmd", "-i", at(6), "::/DOS");
    TOOL("mcopy", "-i", at(6), "SIX.EXE", "::/DOS/ZOL.EXE");

    ImageFile file;
    ImageFailure f = Find("disk", ImageQuery{}, file);
    // Without a partition number the reader does not guess between volumes, although only two of
    // the three hold a ZOL.EXE.
    EXPECT_EQ(f.Cause, ImageCause::SeveralVolumes);
    // Partition 2 is listed in spite of its Linux type, and 7 is missing in spite of its FAT16
    // type: what counts is the volume found inside.
    EXPECT_EQ(f.Found, (std::vector<std::string>{"1", "2", "6"}));
    EXPECT_EQ(ImageMessage(f, "disk"),
              "disk has 3 FAT volumes (partitions 1, 2 and 6); pick one with --partition");
    EXPECT_TRUE(file.Extents.empty());

    ASSERT_EQ(Find("disk", PartitionQuery(6), file).Cause, ImageCause::None);
    EXPECT_EQ(file.Path, "/DOS/ZOL.EXE");
    // Extents count from the start of the image and not of the partition, so the descriptor of the
    // whole disk can be used with them directly.
    EXPECT_GE(file.Extents.front().ImageOffset, start[6] * 512);
    EXPECT_EQ(ReadThrough("disk", file), ReadWithMtools(at(6), "/DOS/ZOL.EXE"));
    EXPECT_EQ(ReadThrough("disk", file), sixth);
    WriteAndCheck("disk", at(6), "/DOS/ZOL.EXE", file, 1000, 118, sixth, false);

    ASSERT_EQ(Find("disk", PathQuery("\\zol.exe", 1), file).Cause, ImageCause::None);
    EXPECT_EQ(ReadThrough("disk", file), ReadWithMtools(at(1), "/ZOL.EXE"));
    EXPECT_EQ(ReadThrough("disk", file), first);
    WriteAndCheck("disk", at(1), "/ZOL.EXE", file, 4000, 118, first, false);
    // sixth includes the patch that WriteAndCheck made to it, so this shows both that the earlier
    // write lasted and that the later one stayed in partition 1.
    EXPECT_EQ(ReadWithMtools(at(6), "/DOS/ZOL.EXE"), sixth) << "the other volume is untouched";

    struct Case {
        int Partition;
        ImageCause Cause;
        std::string Message;
    };
    // One cause covers two situations that the message keeps apart: 4 and 8 have no entry in the
    // tables, while 3, 5 and 7 exist but hold no FAT volume. Partition 2 differs from both, being
    // a good volume without the file.
    const Case cases[] = {
        {2, ImageCause::NotFound, "disk: no ZOL.EXE in partition 2"},
        {3, ImageCause::NoSuchPartition,
         "disk: partition 3 holds no FAT volume (its FAT volumes: partitions 1, 2 and 6)"},
        {4, ImageCause::NoSuchPartition,
         "disk has no partition 4 (its FAT volumes: partitions 1, 2 and 6)"},
        {5, ImageCause::NoSuchPartition,
         "disk: partition 5 holds no FAT volume (its FAT volumes: partitions 1, 2 and 6)"},
        {7, ImageCause::NoSuchPartition,
         "disk: partition 7 holds no FAT volume (its FAT volumes: partitions 1, 2 and 6)"},
        {8, ImageCause::NoSuchPartition,
         "disk has no partition 8 (its FAT volumes: partitions 1, 2 and 6)"},
    };
    for (const Case& c : cases) {
        f = Find("disk", PartitionQuery(c.Partition), file);
        EXPECT_EQ(f.Cause, c.Cause) << c.Partition;
        EXPECT_EQ(ImageMessage(f, "disk"), c.Message);
    }

    // The first EBR linking to itself: the logical partitions loop.
    CopyWith("disk", "looped", start[3] * 512 + 446 + 16 + 8, Bytes(4, 0));
    // The zeros written above are the start field of the second entry: the table begins at byte
    // 446, an entry takes 16 bytes, and the start lies 8 bytes into it. Links count from the start
    // of the extended partition, so 0 leads back to the first EBR.
    f = Find("looped", ImageQuery{}, file);
    EXPECT_EQ(f.Cause, ImageCause::DamagedTable);
    EXPECT_EQ(ImageMessage(f, "looped"),
              "looped: damaged partition table (the chain of logical partitions loops)");
    // A logical number can only be settled by walking the chain, so the loop has to be reported
    // instead of a missing partition.
    EXPECT_EQ(Find("looped", PartitionQuery(9), file).Cause, ImageCause::DamagedTable);
    EXPECT_EQ(Find("looped", PartitionQuery(1), file).Cause, ImageCause::None)
        << "a primary partition does not depend on the chain";

    // Partition 2 made smaller than its volume.
    CopyWith("disk", "cut", 446 + 16 + 12, Bytes{100, 0, 0, 0});
    // Offset 446 + 16 + 12 is the size field of the second entry. It now says 100 sectors, 51,200
    // bytes, while the boot sector still describes a volume of 4096 KiB, which is the 4194304
    // bytes in the message.
    f = Find("cut", PartitionQuery(2), file);
    EXPECT_EQ(f.Cause, ImageCause::Damaged);
    EXPECT_EQ(ImageMessage(f, "cut"),
              "cut: damaged file system in partition 2 (the volume's "
              "4194304 bytes run past the end of its partition)");
}

TEST_F(DiskImageTest, TellsWhatHoldsNoFatVolume) {
    REQUIRE_TOOLS("mkfs.fat", "sfdisk", "qemu-img");
    // A good volume without a ZOL.EXE. An image converted from it answers NotFound only if the
    // reader got through the container to the root directory; failing to see the volume would give
    // NoVolume.
    TOOL("mkfs.fat", "-C", "floppy", "1440");
    TOOL("truncate", "-s", "8M", "gpt");
    const std::string script = "label: gpt\nstart=2048, size=4M\n";
    WriteBytes("layout", Bytes(script.begin(), script.end()));
    ASSERT_EQ(RunTool({"sfdisk", "gpt"}, "layout").Status, 0);
    // There is a real FAT volume at sector 2048, so the refusal comes from the GPT and not from an
    // empty disk.
    TOOL("mkfs.fat", "--offset", "2048", "gpt", "4096");
    TOOL("truncate", "-s", "1M", "zeros");
    // Shorter than one sector, and filled with the byte that commonly opens a boot sector, so
    // neither a full read nor a look at the first byte may be relied on.
    WriteBytes("tiny", Bytes(100, 0xEB));
    WriteBytes("empty", Bytes{});
    TOOL("qemu-img", "create", "-q", "-f", "qcow2", "disk.qcow2", "10M");
    TOOL("qemu-img", "convert", "-O", "vdi", "floppy", "disk.vdi");
    TOOL("qemu-img", "convert", "-O", "vmdk", "floppy", "disk.vmdk");
    TOOL("qemu-img", "convert", "-O", "vmdk", "-o", "subformat=twoGbMaxExtentSparse", "floppy",
         "split.vmdk");
    TOOL("qemu-img", "convert", "-O", "vpc", "floppy", "disk.vhd");
    TOOL("qemu-img", "convert", "-O", "vhdx", "floppy", "disk.vhdx");
    struct Case {
        const char* Image;
        ImageCause Cause;
        const char* Message;
    };
    // The qcow2 image was created empty, which is why it gives NoVolume, whereas the VDI and VHD
    // images hold the converted floppy and give NotFound. For the containers that are not read,
    // the message has to name the format it recognised.
    const Case cases[] = {
        // Containers read in place: what they hold.
        {"disk.qcow2", ImageCause::NoVolume, "disk.qcow2: no FAT volume in it"},
        {"disk.vdi", ImageCause::NotFound, "no ZOL.EXE in disk.vdi"},
        {"disk.vhd", ImageCause::NotFound, "no ZOL.EXE in disk.vhd"},
        // Containers only QEMU reads here.
        {"disk.vmdk", ImageCause::NeedsBlockLayer,
         "disk.vmdk: it is a sparse VMDK; only QEMU's block layer can patch that"},
        {"split.vmdk", ImageCause::NeedsBlockLayer,
         "split.vmdk: it is a VMDK of type twoGbMaxExtentSparse; only QEMU's block layer can "
         "patch that"},
        {"disk.vhdx", ImageCause::NeedsBlockLayer,
         "disk.vhdx: it is a VHDX image; only QEMU's block layer can patch that"},
        {"gpt", ImageCause::NoVolume,
         "gpt: no FAT volume in it (its partition table is GPT, which is not read)"},
        {"zeros", ImageCause::NoVolume, "zeros: no FAT volume in it"},
        {"tiny", ImageCause::NoVolume, "tiny: no FAT volume in it"},
        {"empty", ImageCause::NoVolume, "empty: no FAT volume in it"},
        {"floppy", ImageCause::NotFound, "no ZOL.EXE in floppy"},
    };
    for (const Case& c : cases) {
        ImageFile file;
        const ImageFailure f = Find(c.Image, ImageQuery{}, file);
        EXPECT_EQ(f.Cause, c.Cause) << c.Image;
        EXPECT_EQ(ImageMessage(f, c.Image), c.Message);
    }
    ImageFile file;
    // A partition number on a bare volume is refused and not ignored, even though there is only
    // one volume it could mean.
    const ImageFailure f = Find("floppy", PartitionQuery(1), file);
    EXPECT_EQ(f.Cause, ImageCause::NoSuchPartition);
    EXPECT_EQ(ImageMessage(f, "floppy"), "floppy has no partition table; leave out --partition");
}

// Names as DOS matches them: 8.3 names without regard to case, long names as Windows
// matches them, deleted entries, volume labels and directories passed over.
TEST_F(DiskImageTest, MatchesNamesAsDosDoes) {
    REQUIRE_TOOLS("mkfs.fat", "mcopy", "mmd", "mdel");
    // The label is the 11 bytes that a directory stores for the name ZOL.EXE. It puts an entry in
    // the root that matches by name and can be told from the file only by its attribute.
    TOOL("mkfs.fat", "-C", "-n", "ZOL     EXE", "img", "1440");
    Bytes exe = MakeExe(2000, 21), other = MakeExe(2100, 22);
    WriteBytes("ZOL.EXE", exe);
    WriteBytes("other", other);
    TOOL("mcopy", "-i", "img", "other", "::/ZOL.EXE");  // deleted below, before the real one
    TOOL("mcopy", "-i", "img", "other", "::/a long name.txt");
    // Deleting only marks the entry, which stays in the directory ahead of the real file. The two
    // contents differ in size, 2100 against 2000 bytes, so picking the wrong one would show.
    TOOL("mdel", "-i", "img", "::/ZOL.EXE");
    TOOL("mcopy", "-i", "img", "ZOL.EXE", "::/Zol.Exe");           // a long name entry first
    TOOL("mmd", "-i", "img", "::/SUB", "::/SUB/ZOL.EXE", "::/B");  // a directory called ZOL.EXE

    ImageFile file;
    ImageFailure f = Find("img", ImageQuery{}, file);
    ASSERT_EQ(f.Cause, ImageCause::None) << ImageMessage(f, "img");
    // The file was copied in as Zol.Exe, but the path is built from the short names, which are in
    // capitals.
    EXPECT_EQ(file.Path, "/ZOL.EXE");
    EXPECT_EQ(ReadThrough("img", file), exe);

    // A second match makes the search ambiguous. The root's own file is listed before the one in
    // the subdirectory, and both are named in the message so that the user can choose.
    TOOL("mcopy", "-i", "img", "other", "::/B/zol.exe");
    f = Find("img", ImageQuery{}, file);
    EXPECT_EQ(f.Cause, ImageCause::SeveralFound);
    EXPECT_EQ(f.Found, (std::vector<std::string>{"/ZOL.EXE", "/B/ZOL.EXE"}));
    EXPECT_EQ(ImageMessage(f, "img"),
              "img holds ZOL.EXE in /ZOL.EXE and /B/ZOL.EXE; name one with --file");
    // file still held the result of the earlier lookup; an ambiguous search has to empty it, so
    // that no caller goes on with an old match.
    EXPECT_TRUE(file.Path.empty());

    struct Case {
        const char* Path;
        const char* Found;  // nullptr: NotFound
    };
    // In "//SUB/../b/./ZOL.EXE" the empty parts and the single dot drop out and ".." leads back
    // from SUB to the root, which leaves /b/ZOL.EXE. The last two cases check that a name too long
    // for 8.3 is not cut to fit: ZOL.EXEC must not turn into ZOL.EXE. "/" names no file at all.
    const Case cases[] = {
        {"/B/ZOL.EXE", "/B/ZOL.EXE"},
        {"\\b\\Zol.exe", "/B/ZOL.EXE"},
        {"b/zol.exe", "/B/ZOL.EXE"},
        {"//SUB/../b/./ZOL.EXE", "/B/ZOL.EXE"},
        {"/zol.exe", "/ZOL.EXE"},
        {"/A LONG NAME.TXT", "/ALONGN~1.TXT"},  // its long name, in any case
        {"/a long name.txt", "/ALONGN~1.TXT"},
        {"/ALONGN~1.TXT", "/ALONGN~1.TXT"},
        {"/SUB/ZOL.EXE", nullptr},  // a directory
        {"/ZOL.EXE/X", nullptr},    // a file is no directory
        {"/B", nullptr},
        {"/", nullptr},
        {"/ZOL.EXE.", "/ZOL.EXE"},  // as Windows takes a trailing dot
        {"/A LONG NAME", nullptr},
        {"/ZOLZOLZOL.EXE", nullptr},
        {"/ZOL.EXEC", nullptr},
    };
    for (const Case& c : cases) {
        f = Find("img", PathQuery(c.Path), file);
        if (c.Found) {
            EXPECT_EQ(f.Cause, ImageCause::None) << c.Path;
            EXPECT_EQ(file.Path, c.Found) << c.Path;
            EXPECT_EQ(ReadThrough("img", file), ReadWithMtools("img", c.Found)) << c.Path;
        } else {
            EXPECT_EQ(f.Cause, ImageCause::NotFound) << c.Path;
            // The message repeats the path as it was asked for, with its own case and slashes, and
            // not a tidied form.
            EXPECT_EQ(ImageMessage(f, "img"), std::string("no ") + c.Path + " in img");
        }
    }
    // Wanted replaces the name that a search without a path looks for. It is matched against short
    // names too, again in any case.
    ImageQuery other83;
    other83.Wanted = "alongn~1.txt";
    ASSERT_EQ(Find("img", other83, file).Cause, ImageCause::None);
    EXPECT_EQ(file.Path, "/ALONGN~1.TXT");
}

// Damage made by patching bytes of a good floppy, each fault named, and each one that
// fsck.fat too finds wrong.
TEST_F(DiskImageTest, RefusesEveryFaultOfTheChainsAndTheBootSector) {
    REQUIRE_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mmd");
    TOOL("mkfs.fat", "-C", "img", "1440");
    TOOL("mmd", "-i", "img", "::/ZOL");
    // 5000 bytes take nine full clusters and part of a tenth. On a fresh floppy they follow one
    // another, so the chain runs from s to s + 9, which the cases below count on.
    WriteBytes("ZOL.EXE", MakeExe(5000, 5));  // ten clusters of 512 bytes
    TOOL("mcopy", "-i", "img", "ZOL.EXE", "::/ZOL/ZOL.EXE");
    const Bytes good = ReadBytes("img");
    // The floppy's layout, read from its boot sector, and the two directory entries.
    const std::size_t fat = Le16At(good, 14) * 512u;
    // The regions lie in a row: reserved sectors, then the FATs (their number in byte 16, the
    // sectors of each at 22), then the root directory with 32 bytes per entry, then the data. With
    // 1 reserved sector, 2 FATs of 9 sectors and 224 entries, fat is 512, root 9728 and data
    // 16896.
    const std::size_t root = fat + good[16] * Le16At(good, 22) * 512u;
    const std::size_t data = root + Le16At(good, 17) * 32u;
    // Checks the computed offsets before anything is patched: the first root entry must be ZOL,
    // and the byte after its 11-character name, 0x10, marks a directory. Without this a wrong
    // offset would damage something else than the case says.
    ASSERT_EQ(std::memcmp(&good[root], "ZOL        \x10", 12), 0);
    const std::uint16_t dir = Le16At(good, root + 26);
    // Cluster numbers start at 2, so cluster 2 lies at data itself. The 64 bytes skip two entries
    // of 32.
    const std::size_t entry = data + (dir - 2u) * 512 + 64;  // after "." and ".."
    ASSERT_EQ(std::memcmp(&good[entry], "ZOL     EXE", 11), 0);
    const std::uint16_t s = Le16At(good, entry + 26);
    // FAT12 packs two 12-bit entries into three bytes. Cluster 4 sits at byte 6 in the low 12 bits
    // of the pair, cluster 5 at byte 7 in the high 12; the remaining four bits belong to the
    // neighbour and are kept. Setting 0xFFF over a pair of 0x1234 gives 0x1FFF for an even cluster
    // and 0xFFF4 for an odd one. Only the first FAT is changed, so the reader has to follow that
    // one.
    const auto setFat = [fat](Bytes& b, unsigned cluster, unsigned value) {
        const std::size_t at = fat + cluster * 3 / 2;
        const unsigned pair = Le16At(b, at);
        const unsigned now = cluster % 2 ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | value;
        b[at] = static_cast<std::uint8_t>(now);
        b[at + 1] = static_cast<std::uint8_t>(now >> 8);
    };
    // Writes 16 bits. The file size at offset 28 has 32, but the sizes used here stay below 65536,
    // so its upper half remains zero.
    const auto set16 = [](Bytes& b, std::size_t at, unsigned value) {
        b[at] = static_cast<std::uint8_t>(value);
        b[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    const std::string chain = "the FAT chain of /ZOL/ZOL.EXE ";
    // The fourth cluster of the file, where several cases cut or bend the chain; it is well inside
    // the ten clusters that the size needs.
    const std::string c3 = std::to_string(s + 3);
    struct Case {
        const char* What;
        std::function<void(Bytes&)> Patch;
        std::string Detail;
        bool FsckFinds = true;  // fsck.fat checks neither the image's end nor the media byte
    };
    // The numbers in the texts follow from the floppy. Its 2880 sectors less 33 for the boot
    // sector, FATs and root leave 2847 clusters, numbered 2 to 2848. A FAT of one sector holds 341
    // entries of 12 bits, two of them reserved, hence room for 339, while the shorter FATs leave
    // 2880 - 17 = 2863 clusters. An end mark in s + 3 leaves four clusters, s to s + 3. 6024 bytes
    // would need twelve clusters where the chain has ten.
    const Case cases[] = {
        {"a looping chain", [&](Bytes& b) { setFat(b, s + 3, s + 1); }, chain + "loops"},
        {"a chain leaving the volume", [&](Bytes& b) { setFat(b, s + 3, 0xFF0); },
         chain + "leaves the volume (cluster " + c3 + " links to 4080, outside 2..2848)"},
        {"a link to cluster 1", [&](Bytes& b) { setFat(b, s + 3, 1); },
         chain + "leaves the volume (cluster " + c3 + " links to 1, outside 2..2848)"},
        {"a bad cluster", [&](Bytes& b) { setFat(b, s + 3, 0xFF7); },
         chain + "holds cluster " + c3 + ", which is marked bad"},
        {"a free cluster", [&](Bytes& b) { setFat(b, s + 3, 0); },
         chain + "holds cluster " + c3 + ", which is marked free"},
        {"a loop out of the one cluster past the size",
         [&](Bytes& b) {
             // 3976 bytes need eight clusters, s to s + 7, so s + 8 is the first one past the
             // size. Its link back to s + 7 must still be noticed.
             set16(b, entry + 28, 5000 - 1024);
             setFat(b, s + 8, s + 7);
         },
         chain + "loops"},
        {"a loop within the size, met late by a loop check",
         [&](Bytes& b) { setFat(b, s + 9, s + 2); }, chain + "loops"},
        {"a chain shorter than the size", [&](Bytes& b) { setFat(b, s + 3, 0xFFF); },
         chain + "ends after 4 clusters, short of its 5000 bytes"},
        {"a size past the chain", [&](Bytes& b) { set16(b, entry + 28, 5000 + 1024); },
         chain + "ends after 10 clusters, short of its 6024 bytes"},
        {"a start cluster out of range", [&](Bytes& b) { set16(b, entry + 26, 3000); },
         chain + "starts at cluster 3000, outside 2..2848"},
        {"an empty file with a cluster", [&](Bytes& b) { set16(b, entry + 28, 0); },
         "/ZOL/ZOL.EXE has no bytes but starts at cluster " + std::to_string(s)},
        {"a file without a cluster", [&](Bytes& b) { set16(b, entry + 26, 0); },
         "/ZOL/ZOL.EXE has 5000 bytes but no cluster"},
        {"a directory's chain looping", [&](Bytes& b) { setFat(b, dir, dir); },
         "the FAT chain of directory /ZOL loops"},
        {"a directory's chain leaving the volume", [&](Bytes& b) { setFat(b, dir, 0xFF5); },
         "the FAT chain of directory /ZOL leaves the volume (cluster " + std::to_string(dir) +
             " links to 4085, outside 2..2848)"},
        {"a directory without a cluster", [&](Bytes& b) { set16(b, root + 26, 0); },
         "directory /ZOL has no cluster"},
        {"sectors per cluster not a power of two", [&](Bytes& b) { b[13] = 3; },
         "the boot sector gives 3 sectors per cluster"},
        {"an odd sector size", [&](Bytes& b) { set16(b, 11, 1000); },
         "the boot sector gives 1000 bytes per sector"},
        {"no reserved sectors", [&](Bytes& b) { set16(b, 14, 0); },
         "the boot sector gives no reserved sectors"},
        {"no FAT", [&](Bytes& b) { b[16] = 0; }, "the boot sector gives no FAT"},
        {"a media byte of no medium", [&](Bytes& b) { b[21] = 0x12; },
         "the boot sector gives media byte 0x12", false},
        // FAT12's fields after the FAT size of FAT32 are not zero: read as FAT32's,
        // the FATs are far too large.
        {"FATs of no sectors", [&](Bytes& b) { set16(b, 22, 0); },
         "the FATs and root directory leave no room for data in the volume's 2880 sectors"},
        {"FATs too small", [&](Bytes& b) { set16(b, 22, 1); },
         "the FAT has room for 339 clusters, but the volume holds 2863"},
        {"a volume larger than the image", [&](Bytes& b) { set16(b, 19, 2881); },
         "the volume's 1475072 bytes run past the end of the image", false},
        {"a root directory filling the volume", [&](Bytes& b) { set16(b, 17, 0xFFF0); },
         "the FATs and root directory leave no room for data in the volume's 2880 sectors"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case starts from the good image again, so the faults do not add up and the detail
        // can only name the one just made.
        Bytes bad = good;
        c.Patch(bad);
        WriteBytes("bad", bad);
        // Finding the file by path and finding it by search must both stop at the fault with the
        // same words; the search may not step over a damaged directory or file and report
        // NotFound.
        for (const ImageQuery& query : {PathQuery("/ZOL/ZOL.EXE"), ImageQuery{}}) {
            ImageFile file;
            const ImageFailure f = Find("bad", query, file);
            EXPECT_EQ(f.Cause, ImageCause::Damaged);
            EXPECT_EQ(f.Detail, c.Detail);
            // 0 because the image is a bare volume, so the message has no partition to name.
            EXPECT_EQ(f.Partition, 0);
            EXPECT_TRUE(file.Extents.empty() && file.Path.empty());
        }
        // With -n fsck.fat changes nothing and reports what it finds through its exit status.
        if (c.FsckFinds) {
            EXPECT_NE(RunTool({"fsck.fat", "-n", "bad"}).Status, 0) << "fsck.fat finds it too";
        }
    }
    ImageFile file;
    ImageFailure f;
    f.Cause = ImageCause::Damaged;
    f.Detail = cases[0].Detail;
    EXPECT_EQ(ImageMessage(f, "img"),
              "img: damaged file system (the FAT chain of /ZOL/ZOL.EXE loops)");
    // A chain longer than the size needs is left so by DOS: fine, the extents stop at
    // the size; what lies two clusters past it is not read, a loop there neither.
    Bytes longer = good;
    // Eight clusters hold the 3976 bytes, while the chain still has ten. In the second round s + 9
    // links back to s + 8, a loop that starts one step beyond the cluster after the size, unlike
    // the refused case above where s + 8 itself links back.
    set16(longer, entry + 28, 5000 - 1024);
    for (const bool looped : {false, true}) {
        if (looped) setFat(longer, s + 9, s + 8);
        WriteBytes("longer", longer);
        ASSERT_EQ(Find("longer", ImageQuery{}, file).Cause, ImageCause::None) << looped;
        EXPECT_EQ(file.Size, 5000u - 1024);
        ExpectSoundExtents(file, longer.size());
    }
}

// FAT32's entries: the top four bits are reserved and not part of the link, and the
// root directory is a chain of its own.
TEST_F(DiskImageTest, FollowsFat32ChainsAsFat32Defines) {
    REQUIRE_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mmd");
    TOOL("mkfs.fat", "-C", "-F", "32", "-S", "512", "-s", "1", "img", "40960");
    WriteBytes("ZOL.EXE", MakeExe(3000, 9));
    TOOL("mcopy", "-i", "img", "ZOL.EXE", "::/ZOL.EXE");
    // One MiB is enough for everything that gets patched: 40960 KiB are 81,920 sectors, so a FAT
    // of 4 bytes per cluster stays under 328 KB and two of them under 656 KB.
    const Bytes good = ReadHead("img", 1 << 20);  // the boot sector, FATs, root, file
    ImageFile file;
    ASSERT_EQ(Find("img", ImageQuery{}, file).Cause, ImageCause::None);
    const std::size_t fat = Le16At(good, 14) * 512u;
    // Turns the image offset back into a cluster number: the data begins after the reserved
    // sectors and two FATs, clusters are one sector of 512 bytes, and the first of them has number
    // 2.
    const std::uint64_t first =
        (file.Extents[0].ImageOffset - (fat + 2u * Le16At(good, 36) * 512u)) / 512 + 2;
    const std::uint32_t rootCluster = Le16At(good, 44);
    std::uint32_t total, fatSectors;
    std::memcpy(&total, &good[32], 4);
    std::memcpy(&fatSectors, &good[36], 4);
    // With one sector per cluster, the sectors left after the reserved ones and the FATs are the
    // clusters. Since numbering starts at 2, the highest number is their count plus 1.
    const std::string lastCluster =
        std::to_string(total - Le16At(good, 14) - good[16] * fatSectors + 1);
    // Writes all 32 bits of the entry, the reserved top four included, because some cases are
    // about just those bits. As in the FAT12 test, only the first FAT is touched.
    const auto setFat = [&](Bytes& b, std::uint64_t cluster, std::uint32_t value) {
        std::memcpy(&b[static_cast<std::size_t>(fat + cluster * 4)], &value, 4);
    };
    struct Case {
        const char* What;
        std::function<void(Bytes&)> Patch;
        std::string Detail;  // empty: found as before
    };
    // The 3000 bytes take six clusters, so first + 5 carries the end mark. 0xFFFFFFF7 with the top
    // four bits masked off is 0x0FFFFFF7, the bad mark; a reader comparing all 32 bits would take
    // it for something else. The version is kept in two bytes, and setting the upper one at 43
    // gives 1.0.
    const Case cases[] = {
        {"reserved bits set in a link",
         [&](Bytes& b) {
             setFat(b, first + 1, 0xF0000000u | static_cast<std::uint32_t>(first + 2));
         },
         ""},
        {"reserved bits set in an end mark", [&](Bytes& b) { setFat(b, first + 5, 0xAFFFFFFFu); },
         ""},
        {"a bad cluster", [&](Bytes& b) { setFat(b, first + 1, 0x0FFFFFF7u); },
         "the FAT chain of /ZOL.EXE holds cluster " + std::to_string(first + 1) +
             ", which is marked bad"},
        {"a bad mark seen through the reserved bits",
         [&](Bytes& b) { setFat(b, first + 1, 0xFFFFFFF7u); },
         "the FAT chain of /ZOL.EXE holds cluster " + std::to_string(first + 1) +
             ", which is marked bad"},
        {"a looping root directory", [&](Bytes& b) { setFat(b, rootCluster, rootCluster); },
         "the FAT chain of the root directory loops"},
        {"a root directory out of range", [&](Bytes& b) { b[44] = 1; },
         "the root directory starts at cluster 1, outside 2.." + lastCluster},
        {"a FAT32 layout with a fixed root directory", [&](Bytes& b) { b[17] = 16; },
         "the boot sector gives a FAT32 volume a fixed root directory"},
        {"an unknown version", [&](Bytes& b) { b[43] = 1; },
         "the boot sector gives FAT32 version 1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Bytes patched = good;
        c.Patch(patched);
        // Lays the patched first MiB over a copy of the image; the rest stays as it was, so img
        // serves all the cases.
        CopyWith("img", "patched", 0, patched);
        const ImageFailure f = Find("patched", ImageQuery{}, file);
        if (c.Detail.empty()) {
            EXPECT_EQ(f.Cause, ImageCause::None) << f.Detail;
            EXPECT_EQ(ReadThrough("patched", file), MakeExe(3000, 9));
        } else {
            EXPECT_EQ(f.Cause, ImageCause::Damaged);
            EXPECT_EQ(f.Detail, c.Detail);
        }
    }
}

// A FAT32 layout with too few clusters for FAT32 is FAT16 by Microsoft's rule, whose
// fields it does not fill: readers disagree on it, so it is refused.
TEST_F(DiskImageTest, RefusesAVolumeWhoseTypeIsInDoubt) {
    REQUIRE_TOOLS("mkfs.fat");
    // 8000 KiB are 16,000 sectors, which cannot make the 65,525 clusters that FAT32 requires,
    // whatever the cluster size.
    TOOL("mkfs.fat", "-C", "-F", "32", "img", "8000");
    ImageFile file;
    const ImageFailure f = Find("img", ImageQuery{}, file);
    EXPECT_EQ(f.Cause, ImageCause::Damaged);
    // rfind with position 0 tests only whether the text starts this way. The rest is left open,
    // and f.Detail is printed if the start differs.
    EXPECT_EQ(f.Detail.rfind("the boot sector has a FAT32 layout but ", 0), 0u) << f.Detail;
}

// Every read that fails is an I/O error, whichever it is; short transfers change
// nothing.
TEST_F(DiskImageTest, ReportsEveryFailedReadAndSurvivesShortOnes) {
    REQUIRE_TOOLS("mkfs.fat", "mcopy", "mmd");
    TOOL("mkfs.fat", "-C", "-F", "32", "-S", "512", "-s", "1", "img", "40960");
    TOOL("mmd", "-i", "img", "::/A", "::/A/B");
    Bytes exe = MakeExe(4000, 4);
    WriteBytes("ZOL.EXE", exe);
    TOOL("mcopy", "-i", "img", "ZOL.EXE", "::/A/B/ZOL.EXE");
    Image img("img");
    ImageFile clean;
    ResetFileIo();
    // Called on the open descriptor and not through Find, so the same descriptor serves every
    // round. This faultless run measures how many reads and seeks a lookup makes and gives the
    // extents to compare with.
    ASSERT_EQ(FindImageFile(img.Fd, ImageQuery{}, clean).Cause, ImageCause::None);
    const int reads = FileCallCounts[static_cast<int>(FileCall::Read)];
    const int seeks = FileCallCounts[static_cast<int>(FileCall::Seek)];
    ASSERT_GT(reads, 3);
    for (const FileCall call : {FileCall::Read, FileCall::Seek}) {
        // Fails the first call, then the second, and so on up to the last one of the clean run, so
        // each step of the lookup has its turn at failing.
        for (int n = 1; n <= (call == FileCall::Read ? reads : seeks); ++n) {
            // Also sets the call counts back, without which n would not count from the start of
            // this lookup.
            ResetFileIo();
            FileFault = {call, n, EIO, 0};
            ImageFile file;
            const ImageFailure f = FindImageFile(img.Fd, ImageQuery{}, file);
            EXPECT_EQ(f.Cause, ImageCause::IoError) << n;
            EXPECT_EQ(f.Error, EIO);
            // A lookup that broke off halfway must not leave part of the file's map behind.
            EXPECT_TRUE(file.Extents.empty());
        }
    }
    ResetFileIo();
    FileFault = {FileCall::Seek, 1, EIO, 0};
    ImageFile file;
    EXPECT_EQ(ImageMessage(FindImageFile(img.Fd, ImageQuery{}, file), "img"), "img: I/O error");

    ResetFileIo();
    // At most three bytes per call from here on. Each number or directory entry longer than that
    // arrives in pieces, and the 118-byte write below needs at least 40 calls; the results have to
    // be the same as with full transfers.
    FileFault.MaxTransfer = 3;
    ASSERT_EQ(FindImageFile(img.Fd, ImageQuery{}, file).Cause, ImageCause::None);
    EXPECT_EQ(file.Extents.size(), clean.Extents.size());
    EXPECT_EQ(file.Extents[0].ImageOffset, clean.Extents[0].ImageOffset);
    Bytes back(exe.size());
    std::size_t moved = 0;
    ASSERT_TRUE(ReadImageFile(img.Fd, file, 0, back.data(), back.size(), moved));
    EXPECT_EQ(back, exe);
    ASSERT_TRUE(WriteImageFile(img.Fd, file, 10, exe.data(), 118, moved));
    EXPECT_EQ(moved, 118u);

    ResetFileIo();
    // A failed transfer passes the system's error on in errno, with false as the result. The codes
    // differ from EIO, so a fixed error number would be noticed.
    FileFault = {FileCall::Read, 1, EACCES, 0};
    errno = 0;
    EXPECT_FALSE(ReadImageFile(img.Fd, file, 0, back.data(), back.size(), moved));
    EXPECT_EQ(errno, EACCES);
    ResetFileIo();
    FileFault = {FileCall::Write, 1, ENOSPC, 0};
    EXPECT_FALSE(WriteImageFile(img.Fd, file, 0, exe.data(), 118, moved));
    EXPECT_EQ(errno, ENOSPC);
    // The very first write failed, so nothing may be counted as moved.
    EXPECT_EQ(moved, 0u);
}

// A 2 GiB sparse FAT32 image: found by reading a few sectors, not the FAT nor the data.
TEST_F(DiskImageTest, ReadsOnlyTheSectorsOnTheWay) {
    REQUIRE_TOOLS("mkfs.fat", "mcopy", "mmd");
    TOOL("mkfs.fat", "-C", "-F", "32", "img", "2097152");
    TOOL("mmd", "-i", "img", "::/DOS", "::/DOS/ZOL", "::/GAMES");
    WriteBytes("ZOL.EXE", MakeExe(70000, 2));
    TOOL("mcopy", "-i", "img", "ZOL.EXE", "::/DOS/ZOL/ZOL.EXE");
    Image img("img", O_RDONLY);
    // Both ways of finding the file are held to the bound, since the search also has to look into
    // /GAMES or pass it by.
    for (const ImageQuery& query : {ImageQuery{}, PathQuery("/DOS/ZOL/ZOL.EXE")}) {
        ResetFileIo();
        FileFault.MaxTransfer = 4096;  // so that a large read counts as many
        ImageFile file;
        ASSERT_EQ(FindImageFile(img.Fd, query, file).Cause, ImageCause::None);
        // 40 reads of at most 4096 bytes come to no more than 160 KiB out of 2 GiB.
        EXPECT_LE(FileCallCounts[static_cast<int>(FileCall::Read)], 40);
    }
}

// Works on failures put together by hand, so it needs neither an image nor a tool and can reach
// messages that are hard to provoke on a disk.
TEST(ImageMessage, SaysWhatWentWrongInOneLine) {
    const auto make = [](ImageCause cause, std::string detail, int partition = 0,
                         std::vector<std::string> found = {}) {
        ImageFailure f;
        f.Cause = cause;
        f.Detail = std::move(detail);
        f.Partition = partition;
        f.Found = std::move(found);
        return f;
    };
    // Filled in separately, since make has no parameter for Error. EACCES gets a text of its own,
    // where EIO above reads only "I/O error".
    ImageFailure io = make(ImageCause::IoError, "");
    io.Error = EACCES;
    struct Case {
        ImageFailure Failure;
        const char* Message;
    };
    // Lists are joined with commas and a final "and", and a single partition is named in the
    // singular. Of six places the first four are named and the other 6 - 4 = 2 counted. The
    // NotAFatPartition detail selects "holds no FAT volume" over "has no partition", and for a
    // compressed image the detail is the program to unpack it with.
    const Case cases[] = {
        {make(ImageCause::None, ""), ""},
        {make(ImageCause::Compressed, "gzip"),
         "IMG is compressed with gzip; unpack it first: "
         "gzip -dc IMG > IMG.raw"},
        {make(ImageCause::NoVolume, ""), "IMG: no FAT volume in it"},
        {make(ImageCause::SeveralVolumes, "", 0, {"1", "5"}),
         "IMG has 2 FAT volumes (partitions 1 and 5); pick one with --partition"},
        {make(ImageCause::NoSuchPartition, "", 3, {"1"}),
         "IMG has no partition 3 (its FAT volumes: partition 1)"},
        {make(ImageCause::NoSuchPartition, "", 3, {}),
         "IMG has no partition 3 (it holds no FAT volume)"},
        {make(ImageCause::NoSuchPartition, NotAFatPartition, 2, {"1", "5"}),
         "IMG: partition 2 holds no FAT volume (its FAT volumes: partitions 1 and 5)"},
        {make(ImageCause::Damaged, "the FAT chain of /ZOL.EXE loops", 5),
         "IMG: damaged file system in partition 5 (the FAT chain of /ZOL.EXE loops)"},
        {make(ImageCause::NotFound, "/ZOL/ZOL.EXE"), "no /ZOL/ZOL.EXE in IMG"},
        {make(ImageCause::NotFound, "ZOL.EXE", 6), "IMG: no ZOL.EXE in partition 6"},
        {make(ImageCause::SeveralFound, "ZOL.EXE", 1, {"/A/ZOL.EXE", "/B/ZOL.EXE", "/C/ZOL.EXE"}),
         "IMG holds ZOL.EXE in /A/ZOL.EXE, /B/ZOL.EXE and /C/ZOL.EXE of partition 1; name one "
         "with --file"},
        {make(ImageCause::SeveralFound, "ZOL.EXE", 0, {"/1", "/2", "/3", "/4", "/5", "/6"}),
         "IMG holds ZOL.EXE in /1, /2, /3, /4 and 2 more places; name one with --file"},
        {io, "IMG: permission denied"},
    };
    for (const Case& c : cases) EXPECT_EQ(ImageMessage(c.Failure, "IMG"), c.Message);
}

namespace {

// One 16-byte entry of a partition table.
Bytes TableEntryBytes(std::uint8_t type, std::uint32_t start, std::uint32_t size) {
    // The fields that are not set, the boot flag and the old cylinder addresses, stay zero.
    Bytes e(16, 0);
    e[4] = type;
    // Both numbers are stored low byte first, the start at offset 8 and the size at 12: a start of
    // 2048, 0x800, becomes 00 08 00 00.
    for (std::size_t i = 0; i < 4; ++i) {
        e[8 + i] = static_cast<std::uint8_t>(start >> (8 * i));
        e[12 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    return e;
}

// A table sector at sector: its entries, and the signature unless told otherwise.
void WriteTable(const std::string& image, std::uint64_t sector, const std::vector<Bytes>& entries,
                bool signature = true) {
    // Four entries of 16 bytes and the two signature bytes, the tail of a sector from byte 446 to
    // 512. At most four entries fit; missing ones stay zero, which makes them empty.
    Bytes table(66, 0);
    for (std::size_t i = 0; i < entries.size(); ++i)
        std::copy(entries[i].begin(), entries[i].end(), table.begin() + static_cast<long>(16 * i));
    if (signature) {
        table[64] = 0x55;
        table[65] = 0xAA;
    }
    // Opened without truncation, so only these 66 bytes of the disk change and tables can be
    // written one after another.
    const int fd = open(image.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << image;
    EXPECT_EQ(pwrite(fd, table.data(), table.size(), static_cast<off_t>(sector * 512 + 446)),
              static_cast<ssize_t>(table.size()));
    close(fd);
}

}  // namespace

// Odd chains of logical partitions, numbered as fdisk numbers them: sfdisk's listing
// of each says where each number lies; a FAT volume made there holds a ZOL.EXE of its
// own, which the reader must find under that number and no other.
TEST_F(DiskImageTest, NumbersOddLogicalPartitionsAsFdiskDoes) {
    REQUIRE_TOOLS("mkfs.fat", "mcopy", "sfdisk");
    constexpr std::uint32_t E = 20480;  // the extended partition's first sector
    // The two starts have different origins. A partition's start counts from the sector of the EBR
    // that lists it, a link's from E. In the usual chain the second EBR lies at 20480 + 40000 =
    // 60480 and its partition at 60480 + 2048 = 62528.
    const auto fat = [](std::uint32_t start) { return TableEntryBytes(6, start, 8192); };
    const auto link = [](std::uint32_t start) { return TableEntryBytes(5, start, 20000); };
    const Bytes none(16, 0);
    struct Ebr {
        std::uint32_t At;  // relative to E
        std::vector<Bytes> Entries;
        bool Signature = true;
    };
    struct Case {
        const char* What;
        std::vector<Ebr> Chain;
    };
    const Case cases[] = {
        {"the usual chain", {{0, {fat(2048), link(40000)}}, {40000, {fat(2048)}}}},
        {"the link first, the partition second",
         {{0, {link(40000), fat(2048)}}, {40000, {fat(2048)}}}},
        {"two links: the second is the partition, of an extended type",
         {{0, {link(40000), link(60000)}}, {40000, {fat(2048)}}}},
        {"only a link: no partition there", {{0, {link(40000)}}, {40000, {fat(2048)}}}},
        {"an empty first entry before the link", {{0, {none, link(40000)}}, {40000, {fat(2048)}}}},
        {"the partition and the link in the last slots",
         {{0, {none, none, fat(2048), link(40000)}}, {40000, {fat(2048)}}}},
        {"an entry of no sectors before the partition",
         {{0, {TableEntryBytes(6, 2048, 0), fat(4096), link(40000)}}, {40000, {fat(2048)}}}},
        {"a last EBR all zeros", {{0, {fat(2048), link(40000)}}, {40000, {}}}},
        {"an EBR without its signature",
         {{0, {fat(2048), link(40000)}}, {40000, {fat(2048)}, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        unlink("disk");
        TOOL("truncate", "-s", "64M", "disk");
        // The first partition is never formatted here; it only takes number 1. The extended one
        // ends at sector 120480, inside the 131,072 sectors of the 64 MiB disk.
        WriteTable("disk", 0, {fat(2048), TableEntryBytes(5, E, 100000)});
        for (const Ebr& ebr : c.Chain) WriteTable("disk", E + ebr.At, ebr.Entries, ebr.Signature);
        // The oracle: what sfdisk lists, number by number.
        const ToolResult listed = RunTool({"sfdisk", "--dump", "disk"});
        // Maps a partition number to its first sector and type. Only lines giving all four values
        // count, so sfdisk's header lines drop out.
        std::map<int, std::pair<unsigned long long, unsigned>> oracle;
        std::istringstream lines(listed.Output);
        for (std::string line; std::getline(lines, line);) {
            unsigned number, type;
            unsigned long long start, size;
            if (std::sscanf(line.c_str(), "disk%u : start= %llu, size= %llu, type=%x", &number,
                            &start, &size, &type) == 4)
                oracle[static_cast<int>(number)] = {start, type};
        }
        ASSERT_GE(oracle.size(), 2u) << listed.Output;
        for (const auto& [number, place] : oracle) {
            // Formats just the logical partitions of type 6. Primaries are passed over, and so is
            // a partition of an extended type, which has to stay without a volume.
            if (number < 5 || place.second != 6) continue;
            const std::string start = std::to_string(place.first);
            TOOL("mkfs.fat", "-F", "16", "-s", "1", "--offset", start, "disk", "4096");
            // The start sector serves as the seed, so each volume holds different bytes and the
            // check below can rebuild them from the listing. A partition found under the wrong
            // number would then give the wrong content.
            WriteBytes("ZOL.EXE", MakeExe(3000, static_cast<std::uint32_t>(place.first)));
            TOOL("mcopy", "-i", "disk@@" + std::to_string(place.first * 512), "ZOL.EXE",
                 "::/ZOL.EXE");
        }
        // Goes one past the highest number listed, so that a reader counting one partition too
        // many is caught as well.
        for (int number = 5; number <= oracle.rbegin()->first + 1; ++number) {
            SCOPED_TRACE("partition " + std::to_string(number));
            ImageFile file;
            const ImageFailure f = Find("disk", PartitionQuery(number), file);
            const auto it = oracle.find(number);
            // Numbers sfdisk does not list and those of another type end the same way, as no
            // volume was made in them.
            if (it == oracle.end() || it->second.second != 6) {
                EXPECT_EQ(f.Cause, ImageCause::NoSuchPartition) << ImageMessage(f, "disk");
                continue;
            }
            ASSERT_EQ(f.Cause, ImageCause::None) << ImageMessage(f, "disk");
            EXPECT_EQ(ReadThrough("disk", file),
                      MakeExe(3000, static_cast<std::uint32_t>(it->second.first)));
        }
    }
}

namespace {

// FAT32 entries of both FATs: first -> first + 1 -> ... through count clusters, the
// last one linking to last.
void PokeChain(const std::string& image, const ImageFile& any, std::uint32_t first,
               std::uint32_t count, std::uint32_t last) {
    // Needs a count of at least 1, because the last entry is overwritten below. With first 200000,
    // count 700000 and last 200001, the entries of clusters 200000 to 899998 link to their
    // successors and 899999 links back to 200001.
    std::vector<std::uint32_t> entries(count);
    for (std::uint32_t i = 0; i < count; ++i) entries[i] = first + i + 1;
    entries.back() = last;
    const int fd = open(image.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Writes the first FAT and each further copy alike, so the copies agree and the shape itself
    // is what the reader is tested on.
    std::vector<std::uint64_t> fats = {any.Volume.FatStart};
    fats.insert(fats.end(), any.Volume.Copies.begin(), any.Volume.Copies.end());
    const std::size_t bytes = entries.size() * 4;
    // An entry lies 4 bytes per cluster into its FAT, and 4ull makes the product 64 bits wide. One
    // write covers the whole run, as the entries are adjacent.
    for (const std::uint64_t fat : fats)
        EXPECT_EQ(pwrite(fd, entries.data(), bytes, static_cast<off_t>(fat + first * 4ull)),
                  static_cast<ssize_t>(bytes));
    close(fd);
}

}  // namespace

// Images made to cost: a root directory whose chain runs through most of the volume,
// a loop in ZOL.EXE's chain past its size, a directory of more entries than a
// directory can have, a size no ZOL.EXE has. Each is read or refused after a few
// reads, not after walking the FAT (make bench times them on full-sized images).
TEST_F(DiskImageTest, HostileShapesAreReadOrRefusedAtBoundedCost) {
    REQUIRE_TOOLS("mkfs.fat", "mcopy");
    // 512 MiB in clusters of one sector, over a million of them. The longest chain below ends at
    // cluster 999999, so a smaller volume would turn a costly chain into one that leaves the
    // volume.
    TOOL("mkfs.fat", "-C", "-F", "32", "-S", "512", "-s", "1", "base.img", "524288");
    const Bytes exe = MakeExe(3000, 31);  // six clusters
    WriteBytes("ZOL.EXE", exe);
    TOOL("mcopy", "-i", "base.img", "ZOL.EXE", "::/ZOL.EXE");
    ImageFile zol;
    ASSERT_EQ(Find("base.img", ImageQuery{}, zol).Cause, ImageCause::None);
    // Cluster number of the file's first byte, counted from the data start, where cluster 2 lies.
    const std::uint32_t s =
        static_cast<std::uint32_t>((zol.Extents[0].ImageOffset - zol.Volume.DataStart) / 512 + 2);
    const std::uint32_t root = zol.Volume.RootCluster, end = 0x0FFFFFFF;
    ASSERT_GT(zol.Volume.Clusters, 1000000u);
    // Shape alters the file img, which the loop has freshly copied. MaxReads limits the calls the
    // lookup may make on the result.
    struct Case {
        const char* What;
        std::function<void()> Shape;
        std::string Detail;  // empty: found, ZOL.EXE read as it is
        ImageCause Cause = ImageCause::Damaged;
        int MaxReads = 60;  // with reads of at most 4 KiB
    };
    const Case cases[] = {
        {"a root directory through 900,000 clusters",
         [&] {
             // One entry joins the root's first cluster to 100000, from where the chain runs on to
             // 999999. ZOL.EXE's entry is in the first cluster and a zero entry follows it, which
             // ends a directory, so the rest of the chain need not be walked.
             PokeChain("img", zol, root, 1, 100000);
             PokeChain("img", zol, 100000, 900000, end);
         },
         ""},
        {"a loop of 700,000 clusters two clusters past the size",
         [&] {
             // s + 5 is the last of the six clusters. The chain goes on to 200000 and from there
             // round between 200001 and 899999, all of it beyond the file's 3000 bytes.
             PokeChain("img", zol, s + 5, 1, 200000);
             PokeChain("img", zol, 200000, 700000, 200001);
         },
         ""},
        {"a directory of 65,537 entries",
         [&] {
             TOOL("mmd", "-i", "img", "::/BIG");
             // 4200 clusters of 16 entries make 67,200, more than the 65,536 allowed.
             PokeChain("img", zol, 300000, 4200, end);
             // /BIG's entry in the root: its first cluster becomes 300000, whose
             // clusters hold nothing but deleted entries.
             const Bytes rootBytes =
                 ReadHead("img", static_cast<std::size_t>(zol.Volume.DataStart + 4 * 512));
             // 0 stands for not found; it cannot be a match, as the search starts at the data
             // area. The first four sectors of that area are looked through, one entry of 32 bytes
             // at a time.
             std::size_t at = 0;
             for (std::size_t e = static_cast<std::size_t>(zol.Volume.DataStart);
                  e + 32 <= rootBytes.size(); e += 32)
                 if (std::memcmp(&rootBytes[e], "BIG        \x10", 12) == 0) at = e;
             ASSERT_NE(at, 0u);
             // FAT32 splits the first cluster over two fields, the high half at offset 20 and the
             // low half at 26: 0x0004 and 0x93E0. The patches go from img to img.new and back,
             // since CopyWith needs two names.
             CopyWith("img", "img.new", at + 20, Bytes{0x04, 0x00});  // 300000 = 0x493E0
             CopyWith("img.new", "img", at + 26, Bytes{0xE0, 0x93});
             // 0xE5 as the first byte of an entry marks it deleted. Unlike a zero it does not end
             // the directory, so the reader has to go on through all of them.
             const Bytes deleted(4200 * 512, 0xE5);
             CopyWith("img", "img.new", zol.Volume.DataStart + (300000ull - 2) * 512, deleted);
             TOOL("mv", "img.new", "img");
         },
         "directory /BIG lists more than 65536 entries", ImageCause::Damaged,
         // the 65,536 entries, one 512-byte cluster a read, and no more
         60 + 65536 * 32 / 512},
        {"a size of 20 MiB",
         [&] {
             // Makes sure the offset kept for the directory entry belongs to ZOL.EXE before its
             // size field, 28 bytes in, is overwritten. 0x01400000, low byte first, is 20971520.
             ASSERT_EQ(std::memcmp(zol.Entry, "ZOL     EXE", 11), 0);
             CopyWith("img", "img.new", zol.EntryOffset + 28, Bytes{0, 0, 0x40, 0x01});
             TOOL("mv", "img.new", "img");
         },
         "/ZOL.EXE", ImageCause::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TOOL("cp", "--sparse=always", "base.img", "img");
        c.Shape();
        ResetFileIo();
        // Set only after Shape has run and the counts are back at zero, so the count covers the
        // lookup alone.
        FileFault.MaxTransfer = 4096;  // so that a large read counts as many
        ImageFile file;
        const ImageFailure f = Find("img", ImageQuery{}, file);
        EXPECT_LE(FileCallCounts[static_cast<int>(FileCall::Read)], c.MaxReads);
        // Lifts the transfer limit once the reads have been counted, before the content is read
        // back.
        ResetFileIo();
        if (c.Detail.empty()) {
            ASSERT_EQ(f.Cause, ImageCause::None) << ImageMessage(f, "img");
            EXPECT_EQ(ReadThrough("img", file), exe);
        } else {
            EXPECT_EQ(f.Cause, c.Cause) << ImageMessage(f, "img");
            EXPECT_EQ(f.Detail, c.Detail);
        }
        unlink("img");
    }
    // For this cause Found carries the file's size as text, which the message sets against the
    // limit of 16 MiB.
    ImageFailure tooLarge;
    tooLarge.Cause = ImageCause::TooLarge;
    tooLarge.Detail = "/ZOL.EXE";
    tooLarge.Found = {"20971520"};
    EXPECT_EQ(ImageMessage(tooLarge, "img"),
              "img: /ZOL.EXE is 20971520 bytes, larger than a ZOL.EXE can be (16 MiB)");
}

// The search goes 64 directories deep, and says so when it found nothing within
// them; a path names a file at any depth.
TEST_F(DiskImageTest, TheSearchSaysHowDeepItLooked) {
    REQUIRE_TOOLS("mkfs.fat", "mcopy", "mmd");
    TOOL("mkfs.fat", "-C", "img", "1440");
    std::vector<std::string> mmd = {"mmd", "-i", "img"};
    std::string path = "::";
    // path grows by one level each time and a copy of it joins the arguments: ::/D, ::/D/D and so
    // on to 65 levels. Parents come before children, so one mmd command can make them all.
    for (int depth = 1; depth <= 65; ++depth) mmd.push_back(path += "/D");
    const ToolResult made = RunTool(mmd);
    ASSERT_EQ(made.Status, 0) << made.Output;
    const Bytes exe = MakeExe(1000, 41);
    WriteBytes("ZOL.EXE", exe);
    TOOL("mcopy", "-i", "img", "ZOL.EXE", path + "/ZOL.EXE");
    ImageFile file;
    ImageFailure f = Find("img", ImageQuery{}, file);
    EXPECT_EQ(f.Cause, ImageCause::NotFound);
    // The file lies in the 65th directory, one deeper than the search goes. The added words keep a
    // plain "not found" from being read as proof that it is not there.
    EXPECT_EQ(ImageMessage(f, "img"),
              "no ZOL.EXE in img (directories more than 64 deep are not searched)");
    // substr(2) takes off the "::" that mtools wants and the reader does not.
    ASSERT_EQ(Find("img", PathQuery(path.substr(2) + "/ZOL.EXE"), file).Cause, ImageCause::None);
    EXPECT_EQ(ReadThrough("img", file), exe);
    // One level up, it is found.
    TOOL("mcopy", "-i", "img", "ZOL.EXE", path.substr(0, path.size() - 2) + "/ZOL.EXE");
    ASSERT_EQ(Find("img", PathQuery(path.substr(2) + "/ZOL.EXE"), file).Cause, ImageCause::None);
    // There are two files now, at 64 and 65 directories deep. The search succeeds, with no
    // SeveralFound, because it sees only the upper one, while the path above still reaches the
    // lower.
    f = Find("img", ImageQuery{}, file);
    EXPECT_EQ(f.Cause, ImageCause::None) << ImageMessage(f, "img");
}
