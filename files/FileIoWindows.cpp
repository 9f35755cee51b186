// The program's door to the file system on Windows: files/FileIo.h over CreateFileW,
// ReadFile, WriteFile, LockFileEx and FlushFileBuffers, with the names of
// files/WindowsPosix.h behind it. Names come in as UTF-8 and go to the system as
// UTF-16. Descriptors are the C library's, each standing for one handle
// (_open_osfhandle), and every transfer goes to the handle itself, so that no text-mode
// translation ever touches a byte. Errors arrive as errno values: those the shared code
// tells apart as their POSIX numbers, any other as WindowsErrorBase + its code.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include "files/FileIo.h"
#include "files/Utf16.h"

namespace {

DWORD Limited(std::size_t count) {
    const std::size_t n =
        FileFault.MaxTransfer == 0 ? count : std::min(count, FileFault.MaxTransfer);
    return static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
}

constexpr int LockRetryMs = 20;

// Others may read, write, rename and remove the file while we hold it, as on POSIX;
// the lock (FileLock) is what makes two runs take turns.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool EndsWithIgnoringCase(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = s[s.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != tail[i]) return false;
    }
    return true;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

std::uint64_t FileTimeSeconds(const FILETIME& t) {
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    constexpr std::uint64_t ticksTo1970 = 116444736000000000ull;
    return ticks < ticksTo1970 ? 0 : (ticks - ticksTo1970) / 10000000ull;
}

// What an open handle is, as stat tells it.
int StatHandle(HANDLE h, struct ZolcfgStat* info) {
    *info = {};
    const DWORD type = GetFileType(h);
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
        info->st_mode = type == FILE_TYPE_CHAR ? S_IFCHR : S_IFIFO;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION about;
    if (!GetFileInformationByHandle(h, &about)) {
        errno = ErrnoOfWindowsError(GetLastError());
        return -1;
    }
    info->st_dev = about.dwVolumeSerialNumber;
    info->st_ino = (static_cast<std::uint64_t>(about.nFileIndexHigh) << 32) | about.nFileIndexLow;
    const bool dir = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info->st_mode = (dir ? S_IFDIR : S_IFREG) | S_IREAD;
    // The read-only attribute is what DOS called read-only: no write bit.
    if (!(about.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) info->st_mode |= S_IWRITE;
    info->st_size = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(about.nFileSizeHigh) << 32) | about.nFileSizeLow);
    info->st_mtime = static_cast<std::int64_t>(FileTimeSeconds(about.ftLastWriteTime));
    return 0;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Whether a part of the path before its last name is a file: POSIX's ENOTDIR, where
// Windows says only that the path was not found.
bool PartIsAFile(const std::wstring& path) {
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (!IsSeparator(path[i]) || path[i - 1] == L':') continue;
        const DWORD attrs = GetFileAttributesW(path.substr(0, i).c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return true;
    }
    return false;
}

}  // namespace

int ErrnoOfWindowsError(unsigned long code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
            return ENOENT;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case 1295:  // ERROR_DISK_QUOTA_EXCEEDED, which WIN32_LEAN_AND_MEAN leaves out
            return EDQUOT;
        case ERROR_FILE_TOO_LARGE:
            return EFBIG;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case ERROR_LOCK_VIOLATION:
            return EWOULDBLOCK;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return EOPNOTSUPP;
        case ERROR_NO_UNICODE_TRANSLATION:
            return EILSEQ;
        default:
            return WindowsErrorBase + static_cast<int>(code);
    }
}

