/*
 * Tells from an image file's first and last bytes which format it is in, then moves the guest's
 * bytes through that format's map. OpenGuestDisk fills the GuestDisk that the other functions
 * share. ReadGuest and WriteGuest ask Map for one piece at a time and do host I/O where it points,
 * while a BlockLayer disk's request goes whole to its connection. A write first runs
 * CheckGuestWrite over its range, so a refusal comes before any byte is moved. System errors
 * travel in errno, refusals in disk.Refused.
 */
#include "files/GuestDisk.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/BlockLayer.h"
#include "files/Containers.h"
#include "files/FileIo.h"

namespace {

constexpr std::size_t HeadBytes = 4096;  // enough for every header read here

// Files that are compressed as a whole, by their first bytes.
struct Packed {
    // The xz literal is split after its first byte because '7' is a hex digit: unsplit, the escape
    // would swallow it.
    const char* Magic;
    // Kept beside the text because a magic may hold a zero byte: strlen would give 5 for xz, not
    // 6.
    std::size_t Length;
    const char* Name;
};
// clang-format off
constexpr Packed PackedFormats[] = {
    {"\x1f\x8b",             2, "gzip"},
    {"\xfd" "7zXZ\0",         6, "xz"},
    {"\x28\xb5\x2f\xfd",     4, "zstd"},
};
// Containers only QEMU reads here, by their first bytes, and its name for each.
struct Foreign {
    const char* Magic;
    std::size_t Length;
    const char* Driver;
    const char* What;
};
constexpr Foreign ForeignFormats[] = {
    {"KDMV",                  4,  "vmdk",      "it is a sparse VMDK"},
    {"COWD",                  4,  "vmdk",      "it is a sparse VMDK of the first version"},
    {"vhdxfile",              8,  "vhdx",      "it is a VHDX image"},
    {"QED\0",                 4,  "qed",       "it is a QED image"},
    {"WithoutFreeSpace",      16, "parallels", "it is a Parallels image"},
    {"WithouFreSpacExt",      16, "parallels", "it is a Parallels image"},
};
// clang-format on
constexpr std::uint32_t VdiSignature = 0xBEDA107F;  // at 0x40, after a "<<< " text

// The length is tested first, so a file shorter than the magic is no match and memcmp stays within
// the bytes read.
bool Starts(const std::uint8_t* head, std::size_t n, const char* magic, std::size_t length) {
    return n >= length && std::memcmp(head, magic, length) == 0;
}

// Takes the error as an argument, so callers can pass errno or, for a short read, an EIO of their
// own.
ImageFailure IoFailure(int error) {
    ImageFailure f;
    f.Cause = ImageCause::IoError;
    f.Error = error;
    return f;
}

// Turns a guest offset into one piece of at most the given length; callers loop until their range
// is covered. They deal with BlockLayer disks before calling, so only Raw reaches the code after
// the switch.
bool Map(GuestDisk& disk, std::uint64_t offset, std::uint64_t most, DiskPiece& piece) {
    switch (disk.Format) {
        case DiskFormat::Qcow2:
            return MapQcow2(disk, offset, most, piece);
        case DiskFormat::Vhd:
            return MapVhd(disk, offset, most, piece);
        case DiskFormat::Vdi:
            return MapVdi(disk, offset, most, piece);
        case DiskFormat::Raw:
        case DiskFormat::BlockLayer:
            break;
    }
    // A raw image is its own map: guest offset 5000 is host offset 5000, and one piece covers the
    // whole request.
    piece = DiskPiece{};
    piece.Length = most;
    piece.HostOffset = offset;
    return true;
}

// The refusal of a piece as a failure.
ImageFailure PieceRefusal(const GuestDisk& disk, const DiskPiece& piece) {
    // Call this only with piece.NoWrite set, since the text is appended to a std::string.
    // QemuWrites decides whether the caller hears that the block layer could do the write or that
    // it is unsupported.
    ImageFailure f;
    f.Cause = piece.QemuWrites ? ImageCause::NeedsBlockLayer : ImageCause::Unsupported;
    f.Format = DiskFormatName(disk);
    f.Detail = std::string("the bytes to be written lie in ") + piece.NoWrite;
    return f;
}

}  // namespace

