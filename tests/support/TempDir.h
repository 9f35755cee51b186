// Files for the file tests: a fresh directory per test, made current while it lives,
// whole-file reads and writes, and a count of the process's open descriptors.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Filler.h"

// A new directory (made as tests/support/ScratchDir.h makes one) under root (by
// default $ZOLCFG_TEST_TMP, else TMPDIR or /tmp); the current directory until it goes,
// then removed with everything in it and the old current directory restored. With
// enter false the current directory stays as it is.
struct TempDir {
    std::string Path;  // absolute, without a trailing '/'
    std::string OldCwd;
    explicit TempDir(const char* root = nullptr, bool enter = true);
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

// Entries of /proc/self/fd.
int OpenDescriptors();

// How often each of some directories has been opened since the watch began, by any
// name (a symbolic link to it too), as inotify reports it (IN_OPEN of the directory
// itself; the files in it do not count).
struct DirectoryOpens {
    explicit DirectoryOpens(const std::vector<std::string>& dirs);
    ~DirectoryOpens();
    DirectoryOpens(const DirectoryOpens&) = delete;
    DirectoryOpens& operator=(const DirectoryOpens&) = delete;
    // The counts so far, in the order the directories were given.
    std::vector<int> Counts();

    int Fd = -1;
    std::vector<int> Watches, Seen;
};
