// qcow2, versions 2 and 3, as QEMU's documentation of the format lays it out: a
// two-level table (L1, then L2 tables of one cluster each) from guest clusters to
// host clusters. Read in place: unallocated clusters and those flagged zero read as
// zeros; a compressed cluster is not decompressed but refused. Written in place only
// into a cluster this image owns alone, which the COPIED bit of its L1 and L2 entries
// tells (its reference count is exactly 1): an internal snapshot's clusters lack it,
// though qemu-img check and map see nothing wrong with them.
#include <cstring>

#include "files/Containers.h"

namespace {

constexpr std::uint64_t OffsetMask = 0x00FFFFFFFFFFFE00ull;  // bits 9-55
constexpr std::uint64_t Copied = 1ull << 63;
constexpr std::uint64_t Compressed = 1ull << 62;
constexpr std::uint64_t ZeroCluster = 1ull;

// Incompatible feature bits (version 3).
constexpr std::uint64_t Dirty = 1, Corrupt = 2, ExternalData = 4, CompressionType = 8,
                        ExtendedL2 = 16;
constexpr std::uint64_t KnownIncompatible =
    Dirty | Corrupt | ExternalData | CompressionType | ExtendedL2;
constexpr std::uint64_t Bitmaps = 1;  // autoclear: persistent dirty bitmaps are kept

}  // namespace

ImageFailure OpenQcow2(GuestDisk& disk, const std::uint8_t* h, std::size_t n) {
    const auto qemu = [](std::string why) {
        return Refusal(ImageCause::NeedsBlockLayer, "qcow2", std::move(why));
    };
    const auto refuse = [](std::string why) {
        return Refusal(ImageCause::Unsupported, "qcow2", std::move(why));
    };
    if (n < 72) return refuse("its qcow2 header is cut short");
    const std::uint32_t version = Be32(h + 4);
    if (version == 1) {
        ImageFailure f = qemu("it is a qcow image of the first version");
        f.Format = "qcow";
        return f;
    }
    if (version != 2 && version != 3)
        return refuse("its qcow2 header gives version " + std::to_string(version));
    const std::uint32_t clusterBits = Be32(h + 20);
    if (clusterBits < 9 || clusterBits > 21)
        return refuse("its qcow2 header gives clusters of 2^" + std::to_string(clusterBits) +
                      " bytes");
    if (Be32(h + 32) != 0) return refuse("it is an encrypted qcow2 image");
    std::uint64_t incompatible = 0, autoclear = 0;
    if (version == 3) {
        if (n < 104 || Be32(h + 100) < 104) return refuse("its qcow2 header is cut short");
        incompatible = Be64(h + 72);
        autoclear = Be64(h + 88);
    }
    if (Be64(h + 8) != 0) return qemu("it has a backing file");
    if (incompatible & ExternalData) return qemu("its data lie in an external file");
    if (incompatible & ExtendedL2) return qemu("it has extended L2 entries");
    if (incompatible & ~KnownIncompatible) return qemu("it has incompatible features unknown here");

    const std::uint64_t size = Be64(h + 24), l1Entries = Be32(h + 36), l1 = Be64(h + 40);
    const unsigned l2Bits = clusterBits - 3;
    const std::uint64_t perL1 = 1ull << (clusterBits + l2Bits);  // guest bytes per L1 entry
    if (size > (1ull << 62))
        return refuse("its qcow2 header gives a disk of " + std::to_string(size) + " bytes");
    if (l1Entries < (size + perL1 - 1) / perL1)
        return refuse("its L1 table is too small for the disk");
    if (l1 % 8 != 0 || l1 > disk.FileSize || l1Entries * 8 > disk.FileSize - l1)
        return refuse("its L1 table lies outside the file");

    disk.Format = DiskFormat::Qcow2;
    disk.Size = size;
    disk.BlockBits = clusterBits;
    disk.TableOffset = l1;
    disk.TableEntries = l1Entries;
    disk.ZeroFlag = version == 3;
    if (incompatible & Corrupt)
        disk.NoWrite = refuse("it is marked corrupt (qemu-img check -r all repairs it)");
    else if (incompatible & Dirty)
        disk.NoWrite = qemu("it is marked dirty: its reference counts are not up to date");
    else if (incompatible & CompressionType)
        disk.NoWrite = qemu("its compressed clusters use another compression type");
    else if (autoclear & Bitmaps)
        disk.NoWrite = qemu("it keeps persistent dirty bitmaps, which a write must update");
    else if (autoclear != 0)
        disk.NoWrite = qemu("it has features a write must update");
    return {};
}

bool MapQcow2(GuestDisk& disk, std::uint64_t offset, std::uint64_t most, DiskPiece& piece) {
    const std::uint64_t cluster = 1ull << disk.BlockBits;
    const unsigned l2Bits = disk.BlockBits - 3;
    const std::uint64_t within = offset & (cluster - 1);
    piece = DiskPiece{};
    piece.Length = std::min(most, cluster - within);
    const std::uint64_t l1Index = offset >> (disk.BlockBits + l2Bits);
    const std::uint64_t l2Index = (offset >> disk.BlockBits) & ((1ull << l2Bits) - 1);
    std::uint8_t entry[8];
    if (l1Index >= disk.TableEntries) return Damaged(disk, "the L1 table ends early");
    if (!ReadMeta(disk, disk.TableOffset + l1Index * 8, entry, 8)) return false;
    const std::uint64_t l1e = Be64(entry);
    const std::uint64_t l2 = l1e & OffsetMask;
    if (l2 == 0) {
        piece.Zeros = true;
        piece.NoWrite = "clusters the image does not hold";
        return true;
    }
    if (l2 % cluster != 0) return Damaged(disk, "an L2 table is not cluster-aligned");
    if (!ReadMeta(disk, l2 + l2Index * 8, entry, 8)) return false;
    const std::uint64_t l2e = Be64(entry);
    if (l2e & Compressed) {
        disk.Refused = Refusal(ImageCause::NeedsBlockLayer, "qcow2",
                               "it holds the disk's bytes there in compressed clusters");
        errno = EPROTO;
        return false;
    }
    const std::uint64_t host = l2e & OffsetMask;
    if (disk.ZeroFlag && (l2e & ZeroCluster)) {
        piece.Zeros = true;
        piece.NoWrite = "clusters marked as zeros";
        return true;
    }
    if (host == 0) {
        piece.Zeros = true;
        piece.NoWrite = "clusters the image does not hold";
        return true;
    }
    if (host % cluster != 0) return Damaged(disk, "a cluster is not aligned");
    if (host + within + piece.Length > disk.FileSize)
        return Damaged(disk, "a cluster lies past the end of the file");
    piece.HostOffset = host + within;
    if (!(l1e & Copied) || !(l2e & Copied))
        piece.NoWrite = "clusters it shares with an internal snapshot";
    return true;
}