int ZolcfgStat(const char* path, struct ZolcfgStat* info) {
    std::wstring wide;
    if (!WideFromUtf8(path, wide)) {
        errno = EILSEQ;
        return -1;
    }
    // No access asked for: attributes only, so that neither a lock nor a device is
    // touched. Directories open only with backup semantics.
    const HANDLE h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A file another program holds without sharing is still there to look at.
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (code == ERROR_SHARING_VIOLATION &&
            GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
            *info = {};
            const bool dir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            info->st_mode = (dir ? S_IFDIR : S_IFREG) | S_IREAD;
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) info->st_mode |= S_IWRITE;
            info->st_size = static_cast<std::int64_t>(
                (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
            return 0;
        }
        errno = ErrnoOfWindowsError(code);
        if (errno == ENOENT && PartIsAFile(wide)) errno = ENOTDIR;
        return -1;
    }
    const int r = StatHandle(h, info);
    CloseHandle(h);
    // "ZOL.EXE/" names ZOL.EXE as a directory, which a file is not.
    if (r == 0 && !S_ISDIR(info->st_mode) && !wide.empty() && IsSeparator(wide.back())) {
        errno = ENOTDIR;
        return -1;
    }
    return r;
}

int ZolcfgFstat(int fd, struct ZolcfgStat* info) {
    const HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    return StatHandle(h, info);
}

struct ZolcfgDir {
    HANDLE Find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW Data{};
    bool HaveData = false;
    ZolcfgDirent Entry{};
};

ZolcfgDir* ZolcfgOpenDir(const char* path) {
    std::wstring wide;
    if (!WideFromUtf8(path, wide)) {
        errno = EILSEQ;
        return nullptr;
    }
    if (!wide.empty() && wide.back() != L'\\' && wide.back() != L'/' && wide.back() != L':')
        wide += L'\\';
    wide += L'*';
    auto* dir = new ZolcfgDir;
    dir->Find = FindFirstFileW(wide.c_str(), &dir->Data);
    if (dir->Find == INVALID_HANDLE_VALUE) {
        errno = ErrnoOfWindowsError(GetLastError());
        delete dir;
        return nullptr;
    }
    dir->HaveData = true;
    return dir;
}

ZolcfgDirent* ZolcfgReadDir(ZolcfgDir* dir) {
    while (dir->HaveData) {
        const std::string name = Utf8FromWide(dir->Data.cFileName);
        dir->HaveData = FindNextFileW(dir->Find, &dir->Data) != 0;
        if (name.size() >= sizeof dir->Entry.d_name) continue;
        std::memcpy(dir->Entry.d_name, name.c_str(), name.size() + 1);
        return &dir->Entry;
    }
    return nullptr;
}

int ZolcfgCloseDir(ZolcfgDir* dir) {
    FindClose(dir->Find);
    delete dir;
    return 0;
}

int FileOpen(const char* path, int flags) {
    if (Injected(FileCall::Open)) return -1;
    if (flags & O_CREAT) {
        errno = EINVAL;
        return -1;
    }
    std::wstring wide;
    if (!WideFromUtf8(path, wide)) {
        errno = EILSEQ;
        return -1;
    }
    const int access = flags & (O_RDONLY | O_WRONLY | O_RDWR);
    const DWORD wanted = access == O_RDWR     ? GENERIC_READ | GENERIC_WRITE
                         : access == O_WRONLY ? GENERIC_WRITE
                                              : GENERIC_READ;
    const HANDLE h = CreateFileW(wide.c_str(), wanted, ShareAll, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // Windows holds a disk image it has attached as a drive for itself; no other
        // program may write it then.
        const bool image =
            EndsWithIgnoringCase(path, ".vhd") || EndsWithIgnoringCase(path, ".vhdx");
        errno = code == ERROR_SHARING_VIOLATION && image && (wanted & GENERIC_WRITE)
                    ? AttachedByWindows
                    : ErrnoOfWindowsError(code);
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), (flags & ~O_CLOEXEC) | O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

int FileOpenWithoutAccess(const char*) {
    // Windows opens no FIFO or device by a name that stat saw as a regular file; the
    // patcher opens the name itself and checks what it opened.
    errno = ENOSYS;
    return -1;
}

int FileReopen(int, int) {
    errno = ENOSYS;
    return -1;
}

void FileForget(int pathFd) { _close(pathFd); }

int FileLock(int fd, bool exclusive) {
    const std::uint64_t end = GetTickCount64() + static_cast<std::uint64_t>(LockWaitMs);
    const HANDLE h = HandleOf(fd);
    for (;;) {
        if (Injected(FileCall::Lock)) {
            // As on POSIX: a file system without locks is used unlocked.
            if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS)
                return 0;
            if (errno != EWOULDBLOCK && errno != EAGAIN) return -1;
        } else {
            OVERLAPPED at{};  // from offset 0, the whole of any length
            const DWORD how = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
            if (LockFileEx(h, how, 0, MAXDWORD, MAXDWORD, &at)) return 0;
            const DWORD code = GetLastError();
            if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
                // A file system without locks (some network ones) is used unlocked.
                if (code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION) return 0;
                errno = ErrnoOfWindowsError(code);
                return -1;
            }
        }
        if (GetTickCount64() >= end) {
            errno = EWOULDBLOCK;
            return -1;
        }
        Sleep(LockRetryMs);
    }
}

