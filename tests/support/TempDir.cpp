#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/ScratchDir.h"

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
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}
