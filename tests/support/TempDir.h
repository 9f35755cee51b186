// Files for the file tests: a fresh directory per test, made current while it lives,
// whole-file reads and writes, and a count of the process's open descriptors.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A new directory under $ZOLCFG_TEST_TMP (or /tmp); the current directory until it
// goes, then removed with everything in it and the old current directory restored.
struct TempDir {
    std::string Path;  // absolute, without a trailing '/'
    std::string OldCwd;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);  // fails the test when it cannot
void MakeDir(const std::string& path);

// Deterministic pseudo-random bytes: every byte value occurs, so a search meets many
// false starts, but never a whole signature.
Bytes Filler(std::size_t size, std::uint32_t seed = 2463534242u);

// Entries of /proc/self/fd.
int OpenDescriptors();
