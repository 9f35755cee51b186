#include "files/DiskImage.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "base/CodePage.h"
#include "files/FileIo.h"
#include "files/GuestDisk.h"
#include "files/LongNames.h"

namespace {

constexpr std::uint64_t TableSectorSize = 512;  // the unit of MBR and EBR addresses
constexpr int MaxLogicalPartitions = 256;       // a longer chain of EBRs is damage
constexpr int MaxDirectoryDepth = 64;           // deeper directories are not searched
constexpr int FatCacheSlots = 8;
constexpr std::uint64_t MaxFat32Clusters = 0x0FFFFFF5;  // cluster numbers end below the marks

// Partition types of extended partitions, whose EBR chain holds the logical ones.
constexpr std::uint8_t ExtendedTypes[] = {0x05, 0x0F, 0x85};
// Partition types of FAT volumes, visible and hidden.
constexpr std::uint8_t FatTypes[] = {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E,
                                     0x11, 0x14, 0x16, 0x1B, 0x1C, 0x1E};
constexpr std::uint8_t GptProtectiveType = 0xEE;

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

template <std::size_t N>
bool IsOneOf(std::uint8_t value, const std::uint8_t (&table)[N]) {
    return std::find(table, table + N, value) != table + N;
}

// Text from the image or the user as a line may show it: control bytes, '/' and '\'
// of a name part as '?', bytes above 127 as their code page 437 glyphs.
std::string PrintableBytes(const std::uint8_t* bytes, std::size_t count, bool namePart) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        if (b < 32 || b == 127 || (namePart && (b == '/' || b == '\\')))
            out += '?';
        else if (b < 128)
            out += static_cast<char>(b);
        else
            out += GlyphUtf8(b);
    }
    return out;
}

// The user's text is UTF-8 already; only its control bytes are replaced.
std::string PrintableText(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return out;
}

std::string Number(std::uint64_t n) { return std::to_string(n); }

std::string Hex(std::uint8_t n) {
    const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[n >> 4] + digits[n & 15];
}

// "1", "1 and 5", "1, 5 and 6".
std::string JoinList(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
        out += items[i];
    }
    return out;
}

// --- Reading -------------------------------------------------------------------------

struct Reader {
    GuestDisk& Disk;  // the disk as the guest sees it: all reads go through it
    std::uint64_t ImageSize;
    ImageFailure Failure;  // the first failure met
};

bool Fail(Reader& r, ImageCause cause, std::string detail, int partition = 0) {
    if (r.Failure.Cause == ImageCause::None) {
        r.Failure.Cause = cause;
        r.Failure.Detail = std::move(detail);
        r.Failure.Partition = partition;
    }
    return false;
}

bool FailIo(Reader& r, int error) {
    if (r.Failure.Cause == ImageCause::None) {
        r.Failure.Cause = ImageCause::IoError;
        r.Failure.Error = error;
    }
    return false;
}

// count bytes at offset, all of which the caller knows to lie inside the image: a
// shorter read means the image changed under us, an I/O error as any other. A
// container that refuses the read says why.
bool ReadAt(Reader& r, std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
    std::size_t got = 0;
    if (!ReadGuest(r.Disk, offset, buffer, count, got)) {
        if (Failed(r.Disk.Refused) && r.Failure.Cause == ImageCause::None)
            r.Failure = r.Disk.Refused;
        return FailIo(r, errno);
    }
    if (got != count) return FailIo(r, EIO);
    return true;
}

// --- Telling formats, volumes and partition tables apart -----------------------------

// What keeps 512 bytes from being a FAT boot sector at all; empty when nothing does.
// These are the fields that tell a boot sector from a partition table, so a sector
// that passes is taken for a FAT volume, and faults of its layout are damage.
std::string BootSectorFault(const std::uint8_t* s) {
    if (s[0] != 0xEB && s[0] != 0xE9) return "the boot sector starts with no jump";
    const unsigned bytes = Le16(s + 11), sectors = s[13];
    if (bytes != 512 && bytes != 1024 && bytes != 2048 && bytes != 4096)
        return "the boot sector gives " + Number(bytes) + " bytes per sector";
    if (sectors == 0 || (sectors & (sectors - 1)) != 0)
        return "the boot sector gives " + Number(sectors) + " sectors per cluster";
    if (Le16(s + 14) == 0) return "the boot sector gives no reserved sectors";
    if (s[16] == 0) return "the boot sector gives no FAT";
    if (s[21] != 0xF0 && s[21] < 0xF8) return "the boot sector gives media byte " + Hex(s[21]);
    if (Le16(s + 19) == 0 && Le32(s + 32) == 0) return "the boot sector gives no sectors";
    if (Le16(s + 22) == 0 && Le32(s + 36) == 0) return "the boot sector gives FATs of no sectors";
    return {};
}

// A boot sector that meant to be FAT: its jump and a file system type that says so.
bool LooksLikeFat(const std::uint8_t* s) {
    return (s[0] == 0xEB || s[0] == 0xE9) &&
           (std::memcmp(s + 0x36, "FAT", 3) == 0 || std::memcmp(s + 0x52, "FAT", 3) == 0);
}

const std::uint8_t* TableEntry(const std::uint8_t* sector, int slot) {
    return sector + 446 + 16 * slot;
}

bool HasTableSignature(const std::uint8_t* s) { return s[510] == 0x55 && s[511] == 0xAA; }

