#include "files/DiskImage.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "base/ByteOrder.h"
#include "base/CodePage.h"
#include "files/FileIo.h"
#include "files/GuestDisk.h"
#include "files/LongNames.h"
#include "files/SystemNames.h"

namespace {

constexpr std::uint64_t TableSectorSize = 512;  // the unit of MBR and EBR addresses
constexpr int MaxLogicalPartitions = 256;       // a longer chain of EBRs is damage
constexpr int FatCacheSlots = 8;
constexpr std::uint64_t MaxFat32Clusters = 0x0FFFFFF5;  // cluster numbers end below the marks

// Partition types of extended partitions, whose EBR chain holds the logical ones.
constexpr std::uint8_t ExtendedTypes[] = {0x05, 0x0F, 0x85};
// Partition types of FAT volumes, visible and hidden.
constexpr std::uint8_t FatTypes[] = {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E,
                                     0x11, 0x14, 0x16, 0x1B, 0x1C, 0x1E};
constexpr std::uint8_t GptProtectiveType = 0xEE;

template <std::size_t N>
bool IsOneOf(std::uint8_t value, const std::uint8_t (&table)[N]) {
    return std::find(table, table + N, value) != table + N;
}

// A part of a name in the image as UTF-8: bytes above 127 as their code page 437
// glyphs, and '/' and '\\', which would read as a path, as '?'. A control byte stays
// as it is: the messages show outside text through base/Text.h, which escapes it.
std::string NamePartText(const std::uint8_t* bytes, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        if (b == '/' || b == '\\')
            out += '?';
        else if (b < 128)
            out += static_cast<char>(b);
        else
            out += GlyphUtf8(b);
    }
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
    ImageVolume L;
    // FAT sectors read lately: their image offsets and their bytes.
    std::uint64_t CachedSector[FatCacheSlots];
    std::vector<std::uint8_t> Cache;
    int NextSlot = 0;
};

// A volume for the layout, with nothing cached yet.
Volume VolumeOf(const ImageVolume& layout) {
    Volume v;
    v.L = layout;
    std::fill(std::begin(v.CachedSector), std::end(v.CachedSector), UINT64_MAX);
    v.Cache.assign(FatCacheSlots * std::size_t{v.L.SectorSize}, 0);
    return v;
}

std::uint32_t MaxCluster(const Volume& v) { return v.L.Clusters + 1; }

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
    bool mirrored = true;
    std::uint32_t rootCluster = 0;
    if (bits == 32) {
        const unsigned flags = Le16(s + 40), version = Le16(s + 42);
        if (flags & 0x80) {  // mirroring off: one FAT is in use
            activeFat = flags & 0x0F;
            mirrored = false;
        }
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

    ImageVolume l;
    l.Start = start;
    l.SectorSize = static_cast<std::uint32_t>(sectorSize);
    l.ClusterBytes = clusterSectors * sectorSize;
    l.Bits = bits;
    l.Clusters = static_cast<std::uint32_t>(clusters);
    l.FatStart = start + (reserved + activeFat * fatSectors) * sectorSize;
    l.FatBytes = fatBytes;
    for (std::uint64_t copy = 0; mirrored && copy < fats; ++copy)
        if (copy != activeFat)
            l.Copies.push_back(start + (reserved + copy * fatSectors) * sectorSize);
    l.RootStart = start + (reserved + fats * fatSectors) * sectorSize;
    l.RootBytes = rootEntries * 32;
    l.RootCluster = rootCluster;
    l.DataStart = start + dataFirst * sectorSize;
    v = VolumeOf(l);
    return true;
}

// One byte of the FAT that starts at fat, through the cache of FAT sectors.
bool FatByte(Reader& r, Volume& v, std::uint64_t fat, std::uint64_t offset, std::uint8_t& byte) {
    if (offset >= v.L.FatBytes) return Fail(r, ImageCause::Damaged, "the FAT ends early");
    const std::uint64_t sector = fat + offset / v.L.SectorSize * v.L.SectorSize;
    int slot = 0;
    while (slot < FatCacheSlots && v.CachedSector[slot] != sector) ++slot;
    if (slot == FatCacheSlots) {
        slot = v.NextSlot;
        v.NextSlot = (v.NextSlot + 1) % FatCacheSlots;
        v.CachedSector[slot] = UINT64_MAX;
        if (!ReadAt(r, sector, v.Cache.data() + std::size_t(slot) * v.L.SectorSize, v.L.SectorSize))
            return false;
        v.CachedSector[slot] = sector;
    }
    byte = v.Cache[std::size_t(slot) * v.L.SectorSize +
                   static_cast<std::size_t>(offset % v.L.SectorSize)];
    return true;
}

