// The file and environment services: does a file exist, where along the
// program's own directory and the PATH is it, and where in a buffer is a pattern.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// True only for a regular file (symbolic links followed); false for an empty name,
// a directory, a FIFO, a socket or a device.
bool FileExists(const std::string& name);

// The name as it exists on disk, matched as DOS matched it: the name itself when it
// is a regular file; otherwise, in the same directory, an entry whose last part
// equals the name's without regard to ASCII case (the first by bytes where several
// do). False, found untouched, when there is none.
bool MatchFileName(const std::string& name, std::string& found);
// The same, telling why nothing was found as an errno value: ENOENT when no entry has
// the name in any case, EISDIR when a directory has it, ENXIO when only something
// else that is no regular file has it (a FIFO, a socket, a device), or the error of
// looking itself (EACCES, ENOTDIR, ELOOP, ...). error is 0 when found.
bool MatchFileName(const std::string& name, std::string& found, int& error);

// Hands each entry name of the directory dir (the current one when empty) to take,
// in the order the system keeps them, until take returns false. Each system reads
// them its own way, in a file of its own (files/DirectoryEntriesLinux.cpp reads many
// entries to a system call, ...Posix.cpp through readdir). False, with errno set,
// when the directory cannot be opened or read.
using EntryTaker = bool (*)(void* context, std::string_view name);
bool ForEachDirectoryEntry(const std::string& dir, EntryTaker take, void* context);
template <typename Take>
bool ForEachDirectoryEntry(const std::string& dir, Take& take) {
    return ForEachDirectoryEntry(
        dir, [](void* c, std::string_view name) { return (*static_cast<Take*>(c))(name); }, &take);
}

// Tells the file layer argv[0], for systems that cannot tell the executable's path.
void SetProgramPath(std::string_view argv0);
// The running executable's path as the system tells it; empty where it cannot. Each
// system asks its own way, in a file of its own that the build picks
// (files/ExecutablePathLinux.cpp, ...Apple.cpp, ...Bsd.cpp).
std::string ExecutablePath();
// The directory of the running executable, ending in '/', as the system tells it
// (/proc/self/exe, _NSGetExecutablePath, KERN_PROC_PATHNAME); where it cannot,
// DirectoryFromArgv0 with argv[0] and the PATH. Empty when unknown.
std::string ProgramDirectory();
// The directory of a program started as argv0: its own directory part when it has
// one, else the first entry of pathValue (as LocateCandidates splits it) that holds
// an executable regular file of that name. Ends in '/'; empty when there is none.
std::string DirectoryFromArgv0(std::string_view argv0, const char* pathValue);

// The places to look for name, in order: as given (relative to the current
// directory), in ownDir (ends in '/'; skipped when empty), then in each entry of
// pathValue (split at ':', empty entries skipped, '/' added unless the entry ends in
// one; on Windows split at ';', '\' added unless it ends in '\', '/' or ':' - see
// files/SystemNames.h; nullptr for no PATH). None for an empty name.
std::vector<std::string> LocateCandidates(const std::string& name, const std::string& ownDir,
                                          const char* pathValue);
// The first candidate that MatchFileName finds. True with fullName the name found;
// false with fullName = name. firstError (when given) gets MatchFileName's error for
// the first candidate. The lookup stops at the first match, and it looks into each
// directory once: a candidate whose directory is one looked into before under
// another name (the same device and inode: a symbolic link, /bin beside /usr/bin)
// is skipped without being opened.
bool LocateFileAlong(const std::string& name, const std::string& ownDir, const char* pathValue,
                     std::string& fullName, int* firstError = nullptr);
// The same with the program's own directory and the PATH of this process.
bool LocateFile(const std::string& name, std::string& fullName);
// LocateFile telling why nothing was found: MatchFileName's error for the first
// candidate, the name relative to the current directory.
bool LocateFile(const std::string& name, std::string& fullName, int& error);

// The plain search: memchr to each place that holds the pattern's first byte,
// memcmp for the rest. The same results as SearchBytes, which uses it for patterns
// too long for its pair table.
std::uint16_t SearchByFirstByte(const std::uint8_t* buffer, std::uint16_t length,
                                const std::uint8_t* pattern, std::uint16_t patternLength);

constexpr std::uint16_t NoMatch = 0xFFFF;
// The largest piece of a file that is searched at once: the largest block below 64 KiB
// that DOS hands out, so that every index fits SearchBytes' 16 bits.
constexpr std::uint16_t SearchBufferSize = 65521;
// Index of the first place in the first length bytes of buffer where the pattern's
// bytes occur; NoMatch when there is none, when patternLength is 0 and when
// length is less than patternLength.
std::uint16_t SearchBytes(const std::uint8_t* buffer, std::uint16_t length,
                          const std::uint8_t* pattern, std::uint16_t patternLength);
