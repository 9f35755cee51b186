// Files for the file tests: a fresh directory per test, made current while it lives,
// whole-file reads and writes, and a count of the process's open descriptors.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A new directory under root (by default $ZOLCFG_TEST_TMP, else /tmp); the current
// directory until it goes, then removed with everything in it and the old current
// directory restored.
struct TempDir {
    std::string Path;  // absolute, without a trailing '/'
    std::string OldCwd;
    explicit TempDir(const char* root = nullptr);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// Sets an environment variable (nullptr: unsets it) until the holder goes.
struct EnvSetting {
    std::string Name;
    std::optional<std::string> Old;
    EnvSetting(std::string name, const char* value);
    ~EnvSetting();
    EnvSetting(const EnvSetting&) = delete;
    EnvSetting& operator=(const EnvSetting&) = delete;
};

void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);  // fails the test when it cannot
void MakeDir(const std::string& path);

// Deterministic pseudo-random bytes: every byte value occurs, so a search meets many
// false starts, but never a whole signature.
Bytes Filler(std::size_t size, std::uint32_t seed = 2463534242u);

// Entries of /proc/self/fd.
int OpenDescriptors();
