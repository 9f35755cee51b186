// The disk-image reader on any image (in a memfd): whatever the bytes, a file it
// finds has extents in file order covering [0, Size) exactly, each inside the image
// and no two sharing a byte of it; reading through them gives the image's bytes
// there, and a write changes exactly those bytes and no others. A failure says why in
// one printable line. The work is bounded: the reads grow with the image's size only.
// On a container (qcow2, VHD, VDI) the extents lie on the guest's disk: reading the
// file gives what the disk reads there, and a write the container allows reads back
// as written and leaves the rest of the file's bytes as they were.
//
// The input is the image itself, or, when it starts with "FATSPARS", a sparse one:
// a 32-bit size, then chunks (32-bit offset, 16-bit length, the bytes) over zeros.
// FAT16 and FAT32 volumes need megabytes of clusters, but only a few of their
// sectors hold anything, so their seeds stay small that way (MakeImageSeeds.py).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "files/DiskImage.h"
#include "files/FileIo.h"
#include "files/GuestDisk.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

constexpr char SparseMagic[] = "FATSPARS";
constexpr std::size_t MaxSparseSize = 64u << 20;
constexpr std::size_t MaxFileCompared = 256u << 10;  // of a large file: its start only

// What the image holds: zeros of Size bytes, with the chunks over them in order.
struct Chunk {
    std::uint64_t Offset;
    std::vector<std::uint8_t> Bytes;
};
struct Model {
    std::uint64_t Size = 0;
    std::vector<Chunk> Chunks;
};

std::uint32_t Be(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

Model ModelOf(const std::uint8_t* data, std::size_t size) {
    Model m;
    const std::size_t magic = sizeof SparseMagic - 1;
    if (size < magic + 4 || std::memcmp(data, SparseMagic, magic) != 0) {
        m.Size = size;
        m.Chunks.push_back({0, std::vector<std::uint8_t>(data, data + size)});
        return m;
    }
    m.Size = Be(data + magic, 4) % MaxSparseSize;
    for (std::size_t at = magic + 4; at + 6 <= size && m.Size > 0;) {
        const std::uint64_t offset = Be(data + at, 4) % m.Size;
        std::size_t length = Be(data + at + 4, 2);
        at += 6;
        length = std::min({length, size - at, static_cast<std::size_t>(m.Size - offset)});
        m.Chunks.push_back({offset, std::vector<std::uint8_t>(data + at, data + at + length)});
        at += length;
    }
    return m;
}

// The model's bytes in [offset, offset + length).
std::vector<std::uint8_t> ModelBytes(const Model& m, std::uint64_t offset, std::size_t length) {
    std::vector<std::uint8_t> out(length, 0);
    for (const Chunk& c : m.Chunks) {
        const std::uint64_t from = std::max(offset, c.Offset);
        const std::uint64_t to = std::min(offset + length, c.Offset + c.Bytes.size());
        for (std::uint64_t i = from; i < to; ++i)
            out[static_cast<std::size_t>(i - offset)] =
                c.Bytes[static_cast<std::size_t>(i - c.Offset)];
    }
    return out;
}

int ImageFd() {
    static const int fd = memfd_create("image", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    return fd;
}

void Load(int fd, const Model& m) {
    FUZZ_CHECK(ftruncate(fd, 0) == 0);
    FUZZ_CHECK(ftruncate(fd, static_cast<off_t>(m.Size)) == 0);
    for (const Chunk& c : m.Chunks)
        FUZZ_CHECK(pwrite(fd, c.Bytes.data(), c.Bytes.size(), static_cast<off_t>(c.Offset)) ==
                   static_cast<ssize_t>(c.Bytes.size()));
}

// Every byte the memfd holds (its data regions; its holes read as zeros) is the
// model's.
void CheckImageIs(int fd, const Model& m) {
    off_t at = 0;
    const off_t end = static_cast<off_t>(m.Size);
    while (at < end) {
        const off_t data = lseek(fd, at, SEEK_DATA);
        if (data < 0 || data >= end) break;
        const off_t hole = std::min(lseek(fd, data, SEEK_HOLE), end);
        FUZZ_CHECK(hole > data);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(hole - data));
        FUZZ_CHECK(pread(fd, bytes.data(), bytes.size(), data) ==
                   static_cast<ssize_t>(bytes.size()));
        FUZZ_CHECK(bytes == ModelBytes(m, static_cast<std::uint64_t>(data), bytes.size()));
        at = hole;
    }
}

// A line for a terminal: no control bytes (UTF-8 glyphs are fine).
void CheckPrintable(const std::string& text) {
    for (const char c : text) FUZZ_CHECK(static_cast<unsigned char>(c) >= 32 && c != 127);
}

// Where the file's byte at lies in the image.
std::uint64_t ImageOffsetOf(const ImageFile& file, std::uint64_t at) {
    const auto e = std::find_if(
        file.Extents.begin(), file.Extents.end(),
        [&](const ImageExtent& x) { return at >= x.FileOffset && at < x.FileOffset + x.Length; });
    FUZZ_CHECK(e != file.Extents.end());
    return e->ImageOffset + (at - e->FileOffset);
}

// The file's bytes in [offset, offset + count) as the extents place them in the model.
std::vector<std::uint8_t> FileBytes(const Model& m, const ImageFile& file, std::uint64_t offset,
                                    std::size_t count) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(ModelBytes(m, ImageOffsetOf(file, offset + i), 1)[0]);
    return out;
}

