// The search-and-patch engine behind Get and Save. TransferBlock reads the file in large pieces,
// carrying the last P bytes (P the pattern's length byte plus its characters) into
// the next piece so that a signature that straddles two reads is still found at its
// true offset, then reads or writes the block at the first match.
#include "config/Patcher.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "kit/FileIo.h"
#include "kit/Files.h"

namespace {

constexpr std::size_t SearchBufferSize = 65521;  // the largest piece read at once
constexpr std::size_t ReadAlignment = 64;        // a cache line

// Owns the descriptor; Close hands back what close said, every other path closes
// quietly.
struct OpenFile {
    int Fd = -1;
    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;  // a copy would close the descriptor twice
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (Fd >= 0) FileClose(Fd);
    }
    bool Close() {
        const int fd = Fd;
        Fd = -1;
        return FileClose(fd) == 0;
    }
};

template <typename Call>
int RetryInterrupted(Call call) {
    int r;
    do r = call();
    while (r < 0 && errno == EINTR);
    return r;
}

// O_NONBLOCK keeps the open of a FIFO or device from waiting; such files are
// refused right after, and a regular file does not care about the flag.
constexpr int OpenFlags = O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A regular file that has some write permission bit. A file with none counts as
// read-only, as the DOS attribute did, even for a user whom the host would let in.
bool Patchable(const struct stat& info) {
    return S_ISREG(info.st_mode) && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// The file's state before a write, to put back if the write does not complete.
struct OldBytes {
    off_t At;
    off_t Size;
    std::vector<std::uint8_t> Bytes;  // what lay at At, as far as the file reached
};

// Best effort: the old bytes over the new ones, the old length, then to the disk.
void Restore(int fd, const OldBytes& old) {
    std::size_t written;
    if (FileSeek(fd, old.At, SEEK_SET) == old.At)
        WriteFully(fd, old.Bytes.data(), old.Bytes.size(), written);
    RetryInterrupted([&] { return FileTruncate(fd, old.Size); });
    RetryInterrupted([&] { return FileSync(fd); });
}

// After a failed close the descriptor is gone: open the name again and restore,
// but only if it is still the same file.
void RestoreByName(const std::string& fileName, const struct stat& original, const OldBytes& old) {
    OpenFile again;
    again.Fd = FileOpen(fileName.c_str(), OpenFlags);
    struct stat info;
    if (again.Fd < 0 || FileStat(again.Fd, &info) != 0 || info.st_dev != original.st_dev ||
        info.st_ino != original.st_ino)
        return;
    Restore(again.Fd, old);
}

// Finds the first match of the pattern; at is its file offset.
bool FindPattern(int fd, const std::uint8_t* pattern, std::uint16_t patternLength, off_t& at) {
    // Each read after the first lands just behind the carried bytes; placing the
    // buffer so that this spot starts a cache line lets the kernel copy the file's
    // bytes with aligned stores. The padding in front is never read or written.
    std::unique_ptr<std::uint8_t[]> memory(
        new (std::nothrow) std::uint8_t[SearchBufferSize + ReadAlignment]);
    if (!memory) return false;
    const auto base = reinterpret_cast<std::uintptr_t>(memory.get()) + patternLength;
    const std::size_t pad = (ReadAlignment - base % ReadAlignment) % ReadAlignment;
    std::uint8_t* const buffer = memory.get() + pad;
    std::size_t n;
    if (!ReadFully(fd, buffer, SearchBufferSize, n)) return false;
    off_t total = static_cast<off_t>(n);
    std::uint16_t index =
        SearchBytes(buffer, static_cast<std::uint16_t>(n), pattern, patternLength);
    while (index == NotFound && n >= patternLength) {
        std::memmove(buffer, buffer + n - patternLength, patternLength);
        std::size_t m;
        if (!ReadFully(fd, buffer + patternLength, SearchBufferSize - patternLength, m))
            return false;
        if (m == 0) break;
        total += static_cast<off_t>(m);
        n = patternLength + m;
        index = SearchBytes(buffer, static_cast<std::uint16_t>(n), pattern, patternLength);
    }
    if (index == NotFound) return false;
    at = total - static_cast<off_t>(n) + index;
    return true;
}

bool ReadBlock(OpenFile& file, std::uint8_t* block, std::uint16_t count) {
    // Into a scratch copy first: memory changes only when the whole Get succeeded.
    std::vector<std::uint8_t> scratch(count);
    std::size_t got;
    if (!ReadFully(file.Fd, scratch.data(), count, got) || got != count) return false;
    if (!file.Close()) return false;
    std::memcpy(block, scratch.data(), count);
    return true;
}

bool WriteBlock(OpenFile& file, const std::string& fileName, const struct stat& info, off_t at,
                const std::uint8_t* block, std::uint16_t count) {
    OldBytes old{at, info.st_size, std::vector<std::uint8_t>(count)};
    std::size_t got;
    if (!ReadFully(file.Fd, old.Bytes.data(), count, got)) return false;
    old.Bytes.resize(got);
    if (FileSeek(file.Fd, at, SEEK_SET) != at) return false;

    std::size_t written;
    if (!WriteFully(file.Fd, block, count, written) ||
        RetryInterrupted([&] { return FileSync(file.Fd); }) != 0) {
        Restore(file.Fd, old);
        return false;
    }
    if (!file.Close()) {
        RestoreByName(fileName, info, old);
        return false;
    }
    return true;
}

}  // namespace

bool TransferBlock(const std::string& fileName, const std::uint8_t* pattern, std::uint8_t* block,
                   std::uint16_t count, bool write) {
    // The pattern may be the block itself; keep it steady while the block changes.
    std::uint8_t patternCopy[256];
    const std::uint16_t patternLength = static_cast<std::uint16_t>(pattern[0] + 1);
    std::memcpy(patternCopy, pattern, patternLength);

    OpenFile file;
    // A signal caught while the open waits on a slow file system is no reason to fail.
    file.Fd = RetryInterrupted([&] { return FileOpen(fileName.c_str(), OpenFlags); });
    if (file.Fd < 0) return false;
    struct stat info;
    if (FileStat(file.Fd, &info) != 0 || !Patchable(info)) return false;
    const int flags = fcntl(file.Fd, F_GETFL);
    if (flags < 0 || fcntl(file.Fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return false;

    off_t at;
    if (!FindPattern(file.Fd, patternCopy, patternLength, at)) return false;
    if (FileSeek(file.Fd, at, SEEK_SET) != at) return false;
    return write ? WriteBlock(file, fileName, info, at, block, count)
                 : ReadBlock(file, block, count);
}