// An MBR: the signature, a boot flag of 0 or 0x80 in every slot and one slot in use.
bool IsPartitionTable(const std::uint8_t* s) {
    if (!HasTableSignature(s)) return false;
    bool used = false;
    for (int slot = 0; slot < 4; ++slot) {
        const std::uint8_t* e = TableEntry(s, slot);
        if (e[0] != 0 && e[0] != 0x80) return false;
        used = used || e[4] != 0;
    }
    return used;
}

// --- The volume ----------------------------------------------------------------------

struct Volume {
    std::uint64_t Start = 0;  // image offset of the boot sector
    std::uint32_t SectorSize = 0;
    std::uint64_t ClusterBytes = 0;
    int Bits = 0;                // 12, 16 or 32
    std::uint32_t Clusters = 0;  // data clusters, numbered 2 .. Clusters + 1
    std::uint64_t FatStart = 0;  // image offset of the FAT read
    std::uint64_t FatBytes = 0;
    std::uint64_t RootStart = 0;  // FAT12 and FAT16: the fixed root directory
    std::uint64_t RootBytes = 0;
    std::uint32_t RootCluster = 0;  // FAT32
    std::uint64_t DataStart = 0;    // image offset of cluster 2
    // FAT sectors read lately: their index within the FAT and their bytes.
    std::uint64_t CachedSector[FatCacheSlots];
    std::vector<std::uint8_t> Cache;
    int NextSlot = 0;
};

std::uint32_t MaxCluster(const Volume& v) { return v.Clusters + 1; }

std::string ClusterRange(const Volume& v) { return "2.." + Number(MaxCluster(v)); }

// Checks the layout the boot sector gives against itself and against limit (the end
// of the image or of the partition) and sets v up; Damaged naming the fault if not.
bool OpenVolume(Reader& r, std::uint64_t start, std::uint64_t limit, bool inPartition,
                int partition, Volume& v) {
    std::uint8_t s[512];
    if (!ReadAt(r, start, s, sizeof s)) return false;
    const auto damaged = [&](std::string detail) {
        return Fail(r, ImageCause::Damaged, std::move(detail), partition);
    };
    if (std::string fault = BootSectorFault(s); !fault.empty()) return damaged(fault);
    const std::uint64_t sectorSize = Le16(s + 11), clusterSectors = s[13];
    const std::uint64_t reserved = Le16(s + 14), fats = s[16], rootEntries = Le16(s + 17);
    const std::uint64_t total = Le16(s + 19) != 0 ? Le16(s + 19) : Le32(s + 32);
    const bool fat32Layout = Le16(s + 22) == 0;
    const std::uint64_t fatSectors = fat32Layout ? Le32(s + 36) : Le16(s + 22);
    const std::uint64_t rootSectors = (rootEntries * 32 + sectorSize - 1) / sectorSize;
    const std::uint64_t dataFirst = reserved + fats * fatSectors + rootSectors;
    if (dataFirst + clusterSectors > total)
        return damaged("the FATs and root directory leave no room for data in the volume's " +
                       Number(total) + " sectors");
    const std::uint64_t clusters = (total - dataFirst) / clusterSectors;
    // Microsoft's rule: the count of clusters alone makes the type.
    const int bits = clusters < 4085 ? 12 : clusters < 65525 ? 16 : 32;
    if (bits == 32 && !fat32Layout)
        return damaged("the boot sector has a FAT12/16 layout but " + Number(clusters) +
                       " clusters, which make FAT32");
    if (bits == 32 && clusters > MaxFat32Clusters)
        return damaged("the boot sector gives " + Number(clusters) +
                       " clusters, more than FAT32 numbers");
    if (bits == 32 && rootEntries != 0)
        return damaged("the boot sector gives a FAT32 volume a fixed root directory");
    if (bits != 32 && fat32Layout)
        return damaged("the boot sector has a FAT32 layout but " + Number(clusters) +
                       " clusters, which make FAT" + Number(static_cast<unsigned>(bits)));
    const std::uint64_t fatBytes = fatSectors * sectorSize;
    const std::uint64_t entries = fatBytes * 8 / static_cast<unsigned>(bits);
    if (entries < clusters + 2)
        return damaged("the FAT has room for " +
                       Number(entries - std::min<std::uint64_t>(entries, 2)) +
                       " clusters, but the volume holds " + Number(clusters));
    std::uint64_t activeFat = 0;
    std::uint32_t rootCluster = 0;
    if (bits == 32) {
        const unsigned flags = Le16(s + 40), version = Le16(s + 42);
        if (flags & 0x80) activeFat = flags & 0x0F;  // mirroring off: one FAT is in use
        if (activeFat >= fats)
            return damaged("the boot sector names FAT " + Number(activeFat + 1) + " of " +
                           Number(fats) + " as the one in use");
        if (version != 0)
            return damaged("the boot sector gives FAT32 version " + Number(version >> 8) + "." +
                           Number(version & 0xFF));
        rootCluster = Le32(s + 44);
        if (rootCluster < 2 || rootCluster > clusters + 1)
            return damaged("the root directory starts at cluster " + Number(rootCluster) +
                           ", outside 2.." + Number(clusters + 1));
    }
    const std::uint64_t end = start + total * sectorSize;
    if (end > r.ImageSize)
        return damaged("the volume's " + Number(total * sectorSize) +
                       " bytes run past the end of the image");
    if (inPartition && end > limit)
        return damaged("the volume's " + Number(total * sectorSize) +
                       " bytes run past the end of its partition");

    v.Start = start;
    v.SectorSize = static_cast<std::uint32_t>(sectorSize);
    v.ClusterBytes = clusterSectors * sectorSize;
    v.Bits = bits;
    v.Clusters = static_cast<std::uint32_t>(clusters);
    v.FatStart = start + (reserved + activeFat * fatSectors) * sectorSize;
    v.FatBytes = fatBytes;
    v.RootStart = start + (reserved + fats * fatSectors) * sectorSize;
    v.RootBytes = rootEntries * 32;
    v.RootCluster = rootCluster;
    v.DataStart = start + dataFirst * sectorSize;
    std::fill(std::begin(v.CachedSector), std::end(v.CachedSector), UINT64_MAX);
    v.Cache.assign(FatCacheSlots * std::size_t{v.SectorSize}, 0);
    return true;
}

