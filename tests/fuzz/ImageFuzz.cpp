// The disk-image reader on any image (the input, in a memfd): whatever the bytes, a
// file it finds has extents in file order covering [0, Size) exactly, each inside the
// image and no two sharing a byte of it; reading through them gives the image's bytes
// there, and a write changes exactly those bytes and no others. A failure says why in
// one printable line. The work is bounded: the reads grow with the image's size only.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kit/DiskImage.h"
#include "kit/FileIo.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

int ImageFd() {
    static const int fd = memfd_create("image", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    return fd;
}

void Load(int fd, const std::uint8_t* data, std::size_t size) {
    FUZZ_CHECK(ftruncate(fd, 0) == 0);
    FUZZ_CHECK(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
}

std::vector<std::uint8_t> Contents(int fd, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    FUZZ_CHECK(pread(fd, bytes.data(), size, 0) == static_cast<ssize_t>(size));
    return bytes;
}

// A line for a terminal: no control bytes (UTF-8 glyphs are fine).
void CheckPrintable(const std::string& text) {
    for (const char c : text) FUZZ_CHECK(static_cast<unsigned char>(c) >= 32 && c != 127);
}

void CheckFound(int fd, const ImageFile& file, const std::uint8_t* image, std::size_t size) {
    CheckPrintable(file.Path);
    FUZZ_CHECK(!file.Path.empty() && file.Path[0] == '/');
    std::uint64_t next = 0;
    for (const ImageExtent& e : file.Extents) {
        FUZZ_CHECK(e.FileOffset == next);
        FUZZ_CHECK(e.Length > 0);
        FUZZ_CHECK(e.ImageOffset <= size && e.Length <= size - e.ImageOffset);
        next += e.Length;
    }
    FUZZ_CHECK(next == file.Size);
    std::vector<ImageExtent> byPlace = file.Extents;
    std::sort(byPlace.begin(), byPlace.end(), [](const ImageExtent& a, const ImageExtent& b) {
        return a.ImageOffset < b.ImageOffset;
    });
    for (std::size_t i = 1; i < byPlace.size(); ++i)
        FUZZ_CHECK(byPlace[i - 1].ImageOffset + byPlace[i - 1].Length <= byPlace[i].ImageOffset);

    // The file's bytes are the image's bytes where the extents say.
    std::vector<std::uint8_t> expected;
    for (const ImageExtent& e : file.Extents)
        expected.insert(expected.end(), image + e.ImageOffset, image + e.ImageOffset + e.Length);
    std::vector<std::uint8_t> read(file.Size + 1);
    std::size_t got = 0;
    FUZZ_CHECK(ReadImageFile(fd, file, 0, read.data(), read.size(), got));
    FUZZ_CHECK(got == file.Size);
    read.resize(got);
    FUZZ_CHECK(read == expected);

    // A write over the middle of the file changes exactly its mapped bytes.
    if (file.Size == 0) return;
    const std::uint64_t offset = file.Size / 3;
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(file.Size - offset, 300));
    std::vector<std::uint8_t> patch(count);
    for (std::size_t i = 0; i < count; ++i)
        patch[i] = static_cast<std::uint8_t>(~expected[offset + i]);
    std::vector<std::uint8_t> after(image, image + size);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t at = offset + i;
        const auto e =
            std::find_if(file.Extents.begin(), file.Extents.end(), [&](const ImageExtent& x) {
                return at >= x.FileOffset && at < x.FileOffset + x.Length;
            });
        FUZZ_CHECK(e != file.Extents.end());
        after[e->ImageOffset + (at - e->FileOffset)] = patch[i];
    }
    std::size_t written = 0;
    FUZZ_CHECK(WriteImageFile(fd, file, offset, patch.data(), count, written));
    FUZZ_CHECK(written == count);
    FUZZ_CHECK(Contents(fd, size) == after);
    FUZZ_CHECK(!WriteImageFile(fd, file, file.Size - count + 1, patch.data(), count, written));
    FUZZ_CHECK(written == 0);
    Load(fd, image, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ImageFd();
    Load(fd, data, size);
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
        FUZZ_CHECK(static_cast<std::size_t>(reads) <= 1100 + 8 * (size / 512));
        if (Failed(failure)) {
            FUZZ_CHECK(file.Extents.empty() && file.Path.empty() && file.Size == 0);
            FUZZ_CHECK(failure.Cause != ImageCause::IoError);
            CheckPrintable(ImageMessage(failure, "IMG"));
        } else {
            CheckFound(fd, file, data, size);
        }
    }
    return 0;
}
