// A reader of DOS disk images: finds one file inside a FAT12, FAT16 or FAT32 volume
// (a bare volume, or one of the partitions of a disk with an MBR partition table) and
// maps its bytes to where they lie in the image, so that they can be read and
// rewritten in place without the file system changing. It reads only what it needs:
// the partition tables, the boot sector, the directories on the way and the FAT
// sectors their chains and the file's chain touch, all through files/FileIo.h.
//
// Nothing is mapped that does not hold up: the boot sector's layout, every link of
// every chain followed and the file's size against its chain are checked first, and
// any fault is reported as damage, naming it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One run of a file's bytes inside the image.
struct ImageExtent {
    std::uint64_t FileOffset;
    std::uint64_t ImageOffset;
    std::uint64_t Length;
};

struct ImageFile {
    // As found, "/ZOL/ZOL.EXE": the 8.3 names as the directories hold them, '/'
    // between them; bytes above 127 as their code page 437 glyphs in UTF-8, '/' and '\'
    // in a name as '?'. Control bytes stay: like all outside text it is shown through
    // base/Text.h, which escapes them.
    std::string Path;
    std::uint64_t Size = 0;            // from the directory entry
    std::vector<ImageExtent> Extents;  // in file order, covering [0, Size) exactly
};

struct ImageQuery {
    // The file's path from the root, '/' or '\' between the parts, each part matched
    // without regard to ASCII case against the 8.3 names ("." and ".." as usual).
    // Empty: the one regular file named Wanted anywhere in the volume.
    std::string Path;
    int Partition = 0;  // 0: the only FAT volume; else the number `fdisk -l` gives it
    std::string Wanted = "ZOL.EXE";
};

enum class ImageCause : std::uint8_t {
    None,
    Converted,        // a qcow2, VDI, VMDK, VHD or VHDX image: Detail names the format
    NoVolume,         // no FAT volume at all; Detail may say why ("GPT")
    SeveralVolumes,   // several and no partition named: Found lists their numbers
    NoSuchPartition,  // Partition is the number asked for; Detail says what it is
    Damaged,          // a fault in the FAT volume (Partition: where); Detail names it
    DamagedTable,     // a fault in the partition table; Detail names it
    NotFound,         // Detail: the name or path looked for
    SeveralFound,     // Detail: the name looked for; Found: the paths of the files
    IoError,          // a read failed; Error is its errno
};

struct ImageFailure {
    ImageCause Cause = ImageCause::None;
    int Error = 0;                   // the errno of a failed system call, 0 when none failed
    int Partition = 0;               // the partition the failure concerns; 0: a bare volume, none
    std::string Detail;              // a name or path as ImageFile::Path holds it
    std::vector<std::string> Found;  // partition numbers or paths, as the cause says
};

inline bool Failed(const ImageFailure& f) { return f.Cause != ImageCause::None; }

// NoSuchPartition's Detail for an image without a partition table.
inline constexpr const char* NoPartitionTable = "no partition table";
// ... and for a number that names a partition without a FAT volume.
inline constexpr const char* NotAFatPartition = "not a FAT volume";

// Finds the file the query names in the disk image open on fd (for reading at least).
// On success file holds its path, size and extents; on failure file is empty and the
// result says why.
ImageFailure FindImageFile(int fd, const ImageQuery& query, ImageFile& file);

// Reads up to count bytes of the file from fileOffset on through its extents; got is
// how many arrived (fewer only at the file's end, or when the image is cut short).
// False on an error of the system (errno says which).
bool ReadImageFile(int fd, const ImageFile& file, std::uint64_t fileOffset, std::uint8_t* buffer,
                   std::size_t count, std::size_t& got);
// Writes count bytes of the file at fileOffset through its extents, in place. A file
// in an image cannot grow: a range past its size is refused before anything is
// written (false, errno EFBIG). False on an error of the system (written is then how
// many made it).
bool WriteImageFile(int fd, const ImageFile& file, std::uint64_t fileOffset,
                    const std::uint8_t* buffer, std::size_t count, std::size_t& written);

// The failure as one line for standard error (the caller shows it through
// TerminalText), given the image's name as the user typed it: "IMG: damaged file system (the FAT
// chain of /ZOL/ZOL.EXE loops)", "IMG is a qcow2 image; make a raw one with qemu-img
// convert -O raw IMG IMG.raw", "IMG has 2 FAT volumes (partitions 1 and 5); pick one
// with --partition".
std::string ImageMessage(const ImageFailure& failure, const std::string& imageName);