// One byte of the FAT, through the cache of FAT sectors.
bool FatByte(Reader& r, Volume& v, std::uint64_t offset, std::uint8_t& byte) {
    if (offset >= v.FatBytes) return Fail(r, ImageCause::Damaged, "the FAT ends early");
    const std::uint64_t sector = offset / v.SectorSize;
    int slot = 0;
    while (slot < FatCacheSlots && v.CachedSector[slot] != sector) ++slot;
    if (slot == FatCacheSlots) {
        slot = v.NextSlot;
        v.NextSlot = (v.NextSlot + 1) % FatCacheSlots;
        v.CachedSector[slot] = UINT64_MAX;
        if (!ReadAt(r, v.FatStart + sector * v.SectorSize,
                    v.Cache.data() + std::size_t(slot) * v.SectorSize, v.SectorSize))
            return false;
        v.CachedSector[slot] = sector;
    }
    byte =
        v.Cache[std::size_t(slot) * v.SectorSize + static_cast<std::size_t>(offset % v.SectorSize)];
    return true;
}

// The FAT's entry for cluster n (FAT32: its low 28 bits, the rest being reserved).
bool FatEntry(Reader& r, Volume& v, std::uint32_t n, std::uint32_t& entry) {
    const std::uint64_t width = static_cast<unsigned>(v.Bits) / 4;  // in half bytes
    const std::uint64_t offset = std::uint64_t{n} * width / 2;
    std::uint8_t b[4] = {};
    for (std::uint64_t i = 0; i < (v.Bits == 12 ? 2 : width / 2); ++i)
        if (!FatByte(r, v, offset + i, b[i])) return false;
    if (v.Bits == 12) {
        const std::uint32_t pair = Le16(b);
        entry = n % 2 ? pair >> 4 : pair & 0xFFF;
    } else {
        entry = v.Bits == 16 ? Le16(b) : Le32(b) & 0x0FFFFFFF;
    }
    return true;
}

std::uint32_t BadMark(const Volume& v) {
    return v.Bits == 12 ? 0xFF7 : v.Bits == 16 ? 0xFFF7 : 0x0FFFFFF7;
}

// Follows the chain that starts at first, calling visit(cluster) for each cluster in
// order, to its end mark. Damaged, naming what ("the FAT chain of WHAT ..."), when a
// link leaves the range of clusters, meets a free or bad cluster, or when the chain
// is longer than the volume has clusters, which only a loop makes it.
template <class Visit>
bool WalkChain(Reader& r, Volume& v, std::uint32_t first, const std::string& what, int partition,
               Visit visit) {
    const auto damaged = [&](const std::string& detail) {
        return Fail(r, ImageCause::Damaged, "the FAT chain of " + what + " " + detail, partition);
    };
    if (first < 2 || first > MaxCluster(v))
        return damaged("starts at cluster " + Number(first) + ", outside " + ClusterRange(v));
    std::uint32_t cluster = first;
    for (std::uint64_t count = 1;; ++count) {
        if (count > v.Clusters) return damaged("loops");
        if (!visit(cluster)) return false;
        std::uint32_t next;
        if (!FatEntry(r, v, cluster, next)) return false;
        if (next > BadMark(v)) return true;  // an end mark
        if (next == BadMark(v))
            return damaged("holds cluster " + Number(cluster) + ", which is marked bad");
        if (next == 0)
            return damaged("holds cluster " + Number(cluster) + ", which is marked free");
        if (next < 2 || next > MaxCluster(v))
            return damaged("leaves the volume (cluster " + Number(cluster) + " links to " +
                           Number(next) + ", outside " + ClusterRange(v) + ")");
        cluster = next;
    }
}

std::uint64_t ClusterOffset(const Volume& v, std::uint32_t cluster) {
    return v.DataStart + std::uint64_t{cluster - 2} * v.ClusterBytes;
}

// Adds length bytes at imageOffset to the end of the extents, merging adjacent runs.
void AddRun(std::vector<ImageExtent>& extents, std::uint64_t imageOffset, std::uint64_t length) {
    if (!extents.empty()) {
        ImageExtent& last = extents.back();
        if (last.ImageOffset + last.Length == imageOffset) {
            last.Length += length;
            return;
        }
        extents.push_back({last.FileOffset + last.Length, imageOffset, length});
        return;
    }
    extents.push_back({0, imageOffset, length});
}

// --- Directories -----------------------------------------------------------------------

constexpr std::uint8_t AttrVolumeLabel = 0x08, AttrDirectory = 0x10, AttrLongName = 0x0F;

using Name83 = std::array<std::uint8_t, 11>;

struct DirEntry {
    Name83 Name;  // as compared: 0x05 first read as 0xE5, ASCII letters upper case
    std::string Shown;
    std::string Long;  // its VFAT long name in UTF-8; empty when none holds up
    bool IsDirectory;
    std::uint32_t Cluster;
    std::uint32_t Size;
};

std::uint8_t Upper(std::uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c;
}

