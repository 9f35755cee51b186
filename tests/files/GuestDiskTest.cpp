// The container formats' own reading, on images qemu-img and qemu-io make and on
// copies of them with one header field changed: what each reads as zeros, what it
// refuses to read, and what it refuses to write in place (before a byte is written),
// each refusal naming its reason and whether QEMU's block layer can do it instead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "files/GuestDisk.h"
#include "tests/support/ImageTools.h"
#include "tests/support/TempDir.h"

namespace {

struct Opened {
    int Fd = -1;
    GuestDisk Disk;
    ImageFailure Failure;
    explicit Opened(const std::string& name) : Fd(open(name.c_str(), O_RDONLY)) {
        EXPECT_GE(Fd, 0) << name;
        Failure = OpenGuestDisk(Fd, Disk);
    }
    ~Opened() {
        if (Fd >= 0) close(Fd);
    }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
};

Bytes Guest(GuestDisk& disk, std::uint64_t offset, std::size_t count) {
    Bytes out(count);
    std::size_t got = 0;
    EXPECT_TRUE(ReadGuest(disk, offset, out.data(), count, got));
    out.resize(got);
    return out;
}

void PutBe(Bytes& b, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b[at + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
}

struct GuestDiskTest : testing::Test {
    TempDir Dir;
};

}  // namespace

// qemu-io writes a pattern, a cluster of zeros flagged as such, and leaves the rest
// unallocated; what the reader reads is what qemu-io reads back.
TEST_F(GuestDiskTest, Qcow2ReadsWhatQemuReadsAndWritesOnlyWhatItHolds) {
    REQUIRE_TOOLS("qemu-img", "qemu-io");
    TOOL("qemu-img", "create", "-q", "-f", "qcow2", "d.qcow2", "4M");
    TOOL("qemu-io", "-f", "qcow2", "-c", "write -P 0x5a 65536 65536", "d.qcow2");
    TOOL("qemu-io", "-f", "qcow2", "-c", "write -z 196608 65536", "d.qcow2");
    TOOL("qemu-io", "-f", "qcow2", "-c", "write -P 0x33 1048000 1000", "d.qcow2");
    Opened d("d.qcow2");
    ASSERT_FALSE(Failed(d.Failure)) << d.Failure.Detail;
    EXPECT_EQ(d.Disk.Size, 4u << 20);
    EXPECT_EQ(Guest(d.Disk, 65536 - 10, 20), [] {
        Bytes b(20, 0);
        std::fill(b.begin() + 10, b.end(), 0x5a);
        return b;
    }()) << "an unallocated cluster reads as zeros up to the written one";
    EXPECT_EQ(Guest(d.Disk, 1048000, 1000), Bytes(1000, 0x33));
    EXPECT_EQ(Guest(d.Disk, (4u << 20) - 4, 100).size(), 4u) << "reads stop at the disk's end";
    struct Case {
        std::uint64_t Offset;
        ImageCause Cause;
        const char* Detail;
    };
    const Case cases[] = {
        {65536 + 100, ImageCause::None, ""},
        {0, ImageCause::NeedsBlockLayer,
         "the bytes to be written lie in clusters the image does not hold"},
        {196608, ImageCause::NeedsBlockLayer,
         "the bytes to be written lie in clusters marked as zeros"},
        {131072 - 50, ImageCause::NeedsBlockLayer,
         "the bytes to be written lie in clusters the image does not hold"},
    };
    for (const Case& c : cases) {
        const ImageFailure f = CheckGuestWrite(d.Disk, c.Offset, 100);
        EXPECT_EQ(f.Cause, c.Cause) << c.Offset;
        EXPECT_EQ(f.Detail, c.Detail);
    }
    EXPECT_EQ(Guest(d.Disk, 196608, 16), Bytes(16, 0));

    // A snapshot shares every cluster: none may be written in place now.
    TOOL("qemu-img", "snapshot", "-c", "s", "d.qcow2");
    Opened s("d.qcow2");
    EXPECT_EQ(CheckGuestWrite(s.Disk, 65536 + 100, 100).Detail,
              "the bytes to be written lie in clusters it shares with an internal snapshot");
    // Compressed clusters are refused, not decompressed.
    TOOL("qemu-img", "convert", "-c", "-O", "qcow2", "d.qcow2", "c.qcow2");
    Opened c("c.qcow2");
    Bytes buffer(100);
    std::size_t got = 0;
    EXPECT_FALSE(ReadGuest(c.Disk, 65536, buffer.data(), buffer.size(), got));
    EXPECT_EQ(c.Disk.Refused.Cause, ImageCause::NeedsBlockLayer);
    EXPECT_EQ(c.Disk.Refused.Detail, "it holds the disk's bytes there in compressed clusters");
}

// One header field changed in a copy of what qemu-img made: each is refused for
// reading, or for writing only, with the reason, and QEMU can help or not.
TEST_F(GuestDiskTest, HeadersAreRefusedForWhatTheyAsk) {
    REQUIRE_TOOLS("qemu-img", "truncate");
    TOOL("truncate", "-s", "2M", "zero.raw");
    TOOL("qemu-img", "convert", "-f", "raw", "-O", "qcow2", "zero.raw", "v3.qcow2");
    TOOL("qemu-img", "convert", "-f", "raw", "-O", "vpc", "zero.raw", "d.vhd");
    TOOL("qemu-img", "convert", "-f", "raw", "-O", "vpc", "-o", "subformat=fixed", "zero.raw",
         "f.vhd");
    TOOL("qemu-img", "convert", "-f", "raw", "-O", "vdi", "zero.raw", "n.vdi");
    const auto vhdFooter = [](Bytes& b, std::size_t at, std::function<void(std::uint8_t*)> edit) {
        edit(&b[at]);
        std::memset(&b[at + 64], 0, 4);
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < 512; ++i) sum += b[at + i];
        PutBe(b, at + 64, ~sum, 4);
    };
    struct Case {
        const char* What;
        const char* From;
        std::function<void(Bytes&)> Edit;
        bool Reads;  // else refused at once
        ImageCause Cause;
        std::string Detail;
    };
    const Case cases[] = {
        {"qcow2 encrypted", "v3.qcow2", [](Bytes& b) { PutBe(b, 32, 1, 4); }, false,
         ImageCause::Unsupported, "it is an encrypted qcow2 image"},
        {"qcow2 with a backing file", "v3.qcow2", [](Bytes& b) { PutBe(b, 8, 512, 8); }, false,
         ImageCause::NeedsBlockLayer, "it has a backing file"},
        {"qcow2 with an external data file", "v3.qcow2", [](Bytes& b) { PutBe(b, 72, 4, 8); },
         false, ImageCause::NeedsBlockLayer, "its data lie in an external file"},
        {"qcow2 with extended L2 entries", "v3.qcow2", [](Bytes& b) { PutBe(b, 72, 16, 8); }, false,
         ImageCause::NeedsBlockLayer, "it has extended L2 entries"},
        {"qcow2 with an unknown incompatible bit", "v3.qcow2",
         [](Bytes& b) { PutBe(b, 72, 1u << 9, 8); }, false, ImageCause::NeedsBlockLayer,
         "it has incompatible features unknown here"},
        {"qcow2 version 4", "v3.qcow2", [](Bytes& b) { PutBe(b, 4, 4, 4); }, false,
         ImageCause::Unsupported, "its qcow2 header gives version 4"},
        {"qcow2 marked dirty", "v3.qcow2", [](Bytes& b) { PutBe(b, 72, 1, 8); }, true,
         ImageCause::NeedsBlockLayer,
         "it is marked dirty: its reference counts are not up to date"},
        {"qcow2 marked corrupt", "v3.qcow2", [](Bytes& b) { PutBe(b, 72, 2, 8); }, true,
         ImageCause::Unsupported, "it is marked corrupt (qemu-img check -r all repairs it)"},
        {"qcow2 with another compression type", "v3.qcow2", [](Bytes& b) { PutBe(b, 72, 8, 8); },
         true, ImageCause::NeedsBlockLayer, "its compressed clusters use another compression type"},
        {"qcow2 with dirty bitmaps", "v3.qcow2", [](Bytes& b) { PutBe(b, 88, 1, 8); }, true,
         ImageCause::NeedsBlockLayer,
         "it keeps persistent dirty bitmaps, which a write must update"},
        {"qcow2 with another autoclear bit", "v3.qcow2", [](Bytes& b) { PutBe(b, 88, 4, 8); }, true,
         ImageCause::NeedsBlockLayer, "it has features a write must update"},
        {"VHD differencing", "d.vhd",
         [&](Bytes& b) {
             for (const std::size_t at : {std::size_t{0}, b.size() - 512})
                 vhdFooter(b, at, [](std::uint8_t* f) { f[63] = 4; });
         },
         false, ImageCause::Unsupported,
         "it is a differencing VHD, whose parent holds the rest of the disk; merge it into its "
         "parent first"},
        {"VHD with a saved state", "f.vhd",
         [&](Bytes& b) { vhdFooter(b, b.size() - 512, [](std::uint8_t* f) { f[84] = 1; }); }, true,
         ImageCause::Unsupported,
         "it holds the saved state of a suspended machine; resume the machine and shut it down "
         "first"},
        {"VHD footer damaged", "f.vhd", [](Bytes& b) { b[b.size() - 512 + 50] ^= 1; }, false,
         ImageCause::Unsupported, "its VHD footer is damaged (its checksum is wrong)"},
        {"VDI undo", "n.vdi", [](Bytes& b) { b[0x4C] = 3; }, false, ImageCause::Unsupported,
         "it is an undo VDI"},
        {"VDI differencing", "n.vdi", [](Bytes& b) { b[0x4C] = 4; }, false, ImageCause::Unsupported,
         "it is a differencing VDI, whose parent holds the rest of the disk"},
        {"VDI with a parent", "n.vdi", [](Bytes& b) { b[0x1A8] = 1; }, false,
         ImageCause::Unsupported, "it names a parent image, which holds the rest of the disk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Bytes image = ReadBytes(c.From);
        c.Edit(image);
        WriteBytes("changed", image);
        Opened d("changed");
        const ImageFailure f = c.Reads ? CheckGuestWrite(d.Disk, 0, 512) : d.Failure;
        if (c.Reads) {
            EXPECT_FALSE(Failed(d.Failure)) << d.Failure.Detail;
            EXPECT_EQ(Guest(d.Disk, 0, 512), Bytes(512, 0));
        }
        EXPECT_EQ(f.Cause, c.Cause);
        EXPECT_EQ(f.Detail, c.Detail);
    }
    // Unallocated and discarded VDI blocks read as zeros and are not written.
    Opened n("n.vdi");
    EXPECT_EQ(Guest(n.Disk, 1000, 8), Bytes(8, 0));
    EXPECT_EQ(CheckGuestWrite(n.Disk, 1000, 8).Detail,
              "the bytes to be written lie in blocks the image does not hold");
    Bytes discarded = ReadBytes("n.vdi");
    std::uint32_t map;
    std::memcpy(&map, &discarded[0x154], 4);
    std::memset(&discarded[map], 0xFE, 1);
    std::memset(&discarded[map + 1], 0xFF, 3);
    WriteBytes("discarded.vdi", discarded);
    Opened x("discarded.vdi");
    EXPECT_EQ(CheckGuestWrite(x.Disk, 1000, 8).Detail,
              "the bytes to be written lie in blocks it marks discarded");
}

TEST(FlatVmdk, OnlyOneFlatExtentWithoutAParentIsFollowed) {
    const std::string head = "# Disk DescriptorFile\nversion=1\nCID=1\nparentCID=ffffffff\n";
    struct Case {
        std::string Text;
        const char* Detail;  // nullptr: followed
    };
    const Case cases[] = {
        {head + "createType=\"monolithicFlat\"\nRW 2880 FLAT \"a b-flat.vmdk\" 0\n", nullptr},
        {head + "createType=\"monolithicSparse\"\nRW 2880 SPARSE \"x.vmdk\"\n",
         "it is a VMDK of type monolithicSparse"},
        {head + "createType=\"monolithicFlat\"\nRW 10 FLAT \"a\" 0\nRW 10 FLAT \"b\" 0\n",
         "it has 2 extents"},
        {head + "createType=\"monolithicFlat\"\nRW 10 FLAT \"a\" 9\n",
         "its extent starts inside its file"},
        {head + "createType=\"monolithicFlat\"\nRW 10 ZERO \"a\" 0\n",
         "its extent is of type ZERO"},
        {"# Disk DescriptorFile\nparentCID=1234\ncreateType=\"monolithicFlat\"\nRW 10 FLAT \"a\" "
         "0\n",
         "it has a parent image"},
    };
    for (const Case& c : cases) {
        FlatVmdk vmdk;
        ImageFailure why;
        const bool flat = ReadFlatVmdk(c.Text, vmdk, why);
        EXPECT_EQ(flat, c.Detail == nullptr) << c.Text;
        if (c.Detail) {
            EXPECT_EQ(why.Cause, ImageCause::NeedsBlockLayer);
            EXPECT_EQ(why.Detail, c.Detail);
        } else {
            EXPECT_EQ(vmdk.Extent, "a b-flat.vmdk");
            EXPECT_EQ(vmdk.Sectors, 2880u);
            EXPECT_TRUE(vmdk.Writable);
        }
    }
}

// A dynamic VHD: a block reads as QEMU reads it, bitmap or not, but only sectors whose
// bitmap bit is set are written in place.
TEST_F(GuestDiskTest, VhdWritesOnlySectorsItsBitmapMarks) {
    REQUIRE_TOOLS("qemu-img", "qemu-io");
    TOOL("qemu-img", "create", "-q", "-f", "vpc", "d.vhd", "8M");
    TOOL("qemu-io", "-f", "vpc", "-c", "write -P 0x11 0 4096", "d.vhd");
    Bytes image = ReadBytes("d.vhd");
    // The first BAT entry (the dynamic header at 512 gives the table's place).
    std::size_t table = 0;
    for (int i = 0; i < 8; ++i) table = table << 8 | image[512 + 16 + static_cast<std::size_t>(i)];
    const std::size_t block = static_cast<std::size_t>(image[table] << 24 | image[table + 1] << 16 |
                                                       image[table + 2] << 8 | image[table + 3]) *
                              512;
    image[block] &= static_cast<std::uint8_t>(~0x20);  // sector 2 marked unused
    WriteBytes("d.vhd", image);
    Opened d("d.vhd");
    ASSERT_FALSE(Failed(d.Failure)) << d.Failure.Detail;
    EXPECT_EQ(Guest(d.Disk, 1020, 8), Bytes(8, 0x11));
    EXPECT_FALSE(Failed(CheckGuestWrite(d.Disk, 100, 118)));
    const ImageFailure f = CheckGuestWrite(d.Disk, 1000, 118);
    EXPECT_EQ(f.Cause, ImageCause::Unsupported);
    EXPECT_EQ(f.Detail, "the bytes to be written lie in sectors its block bitmap marks unused");
    EXPECT_EQ(CheckGuestWrite(d.Disk, 3u << 20, 8).Detail,
              "the bytes to be written lie in blocks the image does not hold");
}
