// The disk a guest sees, whatever file its emulator keeps it in: a raw image, or a
// container (qcow2, VHD, VDI) read through the container's own map, or any image
// QEMU reads, through QEMU's block layer (files/BlockLayer.h). The FAT reader reads
// and writes the guest's bytes through this and nothing else.
//
// A container is patched in place only where that needs no allocation and no write
// of its metadata: the bytes to be written must lie in clusters or blocks the file
// already holds for this disk alone. Everything else is refused before a byte is
// written, naming why (ImageFailure).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/DiskImage.h"

enum class DiskFormat : std::uint8_t { Raw, Qcow2, Vhd, Vdi, BlockLayer };

struct BlockLayerLink;  // the daemon and its NBD connection (files/BlockLayer.cpp)

struct GuestDisk {
    DiskFormat Format = DiskFormat::Raw;
    int Fd = -1;                 // the file that holds the guest's bytes (not owned)
    std::uint64_t Size = 0;      // of the disk as the guest sees it
    std::uint64_t FileSize = 0;  // of the file
    // Why no byte may be written in place, whatever the map says (the header's
    // features, a saved state); Cause None when the map alone decides.
    ImageFailure NoWrite;
    // The map: blocks of 2^BlockBits bytes, found through a table of TableEntries
    // entries at TableOffset (the qcow2 L1 table, the VHD BAT, the VDI block map).
    std::uint32_t BlockBits = 0;
    std::uint64_t TableOffset = 0;
    std::uint64_t TableEntries = 0;
    std::uint64_t DataOffset = 0;   // VDI: where block 0 starts
    std::uint32_t BitmapBytes = 0;  // VHD: the sector bitmap in front of each block
    bool ZeroFlag = false;          // qcow2 version 3: L2 entries may say "reads as zeros"
    std::uint64_t DataBlocks = 0;   // VDI: the blocks the file holds
    // Metadata sectors read lately, so that a walk of the FAT reads each once.
    std::vector<std::uint64_t> CachedAt;
    std::vector<std::uint8_t> Cache;
    unsigned NextSlot = 0;
    BlockLayerLink* Link = nullptr;  // BlockLayer: the connection
    // Why the last read or write was refused by the map (a compressed cluster, a
    // cluster past the file's end); Cause None when it failed otherwise.
    ImageFailure Refused;
};

// Looks at the file open on fd and sets disk up to read it: a raw image, or a
// container this reader maps. A container it must refuse (or one only QEMU reads)
// fails saying why; so do compressed files. A flat VMDK descriptor fails with
// FlatExtent, its extent's name as written in Detail, for the caller to open that.
ImageFailure OpenGuestDisk(int fd, GuestDisk& disk);

// Reads count bytes of the guest's disk at offset; got is how many lay inside the
// disk. False on an error of the system (errno says which) or a refusal of the map
// (disk.Refused says why).
bool ReadGuest(GuestDisk& disk, std::uint64_t offset, std::uint8_t* buffer, std::size_t count,
               std::size_t& got);
// Whether the count bytes at offset may be rewritten in place: failed, saying why,
// when any of them lies where a write would need the container changed.
ImageFailure CheckGuestWrite(GuestDisk& disk, std::uint64_t offset, std::size_t count);
// Writes count bytes at offset in place, after CheckGuestWrite; false on an error or
// a refusal (nothing is written then), written being how many made it.
bool WriteGuest(GuestDisk& disk, std::uint64_t offset, const std::uint8_t* buffer,
                std::size_t count, std::size_t& written);

// The word for the format, as messages and qemu-img name it ("qcow2", "vpc", ...).
const char* DiskFormatName(const GuestDisk& disk);

// The parts of a monolithic flat VMDK descriptor that matter: its one extent.
struct FlatVmdk {
    std::string Extent;         // as the descriptor names it
    std::uint64_t Sectors = 0;  // of 512 bytes
    bool Writable = false;      // RW, not RDONLY
};
// Reads a VMDK descriptor text: true for a monolithic flat one with one FLAT extent
// at offset 0 and no parent; else false with why (NeedsBlockLayer for a VMDK QEMU
// reads, Damaged for a text that is no descriptor).
bool ReadFlatVmdk(const std::string& text, FlatVmdk& vmdk, ImageFailure& why);