// "ZOL     EXE" as "ZOL.EXE", "README     " as "README".
std::string ShownName(const Name83& raw) {
    std::size_t base = 8, ext = 3;
    while (base > 0 && raw[base - 1] == ' ') --base;
    while (ext > 0 && raw[8 + ext - 1] == ' ') --ext;
    std::string out = PrintableBytes(raw.data(), base, true);
    if (ext > 0) out += "." + PrintableBytes(raw.data() + 8, ext, true);
    return out;
}

// A part of a path as the 11 bytes of its 8.3 name; nothing when it cannot be one.
// Non-ASCII characters are looked for as their code page 437 codes.
std::optional<Name83> NameOf(const std::string& part) {
    Name83 name;
    name.fill(' ');
    std::size_t at = 0, limit = 8;
    bool inExtension = false;
    for (std::size_t i = 0; i < part.size();) {
        std::uint8_t c = static_cast<std::uint8_t>(part[i]);
        int length = 1;
        if (c >= 0x80) {
            char32_t u;
            length = DecodeUtf8One(part.data() + i, static_cast<int>(part.size() - i), u);
            const int code = length > 0 ? UnicodeToCp437(u) : -1;
            if (code < 0x80) return std::nullopt;
            c = static_cast<std::uint8_t>(code);
        } else if (c == '.') {
            if (inExtension || i == 0) return std::nullopt;
            inExtension = true;
            at = 8;
            limit = 11;
            ++i;
            continue;
        } else if (c <= ' ') {
            return std::nullopt;
        }
        if (at == limit) return std::nullopt;
        name[at++] = Upper(c);
        i += static_cast<std::size_t>(length);
    }
    if (name[0] == ' ') return std::nullopt;
    return name;
}

// Where a directory lies: the fixed root of FAT12/16 (Cluster 0) or a cluster chain.
struct Directory {
    std::uint32_t Cluster;
    std::string What;          // "the root directory", "directory /ZOL"
    std::uint32_t Serial = 0;  // tells the directories of a search apart
};

// The clusters of the directories seen so far, each with its directory's Serial.
using ClusterOwners = std::map<std::uint32_t, std::uint32_t>;

// Calls visit(entry) for each file and directory the directory lists, "." and ".."
// left out, to its end; visit returns false to stop. When owners is given, every
// cluster of the directory goes into it, and one already there is damage: no two
// directories share clusters, and a loop of directories would make them.
template <class Visit>
bool ReadDirectory(Reader& r, Volume& v, int partition, const Directory& dir, ClusterOwners* owners,
                   Visit visit) {
    std::vector<ImageExtent> runs;
    if (dir.Cluster == 0) {
        if (v.RootBytes > 0) runs.push_back({0, v.RootStart, v.RootBytes});
    } else {
        const bool walked = WalkChain(r, v, dir.Cluster, dir.What, partition, [&](std::uint32_t c) {
            if (owners != nullptr) {
                const auto [it, added] = owners->emplace(c, dir.Serial);
                if (!added && it->second == dir.Serial)
                    return Fail(r, ImageCause::Damaged, "the FAT chain of " + dir.What + " loops",
                                partition);
                if (!added)
                    return Fail(
                        r, ImageCause::Damaged,
                        dir.What + " shares cluster " + Number(c) + " with another directory",
                        partition);
            }
            AddRun(runs, ClusterOffset(v, c), v.ClusterBytes);
            return true;
        });
        if (!walked) return false;
    }
    std::vector<std::uint8_t> sector(v.SectorSize);
    LongNameReader longName;  // a run of long-name entries may cross sectors and clusters
    for (const ImageExtent& run : runs) {
        for (std::uint64_t at = 0; at < run.Length; at += v.SectorSize) {
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(v.SectorSize, run.Length - at));
            if (!ReadAt(r, run.ImageOffset + at, sector.data(), count)) return false;
            for (std::size_t e = 0; e + 32 <= count; e += 32) {
                const std::uint8_t* d = sector.data() + e;
                if (d[0] == 0) return true;  // the end of the directory
                const std::uint8_t attr = d[11];
                if (TakeLongNameEntry(longName, d)) continue;
                if (d[0] == 0xE5 || (attr & 0x3F) == AttrLongName || (attr & AttrVolumeLabel) ||
                    d[0] == '.') {
                    ForgetLongName(longName);
                    continue;
                }
                DirEntry entry;
                Name83 raw;
                std::copy(d, d + 11, raw.begin());
                if (raw[0] == 0x05) raw[0] = 0xE5;
                entry.Shown = ShownName(raw);
                entry.Long = LongNameFor(longName, d);
                std::transform(raw.begin(), raw.end(), entry.Name.begin(), Upper);
                entry.IsDirectory = (attr & AttrDirectory) != 0;
                entry.Cluster = Le16(d + 26);
                if (v.Bits == 32) entry.Cluster |= std::uint32_t{Le16(d + 20)} << 16;
                entry.Size = Le32(d + 28);
                if (!visit(entry)) return r.Failure.Cause == ImageCause::None;
            }
        }
    }
    return true;
}

Directory RootDirectory(const Volume& v) { return {v.RootCluster, "the root directory"}; }

// The directory an entry names; a cluster of 0 would be the root again.
bool SubDirectory(Reader& r, int partition, const DirEntry& e, const std::string& path,
                  Directory& dir) {
    if (e.Cluster == 0)
        return Fail(r, ImageCause::Damaged, "directory " + path + " has no cluster", partition);
    dir = {e.Cluster, "directory " + path};
    return true;
}