// A file found inside a container: its extents on the guest's disk, reads through
// them as the disk reads, a write allowed in place read back.
void CheckFoundInContainer(int fd, const ImageFile& file, const Model& m) {
    GuestDisk disk;
    FUZZ_CHECK(!Failed(OpenGuestDisk(fd, disk)));
    std::uint64_t next = 0;
    for (const ImageExtent& e : file.Extents) {
        FUZZ_CHECK(e.FileOffset == next && e.Length > 0);
        FUZZ_CHECK(e.ImageOffset <= disk.Size && e.Length <= disk.Size - e.ImageOffset);
        next += e.Length;
    }
    FUZZ_CHECK(next == file.Size);
    const std::size_t compared =
        static_cast<std::size_t>(std::min<std::uint64_t>(file.Size, MaxFileCompared));
    std::vector<std::uint8_t> read(compared);
    std::size_t got = 0;
    if (!ReadImageFile(disk, file, 0, read.data(), compared, got)) return;  // refused there
    FUZZ_CHECK(got == compared);
    if (file.Size == 0) return;
    const std::uint64_t offset = file.Size / 3;
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(file.Size - offset, 300));
    std::vector<std::uint8_t> before(count), after(count);
    if (!ReadImageFile(disk, file, offset, before.data(), count, got)) return;
    std::vector<std::uint8_t> patch = before;
    for (std::uint8_t& b : patch) b = static_cast<std::uint8_t>(~b);
    std::size_t written = 0;
    if (Failed(CheckImageFileWrite(disk, file, offset, count))) {
        FUZZ_CHECK(!WriteImageFile(disk, file, offset, patch.data(), count, written));
        FUZZ_CHECK(written == 0);
        return;
    }
    FUZZ_CHECK(WriteImageFile(disk, file, offset, patch.data(), count, written));
    FUZZ_CHECK(written == count);
    GuestDisk again;  // what is read after, metadata read anew
    FUZZ_CHECK(!Failed(OpenGuestDisk(fd, again)));
    FUZZ_CHECK(ReadImageFile(again, file, offset, after.data(), count, got) && got == count);
    FUZZ_CHECK(after == patch);
    Load(fd, m);
}