// Entry n of a FAT held in bytes (FAT32: its low 28 bits, the rest being reserved).
std::uint32_t EntryIn(int bits, const std::uint8_t* fat, std::uint64_t n) {
    if (bits == 12) {
        const std::uint32_t pair = Le16(fat + n * 3 / 2);
        return n % 2 ? pair >> 4 : pair & 0xFFF;
    }
    return bits == 16 ? Le16(fat + n * 2) : Le32(fat + n * 4) & 0x0FFFFFFF;
}

// Entry n of the FAT that starts at fat (the one in use unless told).
bool FatEntry(Reader& r, Volume& v, std::uint32_t n, std::uint32_t& entry, std::uint64_t fat = 0) {
    if (fat == 0) fat = v.L.FatStart;
    const unsigned bytes = v.L.Bits == 12 ? 2 : static_cast<unsigned>(v.L.Bits) / 8;
    const std::uint64_t offset = std::uint64_t{n} * static_cast<unsigned>(v.L.Bits) / 8;
    std::uint8_t b[4] = {};
    for (unsigned i = 0; i < bytes; ++i)
        if (!FatByte(r, v, fat, offset + i, b[i])) return false;
    if (v.L.Bits == 12) {
        const std::uint32_t pair = Le16(b);
        entry = n % 2 ? pair >> 4 : pair & 0xFFF;
    } else {
        entry = EntryIn(v.L.Bits, b, 0);
    }
    return true;
}

std::uint32_t BadMark(const Volume& v) {
    return v.L.Bits == 12 ? 0xFF7 : v.L.Bits == 16 ? 0xFFF7 : 0x0FFFFFF7;
}

std::uint64_t ClusterOffset(const Volume& v, std::uint32_t cluster) {
    return v.L.DataStart + std::uint64_t{cluster - 2} * v.L.ClusterBytes;
}

// A chain followed link by link, with Brent's check for a loop: constant memory, and a
// loop is certain within a few rounds of it.
struct ChainWalk {
    std::uint32_t Cluster;
    std::uint32_t Tortoise;
    std::uint64_t Power = 1, Steps = 0;
    explicit ChainWalk(std::uint32_t first) : Cluster(first), Tortoise(first) {}
    // Moves on to next; true when that closes a loop.
    bool MoveTo(std::uint32_t next) {
        Cluster = next;
        if (next == Tortoise) return true;
        if (++Steps == Power) {
            Tortoise = next;
            Power *= 2;
            Steps = 0;
        }
        return false;
    }
};

// The link out of cluster: true with next the cluster after it, false at an end mark.
// Damaged ("the FAT chain of WHAT ...") when the link meets a free or bad cluster or
// leaves the range of clusters.
bool Link(Reader& r, Volume& v, std::uint32_t cluster, const std::string& what, int partition,
          std::uint32_t& next) {
    const auto damaged = [&](const std::string& detail) {
        return Fail(r, ImageCause::Damaged, "the FAT chain of " + what + " " + detail, partition);
    };
    if (!FatEntry(r, v, cluster, next)) return false;
    if (next > BadMark(v)) return false;  // an end mark
    if (next == BadMark(v))
        return damaged("holds cluster " + Number(cluster) + ", which is marked bad");
    if (next == 0) return damaged("holds cluster " + Number(cluster) + ", which is marked free");
    if (next < 2 || next > MaxCluster(v))
        return damaged("leaves the volume (cluster " + Number(cluster) + " links to " +
                       Number(next) + ", outside " + ClusterRange(v) + ")");
    return true;
}

// The cluster that follows a sound link, as far as a loop check needs: false at any
// end of the chain, whatever ends it.
bool Follow(Reader& r, Volume& v, std::uint32_t& cluster) {
    std::uint32_t next;
    if (!FatEntry(r, v, cluster, next)) return false;
    if (next < 2 || next > MaxCluster(v)) return false;
    cluster = next;
    return true;
}

