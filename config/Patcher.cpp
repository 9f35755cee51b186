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
constexpr int PeekFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A file with no write permission bit counts as read-only, as the DOS attribute did,
// even for a user whom the host would let in.
bool HasWriteBit(const struct stat& info) {
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

FileFailure ErrnoFailure() { return CauseOfErrno(errno); }

// Why an open failed: a refused open of a file without write bits is a read-only
// file, which the user can act on better than on "permission denied".
FileFailure OpenFailure(const std::string& fileName) {
    const int error = errno;
    struct stat info;
    if ((error == EACCES || error == EPERM) && stat(fileName.c_str(), &info) == 0 &&
        S_ISREG(info.st_mode) && !HasWriteBit(info))
        return {FileCause::ReadOnly, error};
    return CauseOfErrno(error);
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
FileFailure FindPattern(int fd, const std::uint8_t* pattern, std::uint16_t patternLength, off_t& at) {
    // Each read after the first lands just behind the carried bytes; placing the
    // buffer so that this spot starts a cache line lets the kernel copy the file's
    // bytes with aligned stores. The padding in front is never read or written.
    std::unique_ptr<std::uint8_t[]> memory(
        new (std::nothrow) std::uint8_t[SearchBufferSize + ReadAlignment]);
    if (!memory) return {FileCause::IoError, ENOMEM};
    const auto base = reinterpret_cast<std::uintptr_t>(memory.get()) + patternLength;
    const std::size_t pad = (ReadAlignment - base % ReadAlignment) % ReadAlignment;
    std::uint8_t* const buffer = memory.get() + pad;
    std::size_t n;
    if (!ReadFully(fd, buffer, SearchBufferSize, n)) return ErrnoFailure();
    off_t total = static_cast<off_t>(n);
    std::uint16_t index =
        SearchBytes(buffer, static_cast<std::uint16_t>(n), pattern, patternLength);
    while (index == NotFound && n >= patternLength) {
        std::memmove(buffer, buffer + n - patternLength, patternLength);
        std::size_t m;
        if (!ReadFully(fd, buffer + patternLength, SearchBufferSize - patternLength, m))
            return ErrnoFailure();
        if (m == 0) break;
        total += static_cast<off_t>(m);
        n = patternLength + m;
        index = SearchBytes(buffer, static_cast<std::uint16_t>(n), pattern, patternLength);
    }
    if (index == NotFound) return {FileCause::NoBlock, 0};
    at = total - static_cast<off_t>(n) + index;
    return {};
}

FileFailure ReadBlock(OpenFile& file, std::uint8_t* block, std::uint16_t count) {
    // Into a scratch copy first: memory changes only when the whole Get succeeded.
    std::vector<std::uint8_t> scratch(count);
    std::size_t got;
    if (!ReadFully(file.Fd, scratch.data(), count, got)) return ErrnoFailure();
    if (got != count) return {FileCause::TooShort, 0};
    if (!file.Close()) return ErrnoFailure();
    std::memcpy(block, scratch.data(), count);
    return {};
}

using BlockEdit = std::function<void(std::uint8_t* block)>;

// edit, when given, makes the new bytes from the old ones, which must all be there.
FileFailure WriteBlock(OpenFile& file, const std::string& fileName, const struct stat& info, off_t at,
                       std::uint8_t* block, std::uint16_t count, const BlockEdit* edit) {
    OldBytes old{at, info.st_size, std::vector<std::uint8_t>(count)};
    std::size_t got;
    if (!ReadFully(file.Fd, old.Bytes.data(), count, got)) return ErrnoFailure();
    if (edit) {
        if (got != count) return {FileCause::TooShort, 0};
        std::memcpy(block, old.Bytes.data(), count);
        (*edit)(block);
    }
    old.Bytes.resize(got);
    if (FileSeek(file.Fd, at, SEEK_SET) != at) return ErrnoFailure();

    std::size_t written;
    if (!WriteFully(file.Fd, block, count, written) ||
        RetryInterrupted([&] { return FileSync(file.Fd); }) != 0) {
        const FileFailure failure = ErrnoFailure();
        Restore(file.Fd, old);
        return failure;
    }
    if (!file.Close()) {
        const FileFailure failure = ErrnoFailure();
        RestoreByName(fileName, info, old);
        return failure;
    }
    return {};
}

FileFailure Transfer(const std::string& fileName, const std::uint8_t* pattern, std::uint8_t* block,
                     std::uint16_t count, TransferMode mode, const BlockEdit* edit) {
    // The pattern may be the block itself; keep it steady while the block changes.
    std::uint8_t patternCopy[256];
    const std::uint16_t patternLength = static_cast<std::uint16_t>(pattern[0] + 1);
    std::memcpy(patternCopy, pattern, patternLength);

    OpenFile file;
    const int flags = mode == TransferMode::Peek ? PeekFlags : OpenFlags;
    // A signal caught while the open waits on a slow file system is no reason to fail.
    file.Fd = RetryInterrupted([&] { return FileOpen(fileName.c_str(), flags); });
    if (file.Fd < 0) return OpenFailure(fileName);
    struct stat info;
    if (FileStat(file.Fd, &info) != 0) return ErrnoFailure();
    if (!S_ISREG(info.st_mode)) return {FileCause::NotAFile, S_ISDIR(info.st_mode) ? EISDIR : 0};
    if (mode != TransferMode::Peek && !HasWriteBit(info)) return {FileCause::ReadOnly, 0};
    const int status = fcntl(file.Fd, F_GETFL);
    if (status < 0 || fcntl(file.Fd, F_SETFL, status & ~O_NONBLOCK) != 0) return ErrnoFailure();

    off_t at = 0;
    if (const FileFailure f = FindPattern(file.Fd, patternCopy, patternLength, at); Failed(f)) return f;
    if (FileSeek(file.Fd, at, SEEK_SET) != at) return ErrnoFailure();
    return mode == TransferMode::Write ? WriteBlock(file, fileName, info, at, block, count, edit)
                                       : ReadBlock(file, block, count);
}

}  // namespace

FileFailure TransferBlock(const std::string& fileName, const std::uint8_t* pattern, std::uint8_t* block,
                          std::uint16_t count, TransferMode mode) {
    return Transfer(fileName, pattern, block, count, mode, nullptr);
}

FileFailure EditBlock(const std::string& fileName, const std::uint8_t* pattern, std::uint8_t* block,
                      std::uint16_t count, const std::function<void(std::uint8_t* block)>& edit) {
    return Transfer(fileName, pattern, block, count, TransferMode::Write, &edit);
}