ImageFailure OpenGuestDisk(int fd, GuestDisk& disk) {
    // Starting afresh drops the cached metadata and refusals of a disk opened before in the same
    // object.
    disk = GuestDisk{};
    disk.Fd = fd;
    const off_t size = FileSeek(fd, 0, SEEK_END);
    if (size < 0) return IoFailure(errno);
    disk.FileSize = static_cast<std::uint64_t>(size);
    disk.Size = disk.FileSize;
    // Zeroed, so that the bytes past the end of a short file have a defined value when the whole
    // buffer is handed on.
    std::uint8_t head[HeadBytes] = {};
    std::size_t n = 0;
    // A file of 512 bytes asks for 512, not 4096, so any shorter count below is a real failure.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(HeadBytes, disk.FileSize));
    if (!ReadHost(fd, 0, head, wanted, n)) return IoFailure(errno);
    if (n != wanted) return IoFailure(EIO);
    for (const Packed& p : PackedFormats)
        if (Starts(head, n, p.Magic, p.Length)) {
            ImageFailure f;
            f.Cause = ImageCause::Compressed;
            f.Detail = p.Name;
            return f;
        }
    for (const Foreign& f : ForeignFormats)
        if (Starts(head, n, f.Magic, f.Length))
            return Refusal(ImageCause::NeedsBlockLayer, f.Driver, f.What);
    if (Starts(head, n, "QFI\xfb", 4)) return OpenQcow2(disk, head, n);
    // The signature takes bytes 0x40 to 0x43, hence at least 0x44 bytes must have been read.
    if (n >= 0x44 && std::memcmp(head, "<<< ", 4) == 0 && Le32(head + 0x40) == VdiSignature)
        return OpenVdi(disk, head, n);
    if (Starts(head, n, "# Disk DescriptorFile", 21)) {
        const std::string text(reinterpret_cast<const char*>(head), n);
        FlatVmdk vmdk;
        ImageFailure why;
        if (!ReadFlatVmdk(text, vmdk, why)) return why;
        // Even a descriptor that was read well returns as a failure: FlatExtent tells the caller
        // to open the file named in Detail instead.
        why.Cause = ImageCause::FlatExtent;
        why.Format = "vmdk";
        why.Detail = vmdk.Extent;
        return why;
    }
    // A VHD's footer ends the file; a dynamic one starts with a copy of it, which
    // serves when the last one is damaged.
    if (disk.FileSize >= 1024) {
        std::uint8_t footer[512];
        std::size_t got = 0;
        if (!ReadHost(fd, disk.FileSize - 512, footer, sizeof footer, got)) return IoFailure(errno);
        if (got != sizeof footer) return IoFailure(EIO);
        // The footer at the end is preferred; only without its mark does the copy at offset 0 take
        // its place, passed as both footer and head.
        if (std::memcmp(footer, "conectix", 8) == 0) return OpenVhd(disk, footer, head);
        if (Starts(head, n, "conectix", 8)) return OpenVhd(disk, head, head);
    }
    // No signature matched, so the disk stays Raw with the file's size as its own.
    return {};
}

bool ReadGuest(GuestDisk& disk, std::uint64_t offset, std::uint8_t* buffer, std::size_t count,
               std::size_t& got) {
    got = 0;
    // Cleared first, so that after a failure a refusal found here belongs to this read and not to
    // an earlier one.
    disk.Refused = ImageFailure{};
    // Reading at or past the end succeeds with got at 0. It also keeps the subtraction below from
    // wrapping: with Size 1000, offset 900 and count 512, 100 bytes are read.
    if (offset >= disk.Size) return true;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, disk.Size - offset));
    if (disk.Format == DiskFormat::BlockLayer) {
        if (!BlockLayerRead(*disk.Link, offset, buffer, count)) return false;
        got = count;
        return true;
    }
    while (got < count) {
        DiskPiece piece;
        if (!Map(disk, offset + got, count - got, piece)) return false;
        const std::size_t length = static_cast<std::size_t>(piece.Length);
        // Such a piece has no bytes in the file to read, so the buffer is filled here and
        // HostOffset is not used.
        if (piece.Zeros) {
            std::memset(buffer + got, 0, length);
            got += length;
            continue;
        }
        std::size_t moved = 0;
        if (!ReadHost(disk.Fd, piece.HostOffset, buffer + got, length, moved)) return false;
        got += moved;
        if (moved < length) {
            // Only a raw image may end before the disk does: it is the disk.
            if (disk.Format != DiskFormat::Raw) {
                errno = EIO;
                return false;
            }
            break;
        }
    }
    return true;
}

ImageFailure CheckGuestWrite(GuestDisk& disk, std::uint64_t offset, std::size_t count) {
    // A reason that holds for the whole disk settles the matter without asking the map.
    if (Failed(disk.NoWrite)) return disk.NoWrite;
    if (disk.Format == DiskFormat::Raw || disk.Format == DiskFormat::BlockLayer) return {};
    for (std::uint64_t at = offset; at < offset + count;) {
        DiskPiece piece;
        // Bytes past the end are no refusal here; WriteGuest turns them down itself with EFBIG.
        if (at >= disk.Size) break;
        if (!Map(disk, at, offset + count - at, piece)) {
            if (Failed(disk.Refused)) return disk.Refused;
            return IoFailure(errno);
        }
        if (piece.NoWrite != nullptr) return PieceRefusal(disk, piece);
        // Goes on piece by piece, since neighbouring bytes may be stored differently: if the map
        // ends a piece at 65536, a write of 1024 bytes at 65024 is checked as 512 and 512.
        at += piece.Length;
    }
    return {};
}

