// A reader of DOS disk images: finds one file inside a FAT12, FAT16 or FAT32 volume
// (a bare volume, or one of the partitions of a disk with an MBR partition table) and
// maps its bytes to where they lie in the image, so that they can be read and
// rewritten in place without the file system changing. It reads only what it needs:
// the partition tables, the boot sector, the directories on the way and the FAT
// sectors their chains and the file's chain touch, all through files/FileIo.h.
//
// Nothing is mapped that does not hold up: the boot sector's layout, every link of
// every chain followed and the file's size against its chain are checked first, and
// any fault is reported as damage, naming it. The cost is bounded whatever the image
// holds: directories are read cluster by cluster as they are followed (one of more
// than MaxDirectoryEntries is damage), a chain is followed only as far as the file's
// size needs, plus the one cluster past it that DOS may leave, and loops are found
// in constant memory.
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

// Where the volume that holds a file lies in the image, so that the file can be
// looked at again without the partition tables and the boot sector.
struct ImageVolume {
    std::uint64_t Start = 0;  // image offset of the boot sector
    std::uint32_t SectorSize = 0;
    std::uint64_t ClusterBytes = 0;
    int Bits = 0;                // 12, 16 or 32
    std::uint32_t Clusters = 0;  // data clusters, numbered 2 .. Clusters + 1
    std::uint64_t FatStart = 0;  // image offset of the FAT in use
    std::uint64_t FatBytes = 0;
    std::vector<std::uint64_t> Copies;  // image offsets of every FAT that mirrors it
    std::uint64_t RootStart = 0;        // FAT12 and FAT16: the fixed root directory
    std::uint64_t RootBytes = 0;
    std::uint32_t RootCluster = 0;  // FAT32
    std::uint64_t DataStart = 0;    // image offset of cluster 2
};

struct ImageFile {
    // As found, "/ZOL/ZOL.EXE": the 8.3 names as the directories hold them, '/'
    // between them; bytes above 127 as their code page 437 glyphs in UTF-8, '/' and '\'
    // in a name as '?'. Control bytes stay: like all outside text it is shown through
    // base/Text.h, which escapes them.
    std::string Path;
    std::uint64_t Size = 0;            // from the directory entry
    std::vector<ImageExtent> Extents;  // in file order, covering [0, Size) exactly
    bool ReadOnly = false;             // the directory entry's read-only attribute
    ImageVolume Volume;
    std::uint64_t EntryOffset = 0;  // image offset of the file's 32-byte directory entry
    std::uint8_t Entry[32] = {};    // and its bytes as found
};

// A directory that lists more entries than this is damaged.
constexpr std::uint32_t MaxDirectoryEntries = 65536;
// The search for a file by name goes this many directories deep and no deeper.
constexpr int MaxDirectoryDepth = 64;
// A file inside an image larger than this is not taken for ZOL.EXE: the search
// through it would cost without bound.
constexpr std::uint64_t MaxImageFileSize = 16u << 20;

struct ImageQuery {
    // The file's path from the root, '/' or '\' between the parts, each part matched
    // without regard to ASCII case against the 8.3 names ("." and ".." as usual), or
    // against the VFAT long names as Windows matches them (files/LongNames.h).
    // Empty: the one regular file named Wanted anywhere in the volume.
    std::string Path;
    int Partition = 0;  // 0: the only FAT volume; else the number `fdisk -l` gives it
    std::string Wanted = "ZOL.EXE";
};

enum class ImageCause : std::uint8_t {
    None,
    NoVolume,         // no FAT volume at all; Detail may say why ("GPT")
    SeveralVolumes,   // several and no partition named: Found lists their numbers (with
                      // their drive letters where known); Detail, when set: the file
                      // that several of them hold
    NoSuchPartition,  // Partition is the number asked for; Detail says what it is
    Damaged,          // a fault in the FAT volume (Partition: where); Detail names it
    DamagedTable,     // a fault in the partition table; Detail names it
    NotFound,         // Detail: the name or path looked for; with Holders, Found: the
                      // ZOL.EXE files the image does hold; Deeper: some directories
                      // lay deeper than MaxDirectoryDepth and were not searched
    TooLarge,         // Detail: the file's path; Found: its size
    SeveralFound,     // Detail: the name looked for; Found: the paths of the files
    IoError,          // a read failed; Error is its errno
    Changed,          // the file no longer lies where it was found
    // The container that holds the disk, and the disk's other users:
    Compressed,        // a gzip, xz or zstd file: Detail names the compressor
    NeedsBlockLayer,   // a container only QEMU's block layer can read or write here:
                       // Detail says why, Format names it as qemu-img does, Missing
                       // what this machine lacks to go through QEMU (empty: unsaid;
                       // "-": a system it is not reached on)
    Unsupported,       // a container that is not read or not written: Detail says why
    FlatExtent,        // a flat VMDK's descriptor: Detail is its extent's name
    OpenForWriting,    // another program holds the image open for writing: Detail
                       // names it, Pid is its process
    InUse,             // QEMU's block layer found the image locked: Detail, its words
    BlockLayerFailed,  // QEMU's block layer could not open the image: Detail, its words
    NoSuchDrive,       // Detail: the drive letter typed ("D:"); Found: the FAT volumes
                       // with their letters; Partition: a --partition it contradicts
};

