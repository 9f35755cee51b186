// The program's door to the file system: thin procedures over the POSIX file calls, so
// that a test can make one chosen call fail (or move fewer bytes) and watch what the
// caller does about it. Outside tests they pass straight through.
#pragma once
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");

// Stat is fstat of an open file, StatName stat of a name, Lock one try at a lock.
enum class FileCall { Open, Read, Write, Seek, Stat, Sync, Truncate, Close, StatName, Lock };
constexpr int FileCallKinds = 10;

// What a test asks for: the Nth call (1-based, counted since ResetFileIo) of kind
// Call fails with Error, and reads and writes move at most MaxTransfer bytes a call.
// A failing close still releases the descriptor, as close(2) does on this host.
struct FileFaultSetting {
    FileCall Call;
    int Nth;                  // 0: no call fails
    int Error;                // errno of the failing call
    std::size_t MaxTransfer;  // 0: no limit
    bool FromThenOn = false;  // every call from the Nth on fails (a Lock: flock's too)
};
extern FileFaultSetting FileFault;

// Calls made of each kind since ResetFileIo, indexed by FileCall.
extern int FileCallCounts[FileCallKinds];

// Called with each call's kind and number just before it is made (or made to fail),
// so that a test can act at that moment: append to the file from outside, hold the
// program there. nullptr: nothing.
using FileCallHook = void (*)(FileCall call, int nth);
extern FileCallHook FileHook;

// How long FileLock waits for a lock another holds before it gives up.
constexpr int DefaultLockWaitMs = 2000;
extern int LockWaitMs;

// No fault, no limit, no hook, counts at 0, the default lock wait.
void ResetFileIo();

// For the file layer's own calls: counts the call; true when the test wants this one to
// fail (errno is then set).
bool Injected(FileCall call);

int FileOpen(const char* path, int flags);  // never creates: O_CREAT is refused
// Opens path without access to what it names (O_PATH), so that a look at a FIFO or a
// device through the descriptor never acts on it. -1 with ENOSYS where the system has
// no such open: the caller then opens the path itself. Counted as an Open.
int FileOpenWithoutAccess(const char* path);
// Opens, with flags, the very file that pathFd (from FileOpenWithoutAccess) refers
// to, whatever its name names by now. -1 with ENOSYS where the system cannot.
int FileReopen(int pathFd, int flags);
// Closes a descriptor from FileOpenWithoutAccess: nothing was read or written through
// it, so how its close goes does not matter (and is not counted).
void FileForget(int pathFd);
// Advisory locks on the whole file (shared for readers, exclusive for a writer), both
// a flock(2) lock and a record lock, held until the descriptor is closed; each
// belongs to the open file, so two opens in one process exclude each other as two
// processes do. Waits up to LockWaitMs while another holds either, then fails with
// EWOULDBLOCK. 0 when locked, and also where the file system cannot lock at all
// (ENOLCK, EOPNOTSUPP): that is no reason to refuse a file, and the writer's checks
// before and after its write still keep a change from being lost unseen.
int FileLock(int fd, bool exclusive);
ssize_t FileRead(int fd, void* buffer, std::size_t count);
ssize_t FileWrite(int fd, const void* buffer, std::size_t count);
off_t FileSeek(int fd, off_t offset, int whence);
int FileStat(int fd, struct stat* info);
int FileStatName(const char* path, struct stat* info);  // symbolic links followed
int FileSync(int fd);
int FileTruncate(int fd, off_t length);
int FileClose(int fd);
// The run of data in the file at or after offset at, [start, end), skipping a hole
// (which reads as zeros) before it; where the system cannot tell, the rest of the
// file from at. False when no data lies at or after at.
bool FileDataRun(int fd, off_t at, off_t& start, off_t& end);
// Whether this user may read the file the name names at all.
bool FileReadable(const char* path);

// Reads until count bytes are in or the file ends, through interruptions and short
// counts; got is how many arrived. False only on a real error.
bool ReadFully(int fd, std::uint8_t* buffer, std::size_t count, std::size_t& got);
// Writes all count bytes through interruptions and short counts; false on an error
// (written is then how many made it).
bool WriteFully(int fd, const std::uint8_t* buffer, std::size_t count, std::size_t& written);

// While it lives, a write past the file-size limit fails with EFBIG instead of
// ending the process with SIGXFSZ, so that a cut write can be taken back.
struct FileSizeSignalIgnored {
    struct sigaction Old;
    FileSizeSignalIgnored();
    ~FileSizeSignalIgnored();
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;
};