// Every regular file named wanted in dir and below, in directory order.
struct Search {
    Name83 Wanted;
    std::vector<std::string> Paths;
    std::vector<DirEntry> Entries;
    ClusterOwners Clusters;  // of the directories seen
    std::uint32_t Directories = 0;
};

bool SearchDirectory(Reader& r, Volume& v, int partition, const Directory& dir,
                     const std::string& path, int depth, Search& search) {
    std::vector<std::pair<DirEntry, std::string>> below;
    const bool read = ReadDirectory(r, v, partition, dir, &search.Clusters, [&](const DirEntry& e) {
        const std::string entryPath = path + "/" + e.Shown;
        if (e.IsDirectory) {
            below.emplace_back(e, entryPath);
        } else if (e.Name == search.Wanted) {
            search.Paths.push_back(entryPath);
            search.Entries.push_back(e);
        }
        return true;
    });
    if (!read) return false;
    if (depth >= MaxDirectoryDepth) return true;
    for (const auto& [e, entryPath] : below) {
        Directory sub;
        if (!SubDirectory(r, partition, e, entryPath, sub)) return false;
        sub.Serial = ++search.Directories;
        if (!SearchDirectory(r, v, partition, sub, entryPath, depth + 1, search)) return false;
    }
    return true;
}

// The parts of a path, "." dropped and ".." taking away the part before it.
std::vector<std::string> PathParts(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/' && path[i] != '\\') {
            part += path[i];
            continue;
        }
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    }
    return parts;
}

// The file the path names: found (and its shown path) or NotFound.
bool LookUpPath(Reader& r, Volume& v, int partition, const std::string& path, DirEntry& file,
                std::string& shown) {
    const std::vector<std::string> parts = PathParts(path);
    const auto notFound = [&] {
        return Fail(r, ImageCause::NotFound, PrintableText(path), partition);
    };
    if (parts.empty()) return notFound();
    Directory dir = RootDirectory(v);
    shown.clear();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The 8.3 name, or the long name (as Windows matches it).
        const std::optional<Name83> name = NameOf(parts[i]);
        const bool last = i + 1 == parts.size();
        std::optional<DirEntry> match;
        const bool read = ReadDirectory(r, v, partition, dir, nullptr, [&](const DirEntry& e) {
            const bool named =
                (name && e.Name == *name) || (!e.Long.empty() && SameLongName(e.Long, parts[i]));
            if (!named || e.IsDirectory == last) return true;
            match = e;
            return false;
        });
        if (!read) return false;
        if (!match) return notFound();
        shown += "/" + match->Shown;
        if (last) {
            file = *match;
            return true;
        }
        if (!SubDirectory(r, partition, *match, shown, dir)) return false;
    }
    return notFound();
}

// The extents of a file from its chain, checked against its size.
bool MapFile(Reader& r, Volume& v, int partition, const DirEntry& e, const std::string& path,
             ImageFile& file) {
    const auto damaged = [&](const std::string& detail) {
        return Fail(r, ImageCause::Damaged, detail, partition);
    };
    file.Path = path;
    file.Size = e.Size;
    file.Extents.clear();
    if (e.Size == 0) {
        if (e.Cluster != 0)
            return damaged(path + " has no bytes but starts at cluster " + Number(e.Cluster));
        return true;
    }
    if (e.Cluster == 0) return damaged(path + " has " + Number(e.Size) + " bytes but no cluster");
    const std::uint64_t needed = (e.Size + v.ClusterBytes - 1) / v.ClusterBytes;
    std::uint64_t count = 0;
    const bool walked = WalkChain(r, v, e.Cluster, path, partition, [&](std::uint32_t c) {
        if (count < needed) {
            const std::uint64_t length =
                std::min<std::uint64_t>(v.ClusterBytes, e.Size - count * v.ClusterBytes);
            AddRun(file.Extents, ClusterOffset(v, c), length);
        }
        ++count;  // a longer chain is left so by DOS: the extents stop at the size
        return true;
    });
    if (!walked) return false;
    if (count < needed)
        return damaged("the FAT chain of " + path + " ends after " + Number(count) +
                       (count == 1 ? " cluster" : " clusters") + ", short of its " +
                       Number(e.Size) + " bytes");
    return true;
}

// --- Partitions ----------------------------------------------------------------------

// A place that may hold a FAT volume: the whole image, or a partition.
struct Candidate {
    int Number = 0;  // as fdisk numbers it; 0: the bare volume
    std::uint64_t Start = 0, Limit = 0;
    std::uint8_t Type = 0;
    bool Fat = false;   // its boot sector is FAT's, or meant to be
    std::string Fault;  // why that boot sector cannot be used; empty when it can
};

// Reads the boot sector of a partition and says what it holds.
bool ProbePartition(Reader& r, Candidate& c) {
    if (c.Start == 0) return true;  // the partition table's own sector
    if (c.Start + 512 > r.ImageSize) {
        c.Fat = IsOneOf(c.Type, FatTypes);
        c.Fault = "the partition lies past the end of the image";
        return true;
    }
    std::uint8_t s[512];
    if (!ReadAt(r, c.Start, s, sizeof s)) return false;
    c.Fault = BootSectorFault(s);
    c.Fat = c.Fault.empty() || LooksLikeFat(s);
    return true;
}

struct Partitions {
    std::vector<Candidate> All;  // in use, in fdisk's order
    std::string ChainFault;      // why the walk of the logical partitions stopped early
    bool Gpt = false;
};