// Whether the chain from first holds a cluster twice among its first limit clusters,
// in constant memory: Brent's method finds the loop's length, then its start. Only
// the first limit clusters count; beyond them the chain may end or run as it likes.
bool RepeatsWithin(Reader& r, Volume& v, std::uint32_t first, std::uint64_t limit, bool& repeats) {
    repeats = false;
    std::uint32_t tortoise = first, hare = first;
    if (!Follow(r, v, hare)) return r.Failure.Cause == ImageCause::None;
    std::uint64_t power = 1, length = 1;
    // A loop that starts within limit clusters and is no longer than limit is found
    // within 4 * limit steps; one not found by then lies beyond.
    for (std::uint64_t steps = 1; tortoise != hare; ++steps) {
        if (steps > 4 * limit + 4) return true;
        if (power == length) {
            tortoise = hare;
            power *= 2;
            length = 0;
        }
        if (!Follow(r, v, hare)) return r.Failure.Cause == ImageCause::None;
        ++length;
    }
    std::uint32_t a = first, b = first;
    for (std::uint64_t i = 0; i < length; ++i)
        if (!Follow(r, v, b)) return r.Failure.Cause == ImageCause::None;
    std::uint64_t start = 0;
    for (; a != b; ++start) {
        if (start + length >= limit) return true;
        if (!Follow(r, v, a) || !Follow(r, v, b)) return r.Failure.Cause == ImageCause::None;
    }
    repeats = start + length < limit;
    return true;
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

constexpr std::uint8_t AttrReadOnly = 0x01, AttrVolumeLabel = 0x08, AttrDirectory = 0x10,
                       AttrLongName = 0x0F;

using Name83 = std::array<std::uint8_t, 11>;

struct DirEntry {
    Name83 Name;       // as compared: 0x05 first read as 0xE5, ASCII letters upper case
    Name83 Raw;        // as stored, but 0x05 first read as 0xE5
    std::string Long;  // its VFAT long name in UTF-8; empty when none holds up
    bool IsDirectory;
    bool ReadOnly;
    std::uint32_t Cluster;
    std::uint32_t Size;
    std::uint64_t Offset;  // in the image
};

std::uint8_t Upper(std::uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c;
}

// "ZOL     EXE" as "ZOL.EXE", "README     " as "README".
std::string ShownName(const Name83& raw) {
    std::size_t base = 8, ext = 3;
    while (base > 0 && raw[base - 1] == ' ') --base;
    while (ext > 0 && raw[8 + ext - 1] == ' ') --ext;
    std::string out = NamePartText(raw.data(), base);
    if (ext > 0) out += "." + NamePartText(raw.data() + 8, ext);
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
    std::uint32_t Serial = 0;  // tells the directories of a walk apart
};

// The clusters of the directories seen so far, each with its directory's Serial.
using ClusterOwners = std::map<std::uint32_t, std::uint32_t>;

// The entry at d (image offset at); false for what a walk passes over: the end, free
// and deleted entries, long-name parts (kept in longName for the entry they belong
// to, a run of them may cross sectors and clusters), volume labels, "." and "..".
bool EntryAt(const Volume& v, LongNameReader& longName, const std::uint8_t* d, std::uint64_t at,
             DirEntry& entry) {
    const std::uint8_t attr = d[11];
    if (d[0] == 0) return false;
    if (TakeLongNameEntry(longName, d)) return false;
    if (d[0] == 0xE5 || (attr & 0x3F) == AttrLongName || (attr & AttrVolumeLabel) || d[0] == '.') {
        ForgetLongName(longName);
        return false;
    }
    entry.Long = LongNameFor(longName, d);
    std::copy(d, d + 11, entry.Raw.begin());
    if (entry.Raw[0] == 0x05) entry.Raw[0] = 0xE5;
    std::transform(entry.Raw.begin(), entry.Raw.end(), entry.Name.begin(), Upper);
    entry.IsDirectory = (attr & AttrDirectory) != 0;
    entry.ReadOnly = (attr & AttrReadOnly) != 0;
    entry.Cluster = Le16(d + 26);
    if (v.L.Bits == 32) entry.Cluster |= std::uint32_t{Le16(d + 20)} << 16;
    entry.Size = Le32(d + 28);
    entry.Offset = at;
    return true;
}

// Calls visit(entry) for each file and directory the directory lists, "." and ".."
// left out, to its end; visit returns false to stop. The directory is read cluster by
// cluster as its chain is followed, so memory does not grow with its length; the link
// out of the last cluster read is checked too. More than MaxDirectoryEntries entries
// are damage, as is a loop met on the way. When owners is given, every cluster read
// goes into it, and one already there is damage: no two directories share clusters,
// and a loop of directories would make them.
template <class Visit>
bool ReadDirectory(Reader& r, Volume& v, int partition, const Directory& dir, ClusterOwners* owners,
                   Visit visit) {
    const auto damaged = [&](const std::string& detail) {
        return Fail(r, ImageCause::Damaged, detail, partition);
    };
    std::uint64_t entries = 0;
    bool ended = false;
    LongNameReader longName;
    // The entries of count bytes at image offset at; false on a failure.
    std::vector<std::uint8_t> buffer;
    const auto readEntries = [&](std::uint64_t at, std::uint64_t count) {
        buffer.resize(static_cast<std::size_t>(count));
        if (!ReadAt(r, at, buffer.data(), buffer.size())) return false;
        for (std::size_t e = 0; e + 32 <= buffer.size(); e += 32) {
            const std::uint8_t* d = buffer.data() + e;
            if (d[0] == 0) {
                ended = true;  // the end of the directory
                return true;
            }
            if (++entries > MaxDirectoryEntries)
                return damaged(dir.What + " lists more than " + Number(MaxDirectoryEntries) +
                               " entries");
            DirEntry entry;
            if (!EntryAt(v, longName, d, at + e, entry)) continue;
            if (!visit(entry)) {
                ended = true;
                return r.Failure.Cause == ImageCause::None;
            }
        }
        return true;
    };
    if (dir.Cluster == 0) {
        // The fixed root, a sector at a time.
        for (std::uint64_t at = 0; at < v.L.RootBytes && !ended; at += v.L.SectorSize)
            if (!readEntries(v.L.RootStart + at,
                             std::min<std::uint64_t>(v.L.SectorSize, v.L.RootBytes - at)))
                return false;
        return true;
    }
    if (dir.Cluster < 2 || dir.Cluster > MaxCluster(v))
        return damaged("the FAT chain of " + dir.What + " starts at cluster " +
                       Number(dir.Cluster) + ", outside " + ClusterRange(v));
    ChainWalk walk(dir.Cluster);
    for (;;) {
        const std::uint32_t c = walk.Cluster;
        if (owners != nullptr) {
            const auto [it, added] = owners->emplace(c, dir.Serial);
            if (!added && it->second == dir.Serial)
                return damaged("the FAT chain of " + dir.What + " loops");
            if (!added)
                return damaged(dir.What + " shares cluster " + Number(c) +
                               " with another directory");
        }
        if (!readEntries(ClusterOffset(v, c), v.L.ClusterBytes)) return false;
        std::uint32_t next;
        if (!Link(r, v, c, dir.What, partition, next)) return r.Failure.Cause == ImageCause::None;
        if (walk.MoveTo(next) || next == c)
            return damaged("the FAT chain of " + dir.What + " loops");
        if (ended) return true;
    }
}

Directory RootDirectory(const Volume& v) { return {v.L.RootCluster, "the root directory"}; }

// The directory an entry names; a cluster of 0 would be the root again.
bool SubDirectory(Reader& r, int partition, const DirEntry& e, const std::string& path,
                  Directory& dir) {
    if (e.Cluster == 0)
        return Fail(r, ImageCause::Damaged, "directory " + path + " has no cluster", partition);
    dir = {e.Cluster, "directory " + path};
    return true;
}

// A walk over the directories below one, depth first: each directory's entries, then
// its subdirectories in the order it lists them. Of those, only what the walk needs
// to come back is kept: the first cluster and the name.
struct Walk {
    // Called for each entry with its path; false stops the walk (then a failure, if
    // one was set, is the walk's).
    std::function<bool(const DirEntry&, const std::string&)> Each;
    // Deeper directories are not read; with DeepIsDamage, meeting one is damage.
    int MaxDepth = MaxDirectoryDepth;
    bool DeepIsDamage = false;
    bool Deeper = false;  // a directory deeper than MaxDepth was left out
    ClusterOwners Clusters;
    std::uint32_t Directories = 0;
};

struct Below {
    std::uint32_t Cluster;
    Name83 Raw;
};

bool WalkDirectory(Reader& r, Volume& v, int partition, const Directory& dir,
                   const std::string& path, int depth, Walk& walk) {
    std::vector<Below> below;
    bool stopped = false;
    const bool read = ReadDirectory(r, v, partition, dir, &walk.Clusters, [&](const DirEntry& e) {
        if (e.IsDirectory) below.push_back({e.Cluster, e.Raw});
        if (walk.Each(e, path + "/" + ShownName(e.Raw))) return true;
        stopped = true;
        return false;
    });
    if (!read || stopped) return false;
    if (!below.empty() && depth >= walk.MaxDepth) {
        walk.Deeper = true;
        if (walk.DeepIsDamage)
            return Fail(r, ImageCause::Damaged,
                        "its directories nest more than " + std::to_string(walk.MaxDepth) + " deep",
                        partition);
        return true;
    }
    for (const Below& b : below) {
        const std::string entryPath = path + "/" + ShownName(b.Raw);
        DirEntry e{};
        e.Cluster = b.Cluster;
        Directory sub;
        if (!SubDirectory(r, partition, e, entryPath, sub)) return false;
        sub.Serial = ++walk.Directories;
        if (!WalkDirectory(r, v, partition, sub, entryPath, depth + 1, walk)) return false;
    }
    return true;
}

// Every regular file named wanted in the volume, in the walk's order.
struct Search {
    Name83 Wanted;
    std::vector<std::string> Paths;
    std::vector<DirEntry> Entries;
    bool Deeper = false;
};

bool SearchVolume(Reader& r, Volume& v, int partition, Search& search) {
    Walk walk;
    walk.Each = [&](const DirEntry& e, const std::string& path) {
        if (!e.IsDirectory && e.Name == search.Wanted) {
            search.Paths.push_back(path);
            search.Entries.push_back(e);
        }
        return true;
    };
    const bool walked = WalkDirectory(r, v, partition, RootDirectory(v), "", 0, walk);
    search.Deeper = walk.Deeper;
    return walked;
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
    const auto notFound = [&] { return Fail(r, ImageCause::NotFound, path, partition); };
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
        shown += "/" + ShownName(match->Raw);
        if (last) {
            file = *match;
            return true;
        }
        if (!SubDirectory(r, partition, *match, shown, dir)) return false;
    }
    return notFound();
}