// Sparse files are rare here: every byte counts as data.
bool FileDataRun(int, off_t at, off_t& start, off_t& end) {
    start = at;
    end = std::numeric_limits<off_t>::max();
    return true;
}

// Windows keeps no read bit: a file that exists may be read as far as this layer knows.
bool FileReadable(const char* path) {
    struct stat info;
    return ::stat(path, &info) == 0;
}

// Windows ends no process for a write past a size limit: the write fails by itself.
FileSizeSignalIgnored::FileSizeSignalIgnored() : Old{} {}
FileSizeSignalIgnored::~FileSizeSignalIgnored() = default;

ssize_t FileRead(int fd, void* buffer, std::size_t count) {
    if (Injected(FileCall::Read)) return -1;
    DWORD got = 0;
    if (!ReadFile(HandleOf(fd), buffer, Limited(count), &got, nullptr)) {
        const DWORD code = GetLastError();
        if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return 0;
        errno = ErrnoOfWindowsError(code);
        return -1;
    }
    return static_cast<ssize_t>(got);
}

ssize_t FileWrite(int fd, const void* buffer, std::size_t count) {
    if (Injected(FileCall::Write)) return -1;
    DWORD put = 0;
    if (!WriteFile(HandleOf(fd), buffer, Limited(count), &put, nullptr)) {
        errno = ErrnoOfWindowsError(GetLastError());
        return -1;
    }
    return static_cast<ssize_t>(put);
}

off_t FileSeek(int fd, off_t offset, int whence) {
    if (Injected(FileCall::Seek)) return -1;
    const DWORD method = whence == SEEK_CUR   ? FILE_CURRENT
                         : whence == SEEK_END ? FILE_END
                                              : FILE_BEGIN;
    LARGE_INTEGER to, now;
    to.QuadPart = offset;
    if (!SetFilePointerEx(HandleOf(fd), to, &now, method)) {
        errno = ErrnoOfWindowsError(GetLastError());
        return -1;
    }
    return static_cast<off_t>(now.QuadPart);
}

int FileStat(int fd, struct ZolcfgStat* info) {
    if (Injected(FileCall::Stat)) return -1;
    return ZolcfgFstat(fd, info);
}

int FileStatName(const char* path, struct ZolcfgStat* info) {
    if (Injected(FileCall::StatName)) return -1;
    return ZolcfgStat(path, info);
}

int FileSync(int fd) {
    if (Injected(FileCall::Sync)) return -1;
    if (FlushFileBuffers(HandleOf(fd))) return 0;
    errno = ErrnoOfWindowsError(GetLastError());
    return -1;
}

int FileTruncate(int fd, off_t length) {
    if (Injected(FileCall::Truncate)) return -1;
    const HANDLE h = HandleOf(fd);
    LARGE_INTEGER was, zero, to;
    zero.QuadPart = 0;
    to.QuadPart = length;
    // SetEndOfFile cuts where the file pointer stands; put the pointer back after.
    if (!SetFilePointerEx(h, zero, &was, FILE_CURRENT) ||
        !SetFilePointerEx(h, to, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
        errno = ErrnoOfWindowsError(GetLastError());
        return -1;
    }
    SetFilePointerEx(h, was, nullptr, FILE_BEGIN);
    return 0;
}

int FileClose(int fd) {
    if (Injected(FileCall::Close)) {
        const int error = errno;
        _close(fd);
        errno = error;
        return -1;
    }
    return _close(fd);
}