Candidate FromEntry(const std::uint8_t* e, std::uint64_t base, int number) {
    Candidate c;
    c.Number = number;
    c.Type = e[4];
    c.Start = (base + Le32(e + 8)) * TableSectorSize;
    c.Limit = c.Start + std::uint64_t{Le32(e + 12)} * TableSectorSize;
    return c;
}

bool ReadPartitions(Reader& r, const std::uint8_t* mbr, Partitions& table) {
    std::optional<std::uint64_t> extended;
    for (int slot = 0; slot < 4; ++slot) {
        const std::uint8_t* e = TableEntry(mbr, slot);
        if (e[4] == 0) continue;
        if (e[4] == GptProtectiveType) table.Gpt = true;
        if (IsOneOf(e[4], ExtendedTypes) && !extended)
            extended = Le32(e + 8);  // fdisk too reads the first one only
        table.All.push_back(FromEntry(e, 0, slot + 1));
    }
    // The logical partitions: each EBR holds one, and the place of the next EBR
    // relative to the extended partition's start.
    std::set<std::uint64_t> seen;
    int number = 5;
    for (std::uint64_t at = extended.value_or(0); extended;) {
        if (at == 0 || (at + 1) * TableSectorSize > r.ImageSize) {
            table.ChainFault = "the chain of logical partitions leaves the image";
            break;
        }
        if (!seen.insert(at).second) {
            table.ChainFault = "the chain of logical partitions loops";
            break;
        }
        if (seen.size() > MaxLogicalPartitions) {
            table.ChainFault =
                "the chain of logical partitions is longer than " + Number(MaxLogicalPartitions);
            break;
        }
        std::uint8_t ebr[512];
        if (!ReadAt(r, at * TableSectorSize, ebr, sizeof ebr)) return false;
        if (!HasTableSignature(ebr)) {
            table.ChainFault =
                "the table of logical partitions at sector " + Number(at) + " has no signature";
            break;
        }
        const std::uint8_t* e = TableEntry(ebr, 0);
        if (e[4] != 0 && !IsOneOf(e[4], ExtendedTypes))
            table.All.push_back(FromEntry(e, at, number++));
        const std::uint8_t* link = TableEntry(ebr, 1);
        if (!IsOneOf(link[4], ExtendedTypes)) break;
        at = *extended + Le32(link + 8);
    }
    for (Candidate& c : table.All)
        if (!ProbePartition(r, c)) return false;
    return true;
}

// Picks the volume the query asks for; false with the failure set when there is none.
bool PickVolume(Reader& r, const ImageQuery& query, const std::uint8_t* first, Candidate& picked) {
    if (BootSectorFault(first).empty()) {
        if (query.Partition != 0)
            return Fail(r, ImageCause::NoSuchPartition, NoPartitionTable, query.Partition);
        picked = Candidate{0, 0, r.ImageSize, 0, true, {}};
        return true;
    }
    if (!IsPartitionTable(first)) {
        if (LooksLikeFat(first)) return Fail(r, ImageCause::Damaged, BootSectorFault(first));
        return Fail(r, ImageCause::NoVolume, "");
    }
    Partitions table;
    if (!ReadPartitions(r, first, table)) return false;
    std::vector<const Candidate*> fat;
    for (const Candidate& c : table.All)
        if (c.Fat) fat.push_back(&c);
    const auto numbers = [&] {
        std::vector<std::string> out;
        for (const Candidate* c : fat) out.push_back(std::to_string(c->Number));
        return out;
    };
    const auto chainFault = [&] { return Fail(r, ImageCause::DamagedTable, table.ChainFault); };
    const Candidate* chosen = nullptr;
    if (query.Partition != 0) {
        for (const Candidate& c : table.All)
            if (c.Number == query.Partition) chosen = &c;
        if (chosen == nullptr && !table.ChainFault.empty() && query.Partition >= 5)
            return chainFault();
        if (chosen == nullptr || !chosen->Fat) {
            Fail(r, ImageCause::NoSuchPartition, chosen ? NotAFatPartition : "", query.Partition);
            r.Failure.Found = numbers();
            return false;
        }
    } else {
        if (!table.ChainFault.empty()) return chainFault();
        if (fat.empty()) return Fail(r, ImageCause::NoVolume, table.Gpt ? "GPT" : "");
        if (fat.size() > 1) {
            Fail(r, ImageCause::SeveralVolumes, "");
            r.Failure.Found = numbers();
            return false;
        }
        chosen = fat.front();
    }
    if (!chosen->Fault.empty()) return Fail(r, ImageCause::Damaged, chosen->Fault, chosen->Number);
    picked = *chosen;
    return true;
}

// How to unpack a compressed image: in place of its compressed name where it has
// the compressor's suffix, else into IMG.raw.
std::string UnpackLine(const std::string& compressor, const std::string& image) {
    struct Tool {
        const char* Name;
        const char* Suffix;
        const char* InPlace;  // keeps the compressed file
        const char* ToStdout;
    };
    static const Tool tools[] = {{"gzip", ".gz", "gunzip -k", "gzip -dc"},
                                 {"xz", ".xz", "unxz -k", "xz -dc"},
                                 {"zstd", ".zst", "unzstd", "zstd -dc"}};
    for (const Tool& t : tools) {
        if (compressor != t.Name) continue;
        const std::string suffix = t.Suffix;
        if (image.size() > suffix.size() &&
            image.compare(image.size() - suffix.size(), suffix.size(), suffix) == 0)
            return std::string(t.InPlace) + " " + image;
        return std::string(t.ToStdout) + " " + image + " > " + image + ".raw";
    }
    return image;
}

