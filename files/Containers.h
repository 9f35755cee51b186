// Inside the file layer: each container format's own reading of its header and its
// map (files/Qcow2.cpp, files/Vhd.cpp, files/Vdi.cpp), and the metadata reads they
// share (files/ContainerIo.cpp). files/GuestDisk.cpp picks the format and reads and
// writes through the map.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/ByteOrder.h"
#include "files/GuestDisk.h"

// A run of the guest's disk from the offset asked for that the map places alike:
// within one cluster or block, all stored at HostOffset on, or all not stored.
struct DiskPiece {
    std::uint64_t Length = 0;
    std::uint64_t HostOffset = 0;
    bool Zeros = false;             // not stored: it reads as zeros
    const char* NoWrite = nullptr;  // why it cannot be rewritten in place; nullptr: it can
    bool QemuWrites = true;         // whether QEMU's block layer can write it all the same
};

// Each sets disk up from the file's first bytes (head, n of them: at least 512, or
// the whole file) and its size, or says why it refuses.
ImageFailure OpenQcow2(GuestDisk& disk, const std::uint8_t* head, std::size_t n);
ImageFailure OpenVhd(GuestDisk& disk, const std::uint8_t* footer, const std::uint8_t* head);
ImageFailure OpenVdi(GuestDisk& disk, const std::uint8_t* head, std::size_t n);

// Each maps the guest offset (below disk.Size) to its piece, at most `most` bytes
// long; false when the map refuses it (disk.Refused says why) or a read failed.
bool MapQcow2(GuestDisk& disk, std::uint64_t offset, std::uint64_t most, DiskPiece& piece);
bool MapVhd(GuestDisk& disk, std::uint64_t offset, std::uint64_t most, DiskPiece& piece);
bool MapVdi(GuestDisk& disk, std::uint64_t offset, std::uint64_t most, DiskPiece& piece);

// count bytes of the file's metadata at offset, through the disk's cache of
// sectors; false on a failed read (errno) or when they lie past the file's end
// (disk.Refused: the container is damaged).
bool ReadMeta(GuestDisk& disk, std::uint64_t offset, std::uint8_t* out, std::size_t count);
// count bytes of the file at offset, read whole; got fewer only at its end.
bool ReadHost(int fd, std::uint64_t offset, std::uint8_t* buffer, std::size_t count,
              std::size_t& got);

// Refusals, as the formats make them: fmt as qemu-img names it.
ImageFailure Refusal(ImageCause cause, const char* fmt, std::string why);
// The map found damage: disk.Refused says what, and the read fails.
bool Damaged(GuestDisk& disk, std::string why);
