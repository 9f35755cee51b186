#include "files/FileIo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <limits>
#include <string>

namespace {

std::size_t Limited(std::size_t count) {
    return FileFault.MaxTransfer == 0 ? count : std::min(count, FileFault.MaxTransfer);
}

}  // namespace

int FileOpen(const char* path, int flags) {
    if (Injected(FileCall::Open)) return -1;
    if (flags & O_CREAT) {
        errno = EINVAL;
        return -1;
    }
    return ::open(path, flags);
}

namespace {

// What the system offers: an open without access (Linux), locks that belong to the
// open file rather than to the process (Linux, and POSIX 2024), else process locks,
// which serve as well for a program that opens its file once.
#if defined(O_PATH)
constexpr int PathOnlyFlags = O_PATH | O_CLOEXEC;
#else
constexpr int PathOnlyFlags = -1;
#endif
#if defined(F_OFD_SETLK)
constexpr int SetLockCommand = F_OFD_SETLK;
#else
constexpr int SetLockCommand = F_SETLK;
#endif
constexpr int LockRetryMs = 20;

std::uint64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}

void SleepMs(int ms) {
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace

int FileOpenWithoutAccess(const char* path) {
    if (PathOnlyFlags < 0) {
        errno = ENOSYS;
        return -1;
    }
    if (Injected(FileCall::Open)) return -1;
    return ::open(path, PathOnlyFlags);
}

int FileReopen(int pathFd, int flags) {
    // The descriptor's entry under /proc stands for the file itself, not for a name.
    const std::string self = "/proc/self/fd/" + std::to_string(pathFd);
    if (PathOnlyFlags < 0 || access("/proc/self/fd", F_OK) != 0) {
        errno = ENOSYS;
        return -1;
    }
    return FileOpen(self.c_str(), flags);
}

void FileForget(int pathFd) { ::close(pathFd); }

namespace {

// A file system that cannot lock at all (some network and FUSE ones) answers so.
bool NoLocksHere(int error) {
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

// Tries take() until it holds, the file system has no such lock, or the wait until
// end is over (EWOULDBLOCK). 0 when held or when there is no such lock.
template <class Take>
int TakeLock(std::uint64_t end, Take take) {
    for (;;) {
        if (take() == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EACCES && errno != EWOULDBLOCK)
            return NoLocksHere(errno) ? 0 : -1;
        if (MonotonicMs() >= end) {
            errno = EWOULDBLOCK;
            return -1;
        }
        SleepMs(LockRetryMs);
    }
}

}  // namespace

int FileLock(int fd, bool exclusive) {
    const std::uint64_t end = MonotonicMs() + static_cast<std::uint64_t>(LockWaitMs);
    // The whole-file lock of flock(2) first, which some tools take instead of a record
    // lock, then the record lock, which others (and emulators) take.
    const int wholeFile = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const bool refused = FileFault.FromThenOn && FileFault.Call == FileCall::Lock;
    if (TakeLock(end, [&] {
            if (!refused) return ::flock(fd, wholeFile);
            errno = FileFault.Error;
            return -1;
        }) != 0)
        return -1;
    return TakeLock(end, [&] {
        struct flock lock {};
        lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
        lock.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file, however long
        if (Injected(FileCall::Lock)) return -1;
        return ::fcntl(fd, SetLockCommand, &lock);
    });
}

FileSizeSignalIgnored::FileSizeSignalIgnored() : Old{} {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &Old);
}
FileSizeSignalIgnored::~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &Old, nullptr); }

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
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return ::close(fd);
}

bool FileDataRun(int fd, off_t at, off_t& start, off_t& end) {
    start = at;
    end = std::numeric_limits<off_t>::max();
#if defined(SEEK_DATA) && defined(SEEK_HOLE)
    const off_t data = ::lseek(fd, at, SEEK_DATA);
    if (data < 0) return errno != ENXIO;  // ENXIO: only a hole to the end
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    start = data;
    if (hole > data) end = hole;
#else
    (void)fd;
#endif
    return true;
}

bool FileReadable(const char* path) { return faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) == 0; }