// The extents of a file from its chain, checked against its size: the chain is
// followed as far as the size needs and one cluster further (DOS may leave one
// allocated past the end), each link checked and no cluster met twice.
bool MapFile(Reader& r, Volume& v, int partition, const DirEntry& e, const std::string& path,
             ImageFile& file) {
    const auto damaged = [&](const std::string& detail) {
        return Fail(r, ImageCause::Damaged, detail, partition);
    };
    file.Path = path;
    file.Size = e.Size;
    file.Extents.clear();
    file.ReadOnly = e.ReadOnly;
    if (e.Size > MaxImageFileSize) {
        Fail(r, ImageCause::TooLarge, path, partition);
        r.Failure.Found = {Number(e.Size)};
        return false;
    }
    if (e.Size == 0) {
        if (e.Cluster != 0)
            return damaged(path + " has no bytes but starts at cluster " + Number(e.Cluster));
        return true;
    }
    if (e.Cluster == 0) return damaged(path + " has " + Number(e.Size) + " bytes but no cluster");
    if (e.Cluster < 2 || e.Cluster > MaxCluster(v))
        return damaged("the FAT chain of " + path + " starts at cluster " + Number(e.Cluster) +
                       ", outside " + ClusterRange(v));
    const std::uint64_t needed = (e.Size + v.L.ClusterBytes - 1) / v.L.ClusterBytes;
    ChainWalk walk(e.Cluster);
    std::uint64_t count = 1;  // clusters of the chain met so far
    for (;; ++count) {
        const std::uint32_t c = walk.Cluster;
        if (count <= needed) {
            const std::uint64_t length =
                std::min<std::uint64_t>(v.L.ClusterBytes, e.Size - (count - 1) * v.L.ClusterBytes);
            AddRun(file.Extents, ClusterOffset(v, c), length);
        }
        if (count > needed) break;  // the one past the size: its link checked, no further
        std::uint32_t next;
        if (!Link(r, v, c, path, partition, next)) {
            if (r.Failure.Cause != ImageCause::None) return false;
            break;  // the end mark
        }
        if (walk.MoveTo(next)) return damaged("the FAT chain of " + path + " loops");
    }
    if (count < needed)
        return damaged("the FAT chain of " + path + " ends after " + Number(count) +
                       (count == 1 ? " cluster" : " clusters") + ", short of its " +
                       Number(e.Size) + " bytes");
    if (count > needed) {
        std::uint32_t next;
        if (!Link(r, v, walk.Cluster, path, partition, next) && r.Failure.Cause != ImageCause::None)
            return false;
    }
    // The link out of the cluster past the size counts too: back into the chain, it
    // is a loop.
    bool repeats = false;
    if (!RepeatsWithin(r, v, e.Cluster, needed + 2, repeats)) return false;
    if (repeats) return damaged("the FAT chain of " + path + " loops");
    file.Volume = v.L;
    file.EntryOffset = e.Offset;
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
    bool extended = false;
    int extendedSlot = 0;
    for (int slot = 0; slot < 4; ++slot) {
        const std::uint8_t* e = TableEntry(mbr, slot);
        if (e[4] == 0) continue;
        if (e[4] == GptProtectiveType) table.Gpt = true;
        if (IsOneOf(e[4], ExtendedTypes) && !extended) {
            extended = true;  // fdisk too reads the first one only
            extendedSlot = slot;
        }
        table.All.push_back(FromEntry(e, 0, slot + 1));
    }
    // The logical partitions, as fdisk reads them: each EBR holds one, the first of
    // its used entries that is not of an extended type, and the link to the next EBR,
    // the first of an extended type, relative to the extended partition's start. An
    // EBR that has neither takes its first entry for the one it lacks and the second
    // for the other, whatever they hold, so that an extended-typed entry can be a
    // logical partition too. Afterwards a last EBR that is all zeros is dropped, and
    // entries without sectors are not numbered (the ones behind them move up).
    struct Logical {
        std::uint8_t Entry[16];
        std::uint64_t Base;  // the EBR's sector, which the entry's start counts from
    };
    std::vector<Logical> logicals;
    std::set<std::uint64_t> seen;
    const auto size = [](const std::uint8_t* e) { return Le32(e + 12); };
    std::uint8_t link[16] = {};
    if (extended) std::memcpy(link, TableEntry(mbr, extendedSlot), 16);
    for (std::uint64_t base = 0; extended && IsOneOf(link[4], ExtendedTypes);) {
        const std::uint64_t at = base + Le32(link + 8);
        if (base == 0) base = at;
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
        const std::uint8_t *part = nullptr, *next = nullptr;
        for (int slot = 0; slot < 4; ++slot) {
            const std::uint8_t* e = TableEntry(ebr, slot);
            if (size(e) == 0) continue;
            if (IsOneOf(e[4], ExtendedTypes)) {
                if (next == nullptr) next = e;
            } else if (e[4] != 0 && part == nullptr) {
                part = e;
            }
        }
        const std::uint8_t* first = TableEntry(ebr, 0);
        if (part == nullptr) part = first != next ? first : first + 16;
        if (next == nullptr) next = first != part ? first : first + 16;
        Logical l{};
        std::memcpy(l.Entry, part, 16);
        l.Base = at;
        logicals.push_back(l);
        std::memcpy(link, next, 16);
    }
    const auto cleared = [](const Logical& l) {
        return std::all_of(std::begin(l.Entry), std::end(l.Entry),
                           [](std::uint8_t b) { return b == 0; });
    };
    if (!logicals.empty() && cleared(logicals.back())) logicals.pop_back();
    for (std::size_t i = 0; i < logicals.size();) {
        if (size(logicals[i].Entry) == 0 && (logicals.size() > 1 || logicals[0].Entry[4] != 0)) {
            logicals.erase(logicals.begin() + static_cast<std::ptrdiff_t>(i));
            i = 0;
        } else {
            ++i;
        }
    }
    int number = 5;
    for (const Logical& l : logicals) {
        if (l.Entry[4] != 0) table.All.push_back(FromEntry(l.Entry, l.Base, number));
        ++number;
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
        const std::string& shownWanted = query.Wanted;
        if (!wanted) {
            Fail(r, ImageCause::NotFound, shownWanted, where.Number);
            return r.Failure;
        }
        search.Wanted = *wanted;
        if (!SearchVolume(r, v, where.Number, search)) return r.Failure;
        if (search.Paths.empty()) {
            Fail(r, ImageCause::NotFound, shownWanted, where.Number);
            r.Failure.Deeper = search.Deeper;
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
    if (!ReadAt(r, found.EntryOffset, found.Entry, sizeof found.Entry)) return r.Failure;
    file = std::move(found);
    return r.Failure;
}

namespace {

// The clusters of the file's chain from its first up to the one that holds the last
// of count bytes at fileOffset, from its extents.
std::vector<std::uint32_t> ClustersUpTo(const ImageFile& file, std::uint64_t fileOffset,
                                        std::uint64_t count) {
    std::vector<std::uint32_t> clusters;
    const ImageVolume& l = file.Volume;
    const std::uint64_t end = std::min(file.Size, fileOffset + std::max<std::uint64_t>(count, 1));
    for (const ImageExtent& e : file.Extents) {
        for (std::uint64_t at = 0; at < e.Length && e.FileOffset + at < end; at += l.ClusterBytes)
            clusters.push_back(static_cast<std::uint32_t>(
                (e.ImageOffset + at - l.DataStart) / l.ClusterBytes + 2));
        if (e.FileOffset + e.Length >= end) break;
    }
    return clusters;
}

// Reads the FAT that starts at fat a piece at a time, calling each(n, entry) for every
// cluster 2 .. MaxCluster; each returns false to stop.
template <class Each>
bool EachFatEntry(Reader& r, const Volume& v, std::uint64_t fat, Each each) {
    constexpr std::uint64_t PieceEntries = 1u << 18;  // an even number: FAT12 pairs stay whole
    const unsigned bits = static_cast<unsigned>(v.L.Bits);
    std::vector<std::uint8_t> piece;
    for (std::uint64_t first = 0; first <= MaxCluster(v); first += PieceEntries) {
        const std::uint64_t last = std::min<std::uint64_t>(first + PieceEntries, MaxCluster(v) + 1);
        const std::uint64_t from = first * bits / 8;
        const std::uint64_t to = std::min<std::uint64_t>((last * bits + 7) / 8 + 1, v.L.FatBytes);
        piece.assign(static_cast<std::size_t>(to - from) + 2, 0);
        if (!ReadAt(r, fat + from, piece.data(), static_cast<std::size_t>(to - from))) return false;
        for (std::uint64_t n = std::max<std::uint64_t>(first, 2); n < last; ++n) {
            std::uint32_t entry;
            if (bits == 12) {
                const std::uint32_t pair = Le16(piece.data() + (n * 3 / 2 - from));
                entry = n % 2 ? pair >> 4 : pair & 0xFFF;
            } else {
                entry = EntryIn(v.L.Bits, piece.data(), n - first);
            }
            if (!each(static_cast<std::uint32_t>(n), entry)) return true;
        }
    }
    return true;
}

// The same for a FAT32 FAT, for the entries that link into lo .. hi alone, fast: the
// FAT of the largest volume is 1 GiB. Its holes (a sparse image's) hold free
// entries only and are not read.
template <class Each>
bool EachFat32Link(Reader& r, const Volume& v, std::uint32_t lo, std::uint32_t hi, Each each) {
    constexpr std::uint64_t PieceBytes = 4u << 20;
    const std::uint64_t end = (std::uint64_t{MaxCluster(v)} + 1) * 4;
    std::vector<std::uint32_t> piece(PieceBytes / 4);
    const std::uint32_t span = hi - lo;
    const auto imageAt = [&](std::uint64_t at) { return static_cast<off_t>(v.L.FatStart + at); };
    for (std::uint64_t at = 8; at < end;) {
        // The next run of data and where it ends; a system that cannot tell has data
        // everywhere.
        off_t start = 0, stop = 0;
        // Only a raw image's holes are the disk's own.
        if (r.Disk.Format != DiskFormat::Raw) {
            start = imageAt(at);
            stop = std::numeric_limits<off_t>::max();
        } else if (!FileDataRun(r.Disk.Fd, imageAt(at), start, stop)) {
            return true;
        }
        if (static_cast<std::uint64_t>(start) > v.L.FatStart + at)
            at = (static_cast<std::uint64_t>(start) - v.L.FatStart) / 4 * 4;
        const std::uint64_t runEnd =
            stop == std::numeric_limits<off_t>::max()
                ? end
                : std::min(end, (static_cast<std::uint64_t>(stop) - v.L.FatStart + 3) / 4 * 4);
        for (; at < runEnd;) {
            const std::uint64_t count = std::min(PieceBytes, runEnd - at);
            if (!ReadAt(r, v.L.FatStart + at, reinterpret_cast<std::uint8_t*>(piece.data()),
                        static_cast<std::size_t>(count)))
                return false;
            if constexpr (std::endian::native != std::endian::little)
                for (std::uint32_t& e : piece) e = Le32(reinterpret_cast<const std::uint8_t*>(&e));
            // A block of entries at a time is first asked whether any links there at
            // all: a loop without a way out, which the compiler makes wide.
            constexpr std::size_t Block = 1024;
            const std::size_t entries = static_cast<std::size_t>(count / 4);
            for (std::size_t first = 0; first < entries; first += Block) {
                const std::size_t last = std::min(entries, first + Block);
                std::uint32_t any = 0;
                for (std::size_t i = first; i < last; ++i)
                    any |= static_cast<std::uint32_t>(((piece[i] & 0x0FFFFFFF) - lo) <= span);
                if (any == 0) continue;
                for (std::size_t i = first; i < last; ++i) {
                    const std::uint32_t entry = piece[i] & 0x0FFFFFFF;
                    if (entry - lo > span) continue;
                    if (!each(static_cast<std::uint32_t>(at / 4 + i), entry)) return true;
                }
            }
            at += count;
        }
    }
    return true;
}

}  // namespace

ImageFailure CheckImageWrite(GuestDisk& disk, const ImageFile& file, std::uint64_t fileOffset,
                             std::uint64_t count) {
    Reader r{disk, disk.Size, {}};
    if (file.Extents.empty()) return r.Failure;
    Volume v = VolumeOf(file.Volume);
    const std::vector<std::uint32_t> chain = ClustersUpTo(file, fileOffset, count);
    const auto damaged = [&](const std::string& detail) {
        Fail(r, ImageCause::Damaged, detail);
        return r.Failure;
    };
    // The copies of the FAT say the same of the chain up to the block.
    for (const std::uint64_t copy : v.L.Copies) {
        for (const std::uint32_t c : chain) {
            std::uint32_t inUse, other;
            if (!FatEntry(r, v, c, inUse) || !FatEntry(r, v, c, other, copy)) return r.Failure;
            if (inUse != other) return damaged("the FAT copies differ");
        }
    }
    // No other chain links into it: one pass over the FAT.
    const auto [low, high] = std::minmax_element(chain.begin(), chain.end());
    const std::uint32_t lo = *low, hi = *high;
    std::vector<bool> inChain(hi - lo + 1);
    for (const std::uint32_t c : chain) inChain[c - lo] = true;
    const auto ours = [&](std::uint32_t c) { return c >= lo && c <= hi && inChain[c - lo]; };
    std::uint32_t shared = 0, from = 0;
    const auto linksIn = [&](std::uint32_t n, std::uint32_t entry) {
        if (!ours(entry) || ours(n)) return true;
        shared = entry;
        from = n;
        return false;
    };
    if (!(v.L.Bits == 32 ? EachFat32Link(r, v, lo, hi, linksIn)
                         : EachFatEntry(r, v, v.L.FatStart, linksIn)))
        return r.Failure;
    if (shared != 0)
        return damaged(file.Path + " shares cluster " + Number(shared) +
                       " with another chain (cluster " + Number(from) + " links to it)");
    if (v.L.Bits == 32 && ours(v.L.RootCluster))
        return damaged(file.Path + " shares cluster " + Number(v.L.RootCluster) +
                       " with the root directory");
    // No other directory entry starts in it: every directory of the volume.
    Walk walk;
    walk.DeepIsDamage = true;
    std::string other;
    std::uint32_t at = 0;
    walk.Each = [&](const DirEntry& e, const std::string& path) {
        if (e.Offset == file.EntryOffset || !ours(e.Cluster)) return true;
        other = path;
        at = e.Cluster;
        return false;
    };
    if (!WalkDirectory(r, v, 0, RootDirectory(v), "", 0, walk)) {
        if (Failed(r.Failure)) return r.Failure;
        return damaged(file.Path + " shares cluster " + Number(at) + " with " + other);
    }
    return r.Failure;
}

ImageFailure RecheckImageFile(GuestDisk& disk, const ImageFile& file, std::uint64_t fileOffset,
                              std::uint64_t count) {
    Reader r{disk, disk.Size, {}};
    const auto changed = [&] {
        Fail(r, ImageCause::Changed, file.Path);
        return r.Failure;
    };
    // The boot sector gives the same layout.
    Volume again;
    if (!OpenVolume(r, file.Volume.Start, r.ImageSize, false, 0, again)) {
        if (r.Failure.Cause == ImageCause::IoError) return r.Failure;
        r.Failure = {};
        return changed();
    }
    const ImageVolume& a = again.L;
    const ImageVolume& b = file.Volume;
    if (a.SectorSize != b.SectorSize || a.ClusterBytes != b.ClusterBytes || a.Bits != b.Bits ||
        a.Clusters != b.Clusters || a.FatStart != b.FatStart || a.Copies != b.Copies ||
        a.RootStart != b.RootStart || a.RootCluster != b.RootCluster || a.DataStart != b.DataStart)
        return changed();
    // The directory entry is as it was.
    std::uint8_t entry[32];
    if (!ReadAt(r, file.EntryOffset, entry, sizeof entry)) return r.Failure;
    if (std::memcmp(entry, file.Entry, sizeof entry) != 0) return changed();
    if (file.Extents.empty()) return r.Failure;
    // And so is the chain up to the block, in every copy of the FAT.
    const std::vector<std::uint32_t> chain = ClustersUpTo(file, fileOffset, count);
    std::vector<std::uint64_t> fats = {again.L.FatStart};
    fats.insert(fats.end(), again.L.Copies.begin(), again.L.Copies.end());
    for (const std::uint64_t fat : fats) {
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            std::uint32_t next;
            if (!FatEntry(r, again, chain[i], next, fat)) return r.Failure;
            if (next != chain[i + 1]) return changed();
        }
    }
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
            const std::string deeper = f.Deeper ? " (directories more than " +
                                                      std::to_string(MaxDirectoryDepth) +
                                                      " deep are not searched)"
                                                : "";
            std::string line = f.Partition > 0 ? image + ": no " + f.Detail + where
                                               : "no " + f.Detail + " in " + image;
            line += deeper;
            if (!f.Holders) return line;
            if (f.Found.empty()) return line + "; it holds no ZOL.EXE";
            return line + "; it holds ZOL.EXE in " + FewPlaces(f.Found);
        }
        case ImageCause::TooLarge:
            return image + ": " + f.Detail + where + " is " +
                   (f.Found.empty() ? std::string("too") : f.Found.front() + " bytes,") +
                   " larger than a ZOL.EXE can be (" + Number(MaxImageFileSize >> 20) + " MiB)";
        case ImageCause::Changed:
            return image + " changed meanwhile; try again";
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
