// VHD (Virtual PC's format, QEMU's "vpc"): a 512-byte footer at the end of the file,
// big-endian. A fixed disk is raw data in front of the footer; a dynamic one has a
// header ("cxsparse") that places a block allocation table, each allocated block
// being a sector bitmap and then the block's data. A block not allocated reads as
// zeros; a write goes in place only where the block is allocated and the sector's
// bit in the bitmap is set. A differencing disk needs its parent for the rest and is
// not read.
#include <cstring>

#include "files/Containers.h"

namespace {

constexpr std::uint32_t FixedType = 2, DynamicType = 3, DifferencingType = 4;
constexpr std::uint32_t Unallocated = 0xFFFFFFFF;
constexpr std::uint64_t Sector = 512;

// The one's complement of the sum of the bytes, the checksum's own bytes left out.
std::uint32_t Checksum(const std::uint8_t* bytes, std::size_t count, std::size_t skip) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (i < skip || i >= skip + 4) sum += bytes[i];
    return ~sum;
}

ImageFailure Refuse(std::string why) {
    return Refusal(ImageCause::Unsupported, "vpc", std::move(why));
}

}  // namespace

ImageFailure OpenVhd(GuestDisk& disk, const std::uint8_t* footer, const std::uint8_t* head) {
    if (Checksum(footer, 512, 64) != Be32(footer + 64))
        return Refuse("its VHD footer is damaged (its checksum is wrong)");
    const std::uint32_t type = Be32(footer + 60);
    const std::uint64_t size = Be64(footer + 48);
    if (type == DifferencingType)
        return Refuse(
            "it is a differencing VHD, whose parent holds the rest of the disk; "
            "merge it into its parent first");
    if (type != FixedType && type != DynamicType)
        return Refuse("its VHD footer gives disk type " + std::to_string(type));
    if (size > (1ull << 62))
        return Refuse("its VHD footer gives a disk of " + std::to_string(size) + " bytes");
    disk.Format = DiskFormat::Vhd;
    disk.Size = size;
    if (footer[84] != 0)
        disk.NoWrite = Refuse(
            "it holds the saved state of a suspended machine; resume the "
            "machine and shut it down first");
    if (type == FixedType) {
        if (size > disk.FileSize - 512)
            return Refuse("its VHD footer gives a disk larger than the file");
        disk.BlockBits = 0;  // fixed: no map
        return {};
    }
    // Dynamic: the header the footer's data offset points at.
    const std::uint64_t at = Be64(footer + 16);
    if (at % Sector != 0 || at > disk.FileSize || disk.FileSize - at < 1024 + 512)
        return Refuse("its VHD footer places the dynamic header outside the file");
    (void)head;
    std::uint8_t h[1024];
    std::size_t got = 0;
    if (!ReadHost(disk.Fd, at, h, sizeof h, got) || got != sizeof h) {
        ImageFailure f;
        f.Cause = ImageCause::IoError;
        f.Error = got != sizeof h ? EIO : errno;
        return f;
    }
    if (std::memcmp(h, "cxsparse", 8) != 0) return Refuse("its VHD dynamic header is missing");
    if (Checksum(h, sizeof h, 36) != Be32(h + 36))
        return Refuse("its VHD dynamic header is damaged (its checksum is wrong)");
    const std::uint64_t table = Be64(h + 16);
    const std::uint64_t entries = Be32(h + 28);
    const std::uint32_t block = Be32(h + 32);
    if (block < Sector || (block & (block - 1)) != 0 || block > (1u << 28))
        return Refuse("its VHD dynamic header gives blocks of " + std::to_string(block) + " bytes");
    unsigned bits = 0;
    while ((1u << bits) < block) ++bits;
    if (entries < (size + block - 1) / block)
        return Refuse("its block allocation table is too small for the disk");
    if (table > disk.FileSize || entries * 4 > disk.FileSize - table)
        return Refuse("its block allocation table lies outside the file");
    disk.BlockBits = bits;
    disk.TableOffset = table;
    disk.TableEntries = entries;
    // One bit a sector, in whole sectors.
    disk.BitmapBytes =
        static_cast<std::uint32_t>(((block / Sector + 7) / 8 + Sector - 1) / Sector * Sector);
    return {};
}

bool MapVhd(GuestDisk& disk, std::uint64_t offset, std::uint64_t most, DiskPiece& piece) {
    piece = DiskPiece{};
    if (disk.BlockBits == 0) {  // fixed
        piece.Length = most;
        piece.HostOffset = offset;
        return true;
    }
    const std::uint64_t block = 1ull << disk.BlockBits;
    const std::uint64_t within = offset & (block - 1);
    const std::uint64_t index = offset >> disk.BlockBits;
    if (index >= disk.TableEntries) return Damaged(disk, "the block allocation table ends early");
    std::uint8_t entry[4];
    if (!ReadMeta(disk, disk.TableOffset + index * 4, entry, 4)) return false;
    const std::uint32_t sector = Be32(entry);
    piece.Length = std::min(most, block - within);
    if (sector == Unallocated) {
        piece.Zeros = true;
        piece.NoWrite = "blocks the image does not hold";
        return true;
    }
    const std::uint64_t start = std::uint64_t{sector} * Sector;
    if (start > disk.FileSize || disk.FileSize - start < disk.BitmapBytes + block)
        return Damaged(disk, "a block lies past the end of the file");
    piece.HostOffset = start + disk.BitmapBytes + within;
    // QEMU reads an allocated block's data whatever its bitmap says, and so does
    // this; but only sectors whose bits are set are ones every reader takes.
    for (std::uint64_t s = within / Sector; s <= (within + piece.Length - 1) / Sector; ++s) {
        std::uint8_t bits;
        if (!ReadMeta(disk, start + s / 8, &bits, 1)) return false;
        if (!(bits & (0x80u >> (s % 8)))) {
            piece.NoWrite = "sectors its block bitmap marks unused";
            piece.QemuWrites = false;  // QEMU would leave the bit as it is
            break;
        }
    }
    return true;
}
