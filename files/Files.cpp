#include "files/Files.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "base/Text.h"
#include "files/SystemNames.h"

namespace {

std::string ProgramPath;  // argv[0], for systems that cannot tell the executable's path

// The directory part of a path, up to and including its last '/' (on Windows also '\\'
// or a drive's ':'); empty if none.
std::string DirectoryOf(std::string_view path) {
    for (std::size_t end = path.size(); end > 0; --end)
        if (EndsDirectoryPart(path[end - 1])) return std::string(path.substr(0, end));
    return {};
}

}  // namespace

bool FileExists(const std::string& name) {
    struct stat info;
    return !name.empty() && stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool MatchFileName(const std::string& name, std::string& found) {
    int error;
    return MatchFileName(name, found, error);
}

bool MatchFileName(const std::string& name, std::string& found, int& error) {
    error = ENOENT;
    if (name.empty()) return false;
    // What an entry that is no regular file says about the name.
    const auto kindOf = [](const struct stat& info) {
        return S_ISDIR(info.st_mode) ? EISDIR : ENXIO;
    };
    struct stat info;
    if (stat(name.c_str(), &info) != 0) {
        error = errno;
    } else if (S_ISREG(info.st_mode)) {
        found = name;
        error = 0;
        return true;
    } else {
        error = kindOf(info);
    }
    const std::string dir = DirectoryOf(name);
    const std::string_view base = std::string_view(name).substr(dir.size());
    if (base.empty()) return false;
    std::optional<std::string> best;
    auto take = [&](std::string_view entry) {
        if (!SameIgnoringCase(entry, base) || (best && *best <= entry)) return true;
        if (stat((dir + std::string(entry)).c_str(), &info) != 0) return true;
        if (S_ISREG(info.st_mode))
            best = entry;
        else if (error == ENOENT)
            error = kindOf(info);
        return true;
    };
    if (!ForEachDirectoryEntry(dir, take) || !best) return false;
    found = dir + *best;
    error = 0;
    return true;
}

void SetProgramPath(std::string_view argv0) { ProgramPath = argv0; }

std::string DirectoryFromArgv0(std::string_view argv0, const char* pathValue) {
    if (!DirectoryOf(argv0).empty()) return DirectoryOf(argv0);
    const std::string name(argv0);
    const std::vector<std::string> candidates = LocateCandidates(name, "", pathValue);
    // The first candidate is the name in the current directory, where a shell does
    // not look for a bare name.
    for (std::size_t i = 1; i < candidates.size(); ++i)
        if (FileExists(candidates[i]) && access(candidates[i].c_str(), X_OK) == 0)
            return DirectoryOf(candidates[i]);
    return {};
}

std::string ProgramDirectory() {
    const std::string exe = ExecutablePath();
    return exe.empty() ? DirectoryFromArgv0(ProgramPath, PathVariable()) : DirectoryOf(exe);
}

std::vector<std::string> LocateCandidates(const std::string& name, const std::string& ownDir,
                                          const char* pathValue) {
    std::vector<std::string> out;
    if (name.empty()) return out;
    out.push_back(name);
    if (!ownDir.empty()) out.push_back(ownDir + name);
    std::string_view rest = pathValue ? pathValue : "";
    while (!rest.empty()) {
        const auto colon = rest.find(PathListSeparator());
        const std::string_view entry = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (entry.empty()) continue;
        std::string candidate(entry);
        if (!EndsDirectoryPart(candidate.back())) candidate += DirectorySeparator();
        out.push_back(candidate + name);
    }
    return out;
}

bool LocateFileAlong(const std::string& name, const std::string& ownDir, const char* pathValue,
                     std::string& fullName, int* firstError) {
    fullName = name;
    std::vector<std::pair<dev_t, ino_t>> seen;  // the directories looked into
    bool first = true;
    for (const std::string& candidate : LocateCandidates(name, ownDir, pathValue)) {
        const std::string dir = DirectoryOf(candidate);
        struct stat info;
        // (A directory whose identity the system cannot tell, inode 0, is looked into.)
        if (stat(dir.empty() ? "." : dir.c_str(), &info) == 0 && info.st_ino != 0) {
            const std::pair<dev_t, ino_t> id{info.st_dev, info.st_ino};
            if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
            seen.push_back(id);
        }
        int error;
        if (MatchFileName(candidate, fullName, error)) return true;
        if (first && firstError) *firstError = error;
        first = false;
    }
    return false;
}

bool LocateFile(const std::string& name, std::string& fullName) {
    return LocateFileAlong(name, ProgramDirectory(), PathVariable(), fullName);
}

bool LocateFile(const std::string& name, std::string& fullName, int& error) {
    error = ENOENT;  // for an empty name, which has no candidate
    const bool found = LocateFileAlong(name, ProgramDirectory(), PathVariable(), fullName, &error);
    if (found) error = 0;
    return found;
}

namespace {

constexpr int PairBuckets = 4096;
constexpr std::uint8_t NoPlace = 0xFF;

unsigned PairHash(const std::uint8_t* p) {
    const unsigned pair = p[0] | static_cast<unsigned>(p[1]) << 8;
    return (pair * 0x9E3779B1u) >> 20;  // the top 12 bits of a multiplicative hash
}

}  // namespace

// Each place that holds the pattern's first byte, found by memchr, is compared in
// full. It needs no table, so it takes patterns of any length; on bytes where the
// first byte is common it restarts memchr at nearly every place.
std::uint16_t SearchByFirstByte(const std::uint8_t* buffer, std::uint16_t length,
                                const std::uint8_t* pattern, std::uint16_t patternLength) {
    if (patternLength == 0 || length < patternLength) return NoMatch;
    const std::uint8_t* at = buffer;
    const std::uint8_t* const lastStart = buffer + (length - patternLength);
    while (at <= lastStart) {
        at = static_cast<const std::uint8_t*>(
            std::memchr(at, pattern[0], static_cast<std::size_t>(lastStart - at) + 1));
        if (!at) return NoMatch;
        if (std::memcmp(at + 1, pattern + 1, patternLength - 1u) == 0)
            return static_cast<std::uint16_t>(at - buffer);
        ++at;
    }
    return NoMatch;
}

// Looks at one pair of bytes every patternLength - 1 places instead of at every byte:
// the window of each place where the pattern could start holds exactly one such
// sample, so a sample whose pair occurs nowhere in the pattern rules out every place
// around it at once. The pattern's pairs are hashed into buckets, each a chain of the
// offsets in the pattern where such a pair lies; a sample is checked only at the
// places its chain names, earliest first, so the first match is still the one found.
// On random bytes about one sample in seventy lands in a bucket that is not empty.
// Offsets are kept in bytes, so longer patterns go to SearchByFirstByte.
std::uint16_t SearchBytes(const std::uint8_t* buffer, std::uint16_t length,
                          const std::uint8_t* pattern, std::uint16_t patternLength) {
    if (patternLength == 0 || length < patternLength) return NoMatch;
    if (patternLength == 1) {
        const void* at = std::memchr(buffer, pattern[0], length);
        return at ? static_cast<std::uint16_t>(static_cast<const std::uint8_t*>(at) - buffer)
                  : NoMatch;
    }
    if (patternLength > NoPlace) return SearchByFirstByte(buffer, length, pattern, patternLength);

    // head: the largest offset of each bucket; next: the next smaller one.
    std::uint8_t head[PairBuckets];
    std::uint8_t next[NoPlace];
    std::memset(head, NoPlace, sizeof head);
    for (int d = 0; d + 1 < patternLength; ++d) {
        const unsigned h = PairHash(pattern + d);
        next[d] = head[h];
        head[h] = static_cast<std::uint8_t>(d);
    }
    const int step = patternLength - 1;
    const int lastStart = length - patternLength;
    // 1 when the pair at j begins no place of the pattern; as a number, so that four
    // of them combine without branches.
    const auto empty = [&](int j) { return unsigned{head[PairHash(buffer + j)] == NoPlace}; };
    for (int j = 0; j + 1 < length; j += step) {
        // Most samples rule their places out: skip four at a time while they do.
        while (j + 3 * step + 1 < length &&
               (empty(j) & empty(j + step) & empty(j + 2 * step) & empty(j + 3 * step)) != 0)
            j += 4 * step;
        if (j + 1 >= length) break;
        for (int d = head[PairHash(buffer + j)]; d != NoPlace; d = next[d]) {
            const int at = j - d;
            if (at < 0) continue;
            if (at > lastStart) break;
            if (pattern[d] == buffer[j] && pattern[d + 1] == buffer[j + 1] &&
                std::memcmp(buffer + at, pattern, patternLength) == 0)
                return static_cast<std::uint16_t>(at);
        }
    }
    return NoMatch;
}
