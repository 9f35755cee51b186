// The one temporary directory of the tests, the fuzz targets and the benchmarks on a
// POSIX system: a new directory zolcfg-XXXXXX under root (by default TMPDIR, else
// /tmp), removed with everything in it when the holder goes. Header only, for the
// programs that do not link GoogleTest; the tests' TempDir (TempDir.h) makes its
// directory here too (Windows has its own, tests/support/TempDirWindows.cpp).
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// The new directory, absolute and without a trailing '/'; empty when none could be made.
inline std::string MakeScratchDir(const char* root = nullptr) {
    if (!root || !*root) root = std::getenv("TMPDIR");
    const std::string under = root && *root ? root : "/tmp";
    std::error_code ignored;
    std::filesystem::create_directories(under, ignored);
    std::string pattern = under + "/zolcfg-XXXXXX";
    return mkdtemp(pattern.data()) ? std::filesystem::absolute(pattern).string() : std::string();
}

struct ScratchDir {
    std::string Path = MakeScratchDir();
    ScratchDir() = default;
    ~ScratchDir() {
        std::error_code ignored;
        if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};
