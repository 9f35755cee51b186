// The kit's door to the file system: thin procedures over the POSIX file calls, so
// that a test can make one chosen call fail (or move fewer bytes) and watch what the
// caller does about it. Outside tests they pass straight through.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");

// Stat is fstat of an open file, StatName stat of a name.
enum class FileCall { Open, Read, Write, Seek, Stat, Sync, Truncate, Close, StatName };
constexpr int FileCallKinds = 9;

// What a test asks for: the Nth call (1-based, counted since ResetFileIo) of kind
// Call fails with Error, and reads and writes move at most MaxTransfer bytes a call.
// A failing close still releases the descriptor, as close(2) does on this host.
struct FileFaultSetting {
    FileCall Call;
    int Nth;                  // 0: no call fails
    int Error;                // errno of the failing call
    std::size_t MaxTransfer;  // 0: no limit
};
extern FileFaultSetting FileFault;

// Calls made of each kind since ResetFileIo, indexed by FileCall.
extern int FileCallCounts[FileCallKinds];

// Called with each call's kind and number just before it is made (or made to fail),
// so that a test can act at that moment: append to the file from outside, hold the
// program there. nullptr: nothing.
using FileCallHook = void (*)(FileCall call, int nth);
extern FileCallHook FileHook;

// No fault, no limit, no hook, counts at 0.
void ResetFileIo();

int FileOpen(const char* path, int flags);  // never creates: O_CREAT is refused
ssize_t FileRead(int fd, void* buffer, std::size_t count);
ssize_t FileWrite(int fd, const void* buffer, std::size_t count);
off_t FileSeek(int fd, off_t offset, int whence);
int FileStat(int fd, struct stat* info);
int FileStatName(const char* path, struct stat* info);  // symbolic links followed
int FileSync(int fd);
int FileTruncate(int fd, off_t length);
int FileClose(int fd);

// Reads until count bytes are in or the file ends, through interruptions and short
// counts; got is how many arrived. False only on a real error.
bool ReadFully(int fd, std::uint8_t* buffer, std::size_t count, std::size_t& got);
// Writes all count bytes through interruptions and short counts; false on an error
// (written is then how many made it).
bool WriteFully(int fd, const std::uint8_t* buffer, std::size_t count, std::size_t& written);
