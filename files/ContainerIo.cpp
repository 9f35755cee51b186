/*
 * Reads container metadata through a small cache of 512-byte sectors and builds the refusals that
 * format readers return. ReadMeta checks the range against the file size, fetches missing sectors
 * with ReadHost and reports a bad range through Damaged. Cache, slot counter and verdict all live
 * in the GuestDisk, so calls on one disk share them.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/Containers.h"
#include "files/FileIo.h"

namespace {

constexpr std::size_t MetaSector = 512;
constexpr unsigned MetaSlots = 16;

}  // namespace

ImageFailure Refusal(ImageCause cause, const char* fmt, std::string why) {
    ImageFailure f;
    f.Cause = cause;
    f.Format = fmt;
    f.Detail = std::move(why);
    return f;
}

bool Damaged(GuestDisk& disk, std::string why) {
    // The first damage found keeps its wording; later calls still set errno and fail.
    if (disk.Refused.Cause == ImageCause::None) {
        disk.Refused.Cause = ImageCause::Unsupported;
        disk.Refused.Format = DiskFormatName(disk);
        disk.Refused.Detail =
            "its " + std::string(DiskFormatName(disk)) + " map is damaged (" + std::move(why) + ")";
    }
    errno = EPROTO;
    return false;
}

bool ReadHost(int fd, std::uint64_t offset, std::uint8_t* buffer, std::size_t count,
              std::size_t& got) {
    got = 0;
    // off_t is signed: a larger offset would turn negative in the cast.
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return false;
    }
    return FileSeek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0 &&
           ReadFully(fd, buffer, count, got);
}

bool ReadMeta(GuestDisk& disk, std::uint64_t offset, std::uint8_t* out, std::size_t count) {
    // Subtracting avoids the wraparound that offset + count could suffer.
    if (offset > disk.FileSize || count > disk.FileSize - offset)
        return Damaged(disk, "a table lies past the end of the file");
    if (disk.CachedAt.empty()) {
        // UINT64_MAX marks an empty slot; no offset divided by 512 reaches it.
        disk.CachedAt.assign(MetaSlots, UINT64_MAX);
        disk.Cache.assign(MetaSlots * MetaSector, 0);
    }
    while (count > 0) {
        const std::uint64_t sector = offset / MetaSector;
        const std::size_t within = static_cast<std::size_t>(offset % MetaSector);
        // A read may cross sectors: offset 1000, count 100 takes 24 bytes from sector 1, then 76
        // from sector 2.
        const std::size_t part = std::min(count, MetaSector - within);
        unsigned slot = 0;
        while (slot < MetaSlots && disk.CachedAt[slot] != sector) ++slot;
        if (slot == MetaSlots) {
            slot = disk.NextSlot;
            disk.NextSlot = (disk.NextSlot + 1) % MetaSlots;
            // Disowned before its bytes are overwritten, so a failed read leaves no stale match.
            disk.CachedAt[slot] = UINT64_MAX;
            std::uint8_t* into = disk.Cache.data() + std::size_t{slot} * MetaSector;
            std::memset(into, 0, MetaSector);
            std::size_t got = 0;
            if (!ReadHost(disk.Fd, sector * MetaSector, into, MetaSector, got)) return false;
            // The file's last sector may be short; only the bytes asked for must be there.
            if (got < within + part) {
                errno = EIO;  // the file shrank under us
                return false;
            }
            disk.CachedAt[slot] = sector;
        }
        std::memcpy(out, disk.Cache.data() + std::size_t{slot} * MetaSector + within, part);
        out += part;
        offset += part;
        count -= part;
    }
    return true;
}

const char* DiskFormatName(const GuestDisk& disk) {
    switch (disk.Format) {
        case DiskFormat::Raw:
            return "raw";
        case DiskFormat::Qcow2:
            return "qcow2";
        case DiskFormat::Vhd:
            // qemu-img's name for VHD.
            return "vpc";
        case DiskFormat::Vdi:
            return "vdi";
        case DiskFormat::BlockLayer:
            return "nbd";
    }
    return "raw";
}