void CheckFound(int fd, const ImageFile& file, Model& m) {
    CheckPrintable(file.Path);
    FUZZ_CHECK(!file.Path.empty() && file.Path[0] == '/');
    std::uint64_t next = 0;
    for (const ImageExtent& e : file.Extents) {
        FUZZ_CHECK(e.FileOffset == next);
        FUZZ_CHECK(e.Length > 0);
        FUZZ_CHECK(e.ImageOffset <= m.Size && e.Length <= m.Size - e.ImageOffset);
        next += e.Length;
    }
    FUZZ_CHECK(next == file.Size);
    std::vector<ImageExtent> byPlace = file.Extents;
    std::sort(byPlace.begin(), byPlace.end(), [](const ImageExtent& a, const ImageExtent& b) {
        return a.ImageOffset < b.ImageOffset;
    });
    for (std::size_t i = 1; i < byPlace.size(); ++i)
        FUZZ_CHECK(byPlace[i - 1].ImageOffset + byPlace[i - 1].Length <= byPlace[i].ImageOffset);

    // The file's bytes are the image's bytes where the extents say; reads stop at
    // the file's end.
    const std::size_t compared =
        static_cast<std::size_t>(std::min<std::uint64_t>(file.Size, MaxFileCompared));
    std::vector<std::uint8_t> read(compared + 1);
    std::size_t got = 0;
    const std::uint64_t from = file.Size - compared;
    FUZZ_CHECK(ReadImageFile(fd, file, from, read.data(), read.size(), got));
    FUZZ_CHECK(got == compared);
    read.resize(got);
    std::vector<std::uint8_t> expected;
    for (const ImageExtent& e : file.Extents) {
        if (e.FileOffset + e.Length <= from) continue;
        const std::uint64_t skip = from > e.FileOffset ? from - e.FileOffset : 0;
        const std::vector<std::uint8_t> run =
            ModelBytes(m, e.ImageOffset + skip, static_cast<std::size_t>(e.Length - skip));
        expected.insert(expected.end(), run.begin(), run.end());
    }
    FUZZ_CHECK(read == expected);

    // A write over the middle of the file changes exactly its mapped bytes; one past
    // the end writes nothing.
    if (file.Size == 0) return;
    const std::uint64_t offset = file.Size / 3;
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(file.Size - offset, 300));
    std::vector<std::uint8_t> patch = FileBytes(m, file, offset, count);
    for (std::uint8_t& b : patch) b = static_cast<std::uint8_t>(~b);
    std::size_t written = 0;
    FUZZ_CHECK(!WriteImageFile(fd, file, file.Size - count + 1, patch.data(), count, written));
    FUZZ_CHECK(written == 0);
    FUZZ_CHECK(WriteImageFile(fd, file, offset, patch.data(), count, written));
    FUZZ_CHECK(written == count);
    const std::size_t chunks = m.Chunks.size();
    for (std::size_t i = 0; i < count; ++i)
        m.Chunks.push_back({ImageOffsetOf(file, offset + i), {patch[i]}});
    CheckImageIs(fd, m);
    m.Chunks.resize(chunks);
    Load(fd, m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ImageFd();
    Model m = ModelOf(data, size);
    Load(fd, m);
    ImageQuery queries[4];
    queries[1].Path = "/ZOL/ZOL.EXE";
    queries[2].Partition = 1;
    queries[3].Partition = 5;
    for (const ImageQuery& query : queries) {
        ResetFileIo();
        ImageFile file;
        const ImageFailure failure = FindImageFile(fd, query, file);
        // Each read is at most a sector; the sectors read are those of the partition
        // tables, the directories (each once), and the FAT along the chains.
        const int reads = FileCallCounts[static_cast<int>(FileCall::Read)];
        FUZZ_CHECK(static_cast<std::uint64_t>(reads) <= 1100 + 8 * (m.Size / 512));
        if (Failed(failure)) {
            FUZZ_CHECK(file.Extents.empty() && file.Path.empty() && file.Size == 0);
            FUZZ_CHECK(failure.Cause != ImageCause::IoError);
            CheckPrintable(ImageMessage(failure, "IMG"));
        } else {
            GuestDisk disk;
            FUZZ_CHECK(!Failed(OpenGuestDisk(fd, disk)));
            if (disk.Format == DiskFormat::Raw)
                CheckFound(fd, file, m);
            else
                CheckFoundInContainer(fd, file, m);
        }
    }
    return 0;
}
