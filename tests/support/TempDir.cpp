/*
 * Gives the tests scratch directories, environment changes and whole-file access through POSIX and
 * the standard library, and counts directory opens with inotify. TempDir and EnvSetting save the
 * old state when made and restore it when they go, so nested holders must go in reverse order. A
 * directory that cannot be made or a file that cannot be read or written fails the test through
 * ADD_FAILURE, which lets the test run on.
 */
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/ScratchDir.h"

// An unset or empty ZOLCFG_TEST_TMP is passed on as it is, and MakeScratchDir then falls back.
TempDir::TempDir(const char* root, bool enter)
    : Path(MakeScratchDir(root ? root : std::getenv("ZOLCFG_TEST_TMP"))) {
    if (Path.empty()) ADD_FAILURE() << "no temporary directory could be made";
    if (!enter || Path.empty()) return;
    OldCwd = std::filesystem::current_path().string();
    std::filesystem::current_path(Path);
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (!OldCwd.empty()) std::filesystem::current_path(OldCwd, ignored);
    if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
}

EnvSetting::EnvSetting(std::string name, const char* value) : Name(std::move(name)) {
    // Old stays empty for a variable that was not set, so the destructor unsets it again instead
    // of leaving it empty.
    if (const char* old = std::getenv(Name.c_str())) Old = old;
    if (value)
        setenv(Name.c_str(), value, 1);
    else
        unsetenv(Name.c_str());
}

EnvSetting::~EnvSetting() {
    if (Old)
        setenv(Name.c_str(), Old->c_str(), 1);
    else
        unsetenv(Name.c_str());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) ADD_FAILURE() << "cannot read " << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void MakeDir(const std::string& path) { std::filesystem::create_directories(path); }

int OpenDescriptors() {
    int n = 0;
    // The iterator's own descriptor is counted too, so compare two counts rather than rely on one.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

DirectoryOpens::DirectoryOpens(const std::vector<std::string>& dirs)
    : Fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), Seen(dirs.size(), 0) {
    if (Fd < 0) ADD_FAILURE() << "inotify_init1 failed";
    for (const std::string& d : dirs) {
        // A failed watch still takes its place as -1, which keeps Watches and Seen in step.
        Watches.push_back(Fd < 0 ? -1 : inotify_add_watch(Fd, d.c_str(), IN_OPEN));
        if (Watches.back() < 0) ADD_FAILURE() << "cannot watch " << d;
    }
}

DirectoryOpens::~DirectoryOpens() {
    if (Fd >= 0) close(Fd);
}

std::vector<int> DirectoryOpens::Counts() {
    alignas(inotify_event) char buffer[4096];
    // The descriptor does not block, so read fails once the queue is empty and ends the loop.
    for (ssize_t n; Fd >= 0 && (n = read(Fd, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;) {
            inotify_event e;
            std::memcpy(&e, buffer + at, sizeof e);
            // Events vary in length: a 16-byte header with e.len 16 moves at on by 32.
            at += static_cast<ssize_t>(sizeof e + e.len);
            if (e.len != 0) continue;  // a file in the directory, not the directory
            // No break here: a directory given twice has one watch number, and both its counts
            // must rise.
            for (std::size_t i = 0; i < Watches.size(); ++i)
                if (Watches[i] == e.wd) ++Seen[i];
        }
    return Seen;
}
