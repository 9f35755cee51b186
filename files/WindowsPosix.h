// The POSIX names the shared file code speaks, given their Windows meaning. The Windows
// build puts this header in front of every file (CMake: -include), so the patcher, the
// target lookup and the PATH lookup stay one text for both systems; the procedures
// behind it are the Windows file layer's (files/FileIoWindows.cpp).
//
// - stat and fstat are ours: names are UTF-8, turned into UTF-16 for the system, and a
//   file's identity (st_dev, st_ino) is its volume's serial number and its 64-bit file
//   index, so that "is this name still the file written" can be answered; the C
//   library's stat has a 16-bit st_ino that is always 0.
// - opendir, readdir and closedir list a directory with UTF-8 names.
// - Flags that mean nothing to CreateFileW (O_NONBLOCK, O_NOCTTY) are 0, and fcntl
//   changes no file's status: there is no non-blocking regular file to undo.
// - struct sigaction and SIGXFSZ exist only so that FileSizeSignalIgnored can be
//   declared: Windows ends no process for a write past a size limit, the write fails.
#pragma once
// The names below stand where the system's own would; its headers are system headers too.
#pragma GCC system_header
#ifndef _WIN32
#error "files/WindowsPosix.h is for the Windows build only"
#endif

#include <dirent.h>
#include <fcntl.h>
#include <io.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>

#undef stat
#undef fstat

// Errors the shared code tells apart that the C library has no number for.
#ifndef EDQUOT
#define EDQUOT 122
#endif
// A Windows error with no POSIX counterpart travels as errno WindowsErrorBase + its
// code, so that its message can come from FormatMessageW (SystemErrorText).
constexpr int WindowsErrorBase = 0x10000;
// A disk image that Windows itself has attached as a drive holds its file open for
// itself: the open for writing fails with this errno, whose message says so.
constexpr int AttachedByWindows = WindowsErrorBase - 1;

#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC O_NOINHERIT
#endif
#ifndef S_IWGRP
#define S_IWGRP 0
#endif
#ifndef S_IWOTH
#define S_IWOTH 0
#endif
#define F_GETFL 3
#define F_SETFL 4
inline int fcntl(int, int, int = 0) { return 0; }

struct ZolcfgStat {
    std::uint64_t st_dev;  // the volume's serial number
    std::uint64_t st_ino;  // the file index on that volume
    unsigned st_mode;      // S_IFREG, S_IFDIR, S_IFCHR or S_IFIFO, with S_IREAD and S_IWRITE
    std::int64_t st_size;
    std::int64_t st_mtime;  // seconds since 1970
};
int ZolcfgStat(const char* path, struct ZolcfgStat* info);
int ZolcfgFstat(int fd, struct ZolcfgStat* info);
#define stat ZolcfgStat
#define fstat ZolcfgFstat

struct ZolcfgDirent {
    char d_name[4 * 260];  // UTF-8
};
struct ZolcfgDir;
ZolcfgDir* ZolcfgOpenDir(const char* path);
ZolcfgDirent* ZolcfgReadDir(ZolcfgDir* dir);
int ZolcfgCloseDir(ZolcfgDir* dir);
#define DIR ZolcfgDir
#define dirent ZolcfgDirent
#define opendir ZolcfgOpenDir
#define readdir ZolcfgReadDir
#define closedir ZolcfgCloseDir

#ifndef SIGXFSZ
#define SIGXFSZ 25
#endif
struct sigaction {
    void (*sa_handler)(int);
    int sa_mask;
};

// The errno value that stands for a Windows error code (GetLastError).
int ErrnoOfWindowsError(unsigned long code);
