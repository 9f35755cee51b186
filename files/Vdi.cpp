// VDI (VirtualBox's format): a header, a map of 32-bit block numbers, then the
// blocks, little-endian. Normal (dynamic) and fixed images are read; a block not
// allocated, or discarded, reads as zeros and is not written. Undo and differencing
// images, and any image with a parent, need more than the file and are refused.
#include <cstring>

#include "files/Containers.h"

namespace {

constexpr std::uint32_t NormalType = 1, FixedType = 2, UndoType = 3, DiffType = 4;
constexpr std::uint32_t Unallocated = 0xFFFFFFFF, Discarded = 0xFFFFFFFE;

ImageFailure Refuse(std::string why) {
    return Refusal(ImageCause::Unsupported, "vdi", std::move(why));
}

}  // namespace

ImageFailure OpenVdi(GuestDisk& disk, const std::uint8_t* h, std::size_t n) {
    if (n < 0x1C8) return Refuse("its VDI header is cut short");
    const std::uint32_t version = Le32(h + 0x44);
    if (version != 0x00010001)
        return Refuse("its VDI header gives version " + std::to_string(version >> 16) + "." +
                      std::to_string(version & 0xFFFF));
    const std::uint32_t type = Le32(h + 0x4C);
    if (type == UndoType) return Refuse("it is an undo VDI");
    if (type == DiffType)
        return Refuse("it is a differencing VDI, whose parent holds the rest of the disk");
    if (type != NormalType && type != FixedType)
        return Refuse("its VDI header gives image type " + std::to_string(type));
    static const std::uint8_t noUuid[16] = {};
    if (std::memcmp(h + 0x1A8, noUuid, 16) != 0)
        return Refuse("it names a parent image, which holds the rest of the disk");
    const std::uint64_t map = Le32(h + 0x154), data = Le32(h + 0x158);
    const std::uint32_t sector = Le32(h + 0x168);
    const std::uint64_t size = Le64(h + 0x170);
    const std::uint32_t block = Le32(h + 0x178), extra = Le32(h + 0x17C);
    const std::uint64_t blocks = Le32(h + 0x180), allocated = Le32(h + 0x184);
    if (sector != 512)
        return Refuse("its VDI header gives sectors of " + std::to_string(sector) + " bytes");
    if (block < 512 || (block & (block - 1)) != 0 || block > (1u << 28))
        return Refuse("its VDI header gives blocks of " + std::to_string(block) + " bytes");
    if (extra != 0) return Refuse("its blocks carry extra data");
    if (size > (1ull << 62) || blocks < (size + block - 1) / block)
        return Refuse("its block map is too small for the disk");
    if (map > disk.FileSize || blocks * 4 > disk.FileSize - map)
        return Refuse("its block map lies outside the file");
    if (data > disk.FileSize) return Refuse("its blocks lie outside the file");
    unsigned bits = 0;
    while ((1u << bits) < block) ++bits;
    disk.Format = DiskFormat::Vdi;
    disk.Size = size;
    disk.BlockBits = bits;
    disk.TableOffset = map;
    disk.TableEntries = blocks;
    disk.DataOffset = data;
    disk.DataBlocks = allocated;
    return {};
}

bool MapVdi(GuestDisk& disk, std::uint64_t offset, std::uint64_t most, DiskPiece& piece) {
    const std::uint64_t block = 1ull << disk.BlockBits;
    const std::uint64_t within = offset & (block - 1);
    const std::uint64_t index = offset >> disk.BlockBits;
    piece = DiskPiece{};
    piece.Length = std::min(most, block - within);
    if (index >= disk.TableEntries) return Damaged(disk, "the block map ends early");
    std::uint8_t entry[4];
    if (!ReadMeta(disk, disk.TableOffset + index * 4, entry, 4)) return false;
    const std::uint32_t at = Le32(entry);
    if (at == Unallocated || at == Discarded) {
        piece.Zeros = true;
        piece.NoWrite =
            at == Unallocated ? "blocks the image does not hold" : "blocks it marks discarded";
        return true;
    }
    if (at >= disk.DataBlocks) return Damaged(disk, "a block number exceeds the blocks it holds");
    const std::uint64_t start = disk.DataOffset + std::uint64_t{at} * block;
    if (start > disk.FileSize || disk.FileSize - start < within + piece.Length)
        return Damaged(disk, "a block lies past the end of the file");
    piece.HostOffset = start + within;
    return true;
}
