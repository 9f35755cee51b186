/*
 * Passes file calls on to POSIX, with a point before each one where a test can step in. Every
 * wrapper first asks Injected, which counts the call, runs the hook and says whether to fail it
 * without making it. ReadFully and WriteFully loop over the wrappers rather than the system calls,
 * so injected errors and shortened transfers reach them too. Settings, counts and hook are globals
 * shared by all callers.
 */
#include "kit/FileIo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

FileFaultSetting FileFault{FileCall::Open, 0, 0, 0};
int FileCallCounts[FileCallKinds];
FileCallHook FileHook = nullptr;

void ResetFileIo() {
    FileFault = FileFaultSetting{FileCall::Open, 0, 0, 0};
    FileHook = nullptr;
    std::fill(std::begin(FileCallCounts), std::end(FileCallCounts), 0);
}

namespace {

// Counts the call; true when the test wants this one to fail (errno is then set).
bool Injected(FileCall call) {
    const int n = ++FileCallCounts[static_cast<int>(call)];
    // The hook runs before FileFault is looked at, so it can still arrange for this very call to
    // fail.
    if (FileHook != nullptr) FileHook(call, n);
    if (FileFault.Nth == 0 || FileFault.Call != call || FileFault.Nth != n) return false;
    errno = FileFault.Error;
    return true;
}

// With MaxTransfer 4, ReadFully takes 10 available bytes in reads of 4, 4 and 2.
std::size_t Limited(std::size_t count) {
    return FileFault.MaxTransfer == 0 ? count : std::min(count, FileFault.MaxTransfer);
}

}  // namespace

int FileOpen(const char* path, int flags) {
    if (Injected(FileCall::Open)) return -1;
    // With O_CREAT, open needs a third argument for the new file's mode, which this signature does
    // not carry.
    if (flags & O_CREAT) {
        errno = EINVAL;
        return -1;
    }
    return ::open(path, flags);
}

ssize_t FileRead(int fd, void* buffer, std::size_t count) {
    if (Injected(FileCall::Read)) return -1;
    return ::read(fd, buffer, Limited(count));
}

ssize_t FileWrite(int fd, const void* buffer, std::size_t count) {
    if (Injected(FileCall::Write)) return -1;
    return ::write(fd, buffer, Limited(count));
}

off_t FileSeek(int fd, off_t offset, int whence) {
    if (Injected(FileCall::Seek)) return -1;
    return ::lseek(fd, offset, whence);
}

int FileStat(int fd, struct stat* info) {
    if (Injected(FileCall::Stat)) return -1;
    return ::fstat(fd, info);
}

int FileStatName(const char* path, struct stat* info) {
    if (Injected(FileCall::StatName)) return -1;
    return ::stat(path, info);
}

int FileSync(int fd) {
    if (Injected(FileCall::Sync)) return -1;
    return ::fsync(fd);
}

int FileTruncate(int fd, off_t length) {
    if (Injected(FileCall::Truncate)) return -1;
    return ::ftruncate(fd, length);
}

int FileClose(int fd) {
    if (Injected(FileCall::Close)) {
        // The real close may change errno, so the injected error is kept aside and put back.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return ::close(fd);
}

bool ReadFully(int fd, std::uint8_t* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    while (got < count) {
        const ssize_t n = FileRead(fd, buffer + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // The end of the file counts as success; callers learn of a short read only by comparing
        // got with count.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteFully(int fd, const std::uint8_t* buffer, std::size_t count, std::size_t& written) {
    written = 0;
    while (written < count) {
        const ssize_t n = FileWrite(fd, buffer + written, count - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            // write(2) moves nothing only when it cannot; do not spin on it.
            errno = ENOSPC;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}