std::string ErrorWords(int error) {
    if (error == 0 || error == EIO) return "I/O error";
    std::string words = std::strerror(error);
    if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
        words[0] = static_cast<char>(words[0] + 32);
    return words;
}

}  // namespace

ImageFailure FindImageFile(int fd, const ImageQuery& query, ImageFile& file) {
    file = ImageFile{};
    GuestDisk disk;
    if (const ImageFailure f = OpenGuestDisk(fd, disk); Failed(f)) return f;
    return FindImageFile(disk, query, file);
}

ImageFailure FindImageFile(GuestDisk& disk, const ImageQuery& query, ImageFile& file) {
    file = ImageFile{};
    Reader r{disk, disk.Size, {}};
    std::uint8_t first[512] = {};
    const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(512, r.ImageSize));
    if (!ReadAt(r, 0, first, head)) return r.Failure;
    Candidate where;
    if (head < 512) {
        Fail(r, ImageCause::NoVolume, "");
        return r.Failure;
    }
    if (!PickVolume(r, query, first, where)) return r.Failure;
    Volume v;
    if (!OpenVolume(r, where.Start, where.Limit, where.Number != 0, where.Number, v))
        return r.Failure;

    DirEntry entry;
    std::string path;
    if (!query.Path.empty()) {
        if (!LookUpPath(r, v, where.Number, query.Path, entry, path)) return r.Failure;
    } else {
        Search search;
        const std::optional<Name83> wanted = NameOf(query.Wanted);
        const std::string shownWanted = PrintableText(query.Wanted);
        if (!wanted) {
            Fail(r, ImageCause::NotFound, shownWanted, where.Number);
            return r.Failure;
        }
        search.Wanted = *wanted;
        if (!SearchDirectory(r, v, where.Number, RootDirectory(v), "", 0, search)) return r.Failure;
        if (search.Paths.empty()) {
            Fail(r, ImageCause::NotFound, shownWanted, where.Number);
            return r.Failure;
        }
        if (search.Paths.size() > 1) {
            Fail(r, ImageCause::SeveralFound, shownWanted, where.Number);
            r.Failure.Found = search.Paths;
            return r.Failure;
        }
        entry = search.Entries.front();
        path = search.Paths.front();
    }
    ImageFile found;
    if (!MapFile(r, v, where.Number, entry, path, found)) return r.Failure;
    file = std::move(found);
    return r.Failure;
}

namespace {

// The pieces of [fileOffset, fileOffset + count) in the image, in file order, each
// handed to move(imageOffset, bufferOffset, length), which returns how many bytes it
// moved or -1; stops early when fewer moved.
template <class Move>
bool EachPiece(const ImageFile& file, std::uint64_t fileOffset, std::size_t count,
               std::size_t& moved, Move move) {
    moved = 0;
    auto it = std::upper_bound(
        file.Extents.begin(), file.Extents.end(), fileOffset,
        [](std::uint64_t offset, const ImageExtent& e) { return offset < e.FileOffset; });
    if (it != file.Extents.begin()) --it;
    for (; it != file.Extents.end() && moved < count; ++it) {
        const std::uint64_t at = fileOffset + moved;
        if (at < it->FileOffset || at >= it->FileOffset + it->Length) continue;
        const std::uint64_t within = at - it->FileOffset;
        const std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(count - moved, it->Length - within));
        std::size_t done = 0;
        if (!move(it->ImageOffset + within, moved, length, done)) {
            moved += done;
            return false;
        }
        moved += done;
        if (done < length) break;
    }
    return true;
}

}  // namespace

bool ReadImageFile(GuestDisk& disk, const ImageFile& file, std::uint64_t fileOffset,
                   std::uint8_t* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    if (fileOffset >= file.Size) return true;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, file.Size - fileOffset));
    return EachPiece(
        file, fileOffset, count, got,
        [&](std::uint64_t imageOffset, std::size_t at, std::size_t length, std::size_t& done) {
            return ReadGuest(disk, imageOffset, buffer + at, length, done);
        });
}

bool WriteImageFile(GuestDisk& disk, const ImageFile& file, std::uint64_t fileOffset,
                    const std::uint8_t* buffer, std::size_t count, std::size_t& written) {
    written = 0;
    if (fileOffset > file.Size || count > file.Size - fileOffset) {
        errno = EFBIG;
        return false;
    }
    // Nothing is written unless all of it may be.
    if (Failed(CheckImageFileWrite(disk, file, fileOffset, count))) {
        errno = EPROTO;
        return false;
    }
    return EachPiece(
        file, fileOffset, count, written,
        [&](std::uint64_t imageOffset, std::size_t at, std::size_t length, std::size_t& done) {
            return WriteGuest(disk, imageOffset, buffer + at, length, done);
        });
}

ImageFailure CheckImageFileWrite(GuestDisk& disk, const ImageFile& file, std::uint64_t fileOffset,
                                 std::size_t count) {
    ImageFailure refused;
    std::size_t checked = 0;
    EachPiece(file, fileOffset, count, checked,
              [&](std::uint64_t imageOffset, std::size_t, std::size_t length, std::size_t& done) {
                  refused = CheckGuestWrite(disk, imageOffset, length);
                  done = Failed(refused) ? 0 : length;
                  return !Failed(refused);
              });
    return refused;
}

namespace {

// The disk on a descriptor, the container opened anew; false with errno set.
bool DiskOn(int fd, GuestDisk& disk) {
    const ImageFailure f = OpenGuestDisk(fd, disk);
    if (Failed(f)) errno = f.Cause == ImageCause::IoError ? f.Error : EPROTO;
    return !Failed(f);
}

}  // namespace