struct ImageFailure {
    ImageCause Cause = ImageCause::None;
    int Error = 0;                   // the errno of a failed system call, 0 when none failed
    int Partition = 0;               // the partition the failure concerns; 0: a bare volume, none
    std::string Detail;              // a name or path as ImageFile::Path holds it
    std::vector<std::string> Found;  // partition numbers or paths, as the cause says
    std::string Format;              // the container, as qemu-img names it ("qcow2")
    std::string Missing;             // NeedsBlockLayer: the package this machine lacks
    int Pid = 0;                     // OpenForWriting: the process
    bool Holders = false;            // NotFound: Found lists the ZOL.EXE files held
    bool Deeper = false;             // NotFound only: see there
};

inline bool Failed(const ImageFailure& f) { return f.Cause != ImageCause::None; }

// NoSuchPartition's Detail for an image without a partition table.
inline constexpr const char* NoPartitionTable = "no partition table";
// ... and for a number that names a partition without a FAT volume.
inline constexpr const char* NotAFatPartition = "not a FAT volume";

struct GuestDisk;  // files/GuestDisk.h: the disk as the guest sees it

// Finds the file the query names in the disk image open on fd (for reading at least),
// a raw image or a container read in place (files/GuestDisk.h). On success file
// holds its path, size and extents, at offsets of the guest's disk; on failure file
// is empty and the result says why.
ImageFailure FindImageFile(int fd, const ImageQuery& query, ImageFile& file);
ImageFailure FindImageFile(GuestDisk& disk, const ImageQuery& query, ImageFile& file);

// Reads up to count bytes of the file from fileOffset on through its extents; got is
// how many arrived (fewer only at the file's end, or when the image is cut short).
// False on an error of the system (errno says which).
bool ReadImageFile(int fd, const ImageFile& file, std::uint64_t fileOffset, std::uint8_t* buffer,
                   std::size_t count, std::size_t& got);
bool ReadImageFile(GuestDisk& disk, const ImageFile& file, std::uint64_t fileOffset,
                   std::uint8_t* buffer, std::size_t count, std::size_t& got);
// Writes count bytes of the file at fileOffset through its extents, in place. A file
// in an image cannot grow: a range past its size is refused before anything is
// written (false, errno EFBIG). False on an error of the system (written is then how
// many made it).
bool WriteImageFile(int fd, const ImageFile& file, std::uint64_t fileOffset,
                    const std::uint8_t* buffer, std::size_t count, std::size_t& written);
bool WriteImageFile(GuestDisk& disk, const ImageFile& file, std::uint64_t fileOffset,
                    const std::uint8_t* buffer, std::size_t count, std::size_t& written);
// Whether count bytes of the file at fileOffset may be written in place: failed,
// saying why, where the container would have to change (files/GuestDisk.h).
ImageFailure CheckImageFileWrite(GuestDisk& disk, const ImageFile& file, std::uint64_t fileOffset,
                                 std::size_t count);

// Whether count bytes may be written at fileOffset of the file FindImageFile found,
// before anything is written: the clusters that hold them belong to the file alone.
// Damaged, naming the fault, when the FAT copies disagree on the file's chain up to
// there ("the FAT copies differ"), when another chain links into it, or when another
// directory entry (or the FAT32 root) starts in it; the whole volume's directories
// and one pass over the FAT are read for it.
ImageFailure CheckImageWrite(GuestDisk& disk, const ImageFile& file, std::uint64_t fileOffset,
                             std::uint64_t count);
// Whether the file still lies where FindImageFile found it, as far as count bytes at
// fileOffset are concerned: its boot sector, its directory entry and its chain up to
// there (in every FAT copy) read again and found as they were. Changed when not.
ImageFailure RecheckImageFile(GuestDisk& disk, const ImageFile& file, std::uint64_t fileOffset,
                              std::uint64_t count);

// The failure as one line for standard error (the caller shows it through
// TerminalText), given the image's name as the user typed it: "IMG: damaged file
// system (the FAT chain of /ZOL/ZOL.EXE loops)", "IMG is a qcow2 image; make a raw
// one with qemu-img convert -O raw IMG IMG.raw", "IMG has 2 FAT volumes (partitions 1
// and 5); pick one with --partition".
std::string ImageMessage(const ImageFailure& failure, const std::string& imageName);