bool WriteGuest(GuestDisk& disk, std::uint64_t offset, const std::uint8_t* buffer,
                std::size_t count, std::size_t& written) {
    written = 0;
    disk.Refused = CheckGuestWrite(disk, offset, count);
    if (Failed(disk.Refused)) {
        // EPROTO marks a refusal, whose reason the caller finds in disk.Refused; a system error
        // keeps its own number.
        errno = disk.Refused.Cause == ImageCause::IoError ? disk.Refused.Error : EPROTO;
        return false;
    }
    // Compared by subtraction because offset + count could wrap; the first test keeps Size -
    // offset from going below zero.
    if (offset > disk.Size || count > disk.Size - offset) {
        errno = EFBIG;
        return false;
    }
    if (disk.Format == DiskFormat::BlockLayer) {
        if (!BlockLayerWrite(*disk.Link, offset, buffer, count)) return false;
        written = count;
        return true;
    }
    while (written < count) {
        DiskPiece piece;
        // The map is asked again because CheckGuestWrite hands back only its verdict, not the
        // pieces it saw.
        if (!Map(disk, offset + written, count - written, piece)) return false;
        const std::size_t length = static_cast<std::size_t>(piece.Length);
        std::size_t moved = 0;
        // A host offset above INT64_MAX would turn negative as a signed file offset, so it fails
        // before the seek.
        const bool ok = piece.HostOffset <= static_cast<std::uint64_t>(INT64_MAX) &&
                        FileSeek(disk.Fd, static_cast<off_t>(piece.HostOffset), SEEK_SET) >= 0 &&
                        WriteFully(disk.Fd, buffer + written, length, moved);
        // Counted before the failure return, so written includes the part of a piece that did
        // reach the file.
        written += moved;
        if (!ok) return false;
    }
    return true;
}

namespace {

// The value of a `key="value"` or `key=value` line, without its quotes.
std::string Unquoted(std::string value) {
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
    // At least two characters are needed, or a lone quote would count as both the opening and the
    // closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

bool ReadFlatVmdk(const std::string& text, FlatVmdk& vmdk, ImageFailure& why) {
    // Fills why and returns false, so that each test below can refuse in a single return.
    const auto qemu = [&](std::string what) {
        why = Refusal(ImageCause::NeedsBlockLayer, "vmdk", std::move(what));
        return false;
    };
    // A parentCID of ffffffff means no parent, so a descriptor without that line passes as having
    // none.
    std::string type, parent = "ffffffff";
    bool hint = false;
    std::vector<std::string> extents;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Cuts the line at a zero byte, which drops zero padding after the text.
        line = line.substr(0, line.find('\0'));
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        line = line.substr(first);
        const std::size_t eq = line.find('=');
        // Extent lines are recognised before key=value lines, because a quoted file name may
        // itself contain '='.
        if (line.rfind("RW ", 0) == 0 || line.rfind("RDONLY ", 0) == 0 ||
            line.rfind("NOACCESS ", 0) == 0) {
            extents.push_back(line);
        } else if (eq != std::string::npos) {
            std::string key = line.substr(0, eq);
            while (!key.empty() && key.back() == ' ') key.pop_back();
            const std::size_t value = line.find_first_not_of(' ', eq + 1);
            const std::string v = Unquoted(value == std::string::npos ? "" : line.substr(value));
            if (key == "createType") type = v;
            if (key == "parentCID") parent = v;
            if (key == "parentFileNameHint") hint = true;
        }
    }
    if (type != "monolithicFlat")
        return qemu("it is a VMDK of type " + (type.empty() ? std::string("unknown") : type));
    if (hint || (parent != "ffffffff" && parent != "FFFFFFFF"))
        return qemu("it has a parent image");
    if (extents.size() != 1) return qemu("it has " + std::to_string(extents.size()) + " extents");
    // ACCESS SECTORS FLAT "FILE" OFFSET
    const std::string& line = extents.front();
    // One byte larger than the 15 characters sscanf may store, for the closing zero.
    char access[16] = {}, kind[16] = {};
    unsigned long long sectors = 0, offset = 0;
    // The first and last quotes bound the name, so blanks in it do no harm. A single quote or an
    // empty name fails the test below.
    const std::size_t open = line.find('"'), close = line.rfind('"');
    if (open == std::string::npos || close <= open + 1 ||
        std::sscanf(line.c_str(), "%15s %llu %15s", access, &sectors, kind) != 3)
        return qemu("its extent line is not read here");
    if (std::string(kind) != "FLAT") return qemu("its extent is of type " + std::string(kind));
    // A missing offset counts as 0; any other start is refused, since FlatVmdk has no field to
    // carry it.
    if (std::sscanf(line.c_str() + close + 1, " %llu", &offset) == 1 && offset != 0)
        return qemu("its extent starts inside its file");
    // RW 2048 FLAT "disk-flat.vmdk" 0 gives the extent disk-flat.vmdk, 2048 sectors and Writable
    // true.
    vmdk.Extent = line.substr(open + 1, close - open - 1);
    vmdk.Sectors = sectors;
    vmdk.Writable = std::string(access) == "RW";
    return true;
}