// The same on a descriptor: the container is opened on it for each call.
bool ReadImageFile(int fd, const ImageFile& file, std::uint64_t fileOffset, std::uint8_t* buffer,
                   std::size_t count, std::size_t& got) {
    got = 0;
    GuestDisk disk;
    return DiskOn(fd, disk) && ReadImageFile(disk, file, fileOffset, buffer, count, got);
}

bool WriteImageFile(int fd, const ImageFile& file, std::uint64_t fileOffset,
                    const std::uint8_t* buffer, std::size_t count, std::size_t& written) {
    written = 0;
    GuestDisk disk;
    return DiskOn(fd, disk) && WriteImageFile(disk, file, fileOffset, buffer, count, written);
}

namespace {

// A few of the paths; a volume full of copies would not fit on a line.
std::string FewPlaces(const std::vector<std::string>& found) {
    constexpr std::size_t Shown = 4;
    std::vector<std::string> paths(
        found.begin(), found.begin() + static_cast<std::ptrdiff_t>(std::min(Shown, found.size())));
    if (found.size() > Shown) paths.push_back(Number(found.size() - Shown) + " more places");
    return JoinList(paths);
}

}  // namespace

std::string ImageMessage(const ImageFailure& f, const std::string& image) {
    const std::string where = f.Partition > 0 ? " in partition " + std::to_string(f.Partition) : "";
    const auto volumes = [&](const std::vector<std::string>& numbers) {
        return (numbers.size() == 1 ? "partition " : "partitions ") + JoinList(numbers);
    };
    switch (f.Cause) {
        case ImageCause::None:
            return {};
        case ImageCause::Compressed:
            return image + " is compressed with " + f.Detail +
                   "; unpack it first: " + UnpackLine(f.Detail, image);
        case ImageCause::NeedsBlockLayer: {
            std::string line = image + ": " + f.Detail + "; only QEMU's block layer can patch that";
            if (f.Missing.empty()) return line;
            line += f.Missing == "-"         ? ", which zolcfg reaches on Linux only"
                    : f.Missing == "libnbd0" ? ": install libnbd0 (libnbd)"
                                             : ": install " + f.Missing + " (qemu-storage-daemon)";
            return line + ", or make it raw with qemu-img convert -O raw " + image + " " + image +
                   ".raw and back with qemu-img convert -O " + f.Format + " " + image + ".raw " +
                   image;
        }
        case ImageCause::Unsupported:
            return image + ": " + f.Detail;
        case ImageCause::FlatExtent:
            return image + " is a flat VMDK descriptor; its data lie in " + f.Detail;
        case ImageCause::OpenForWriting:
            return image + " is open in " + f.Detail + " (pid " + std::to_string(f.Pid) +
                   "); close it first";
        case ImageCause::InUse:
            return image + " is in use by another program; stop it first";
        case ImageCause::BlockLayerFailed:
            return image + ": qemu-storage-daemon could not open it (" + f.Detail + ")";
        case ImageCause::NoVolume:
            if (f.Detail == "GPT")
                return image + ": no FAT volume in it (its partition table is GPT, which is not " +
                       "read)";
            return image + ": no FAT volume in it";
        case ImageCause::SeveralVolumes:
            if (!f.Detail.empty())
                return image + " holds " + f.Detail + " in " + Number(f.Found.size()) +
                       " FAT volumes (" + volumes(f.Found) + "); pick one with --partition";
            return image + " has " + Number(f.Found.size()) + " FAT volumes (" + volumes(f.Found) +
                   "); pick one with --partition";
        case ImageCause::NoSuchDrive:
            if (f.Partition != 0)
                return image + ": " + f.Detail + " is partition " + JoinList(f.Found) +
                       ", not partition " + std::to_string(f.Partition) + " of --partition";
            if (f.Found.empty())
                return image + " is one volume without a partition table: drive A: or B:, not " +
                       f.Detail;
            return image + " has no drive " + f.Detail + " (its FAT volumes: " + volumes(f.Found) +
                   ")";
        case ImageCause::NoSuchPartition: {
            const std::string number = std::to_string(f.Partition);
            if (f.Detail == NoPartitionTable)
                return image + " has no partition table; leave out --partition";
            const std::string others =
                f.Found.empty() ? "it holds no FAT volume" : "its FAT volumes: " + volumes(f.Found);
            if (f.Detail == NotAFatPartition)
                return image + ": partition " + number + " holds no FAT volume (" + others + ")";
            return image + " has no partition " + number + " (" + others + ")";
        }
        case ImageCause::Damaged:
            return image + ": damaged file system" + where + " (" + f.Detail + ")";
        case ImageCause::DamagedTable:
            return image + ": damaged partition table (" + f.Detail + ")";
        case ImageCause::NotFound: {
            std::string line = f.Partition > 0 ? image + ": no " + f.Detail + where
                                               : "no " + f.Detail + " in " + image;
            if (!f.Holders) return line;
            if (f.Found.empty()) return line + "; it holds no ZOL.EXE";
            return line + "; it holds ZOL.EXE in " + FewPlaces(f.Found);
        }
        case ImageCause::SeveralFound: {
            const std::string of =
                f.Partition > 0 ? " of partition " + std::to_string(f.Partition) : "";
            return image + " holds " + f.Detail + " in " + FewPlaces(f.Found) + of +
                   "; name one with --file";
        }
        case ImageCause::IoError:
            return image + ": " + ErrorWords(f.Error);
    }
    return {};
}
