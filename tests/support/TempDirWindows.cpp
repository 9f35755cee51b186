// tests/support/TempDir.h on Windows: names are UTF-8 here as in the program, and go to
// the system in UTF-16; the environment is changed in its UTF-16 form, which the C
// library's narrow copy follows.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "files/Utf16.h"
#include "tests/support/TempDir.h"

namespace {

// Goes through UTF-16 because a path built from a narrow string on Windows would be read in the
// system's code page, not as UTF-8.
std::filesystem::path PathOf(const std::string& utf8) {
    std::wstring wide;
    if (!WideFromUtf8(utf8, wide)) ADD_FAILURE() << "no UTF-8: " << utf8;
    return std::filesystem::path(wide);
}

std::string Utf8Of(const std::filesystem::path& path) { return Utf8FromWide(path.wstring()); }

std::wstring Wide(const std::string& utf8) {
    std::wstring wide;
    WideFromUtf8(utf8, wide);
    return wide;
}

std::optional<std::string> EnvValue(const std::string& name) {
    const wchar_t* value = _wgetenv(Wide(name).c_str());
    if (value == nullptr) return std::nullopt;
    return Utf8FromWide(value);
}

// The C library removes a variable that is given an empty value, so nullptr and an empty string
// both unset it.
void SetEnv(const std::string& name, const char* value) {
    _wputenv_s(Wide(name).c_str(), value ? Wide(value).c_str() : L"");
}

}  // namespace

TempDir::TempDir(const char* root, bool enter) {
    std::optional<std::string> base =
        root ? std::optional<std::string>(root) : EnvValue("ZOLCFG_TEST_TMP");
    if (!base || base->empty()) base = Utf8Of(std::filesystem::temp_directory_path());
    std::filesystem::create_directories(PathOf(*base));
    // Tick count and process number make runs start at different numbers. CreateDirectoryW makes
    // the directory or fails in one step, so two runs cannot share one; a name already taken only
    // moves on to the next. With n at 1234567 the first try is zolcfg-234567, then zolcfg-234568.
    for (unsigned n = GetTickCount() ^ GetCurrentProcessId();; ++n) {
        const std::filesystem::path dir =
            PathOf(*base) / (L"zolcfg-" + std::to_wstring(n % 1000000));
        if (CreateDirectoryW(dir.c_str(), nullptr)) {
            // Made absolute because the base may be relative and the current directory changes
            // below.
            Path = Utf8Of(std::filesystem::absolute(dir));
            break;
        }
        // Another error would come back for the next number too, so the search ends; Path and
        // OldCwd stay empty and the destructor has nothing to do.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            ADD_FAILURE() << "cannot make a directory under " << *base;
            return;
        }
    }
    if (!enter) return;
    OldCwd = Utf8Of(std::filesystem::current_path());
    std::filesystem::current_path(PathOf(Path));
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Left first, since Windows does not remove a directory that is a process's current one.
    if (!OldCwd.empty()) std::filesystem::current_path(PathOf(OldCwd), ignored);
    if (Path.empty()) return;
    // Read-only files are made writable first, as Windows removes none.
    for (const auto& e : std::filesystem::recursive_directory_iterator(PathOf(Path), ignored))
        SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::remove_all(PathOf(Path), ignored);
}

// Old reads the member Name, as the parameter has been moved from; this needs Name declared before
// Old.
EnvSetting::EnvSetting(std::string name, const char* value)
    : Name(std::move(name)), Old(EnvValue(Name)) {
    SetEnv(Name, value);
}

EnvSetting::~EnvSetting() { SetEnv(Name, Old ? Old->c_str() : nullptr); }

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    if (!in) ADD_FAILURE() << "cannot read " << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void MakeDir(const std::string& path) { std::filesystem::create_directories(PathOf(path)); }

// Counts the process's handles of every kind, not just files, so only a difference between two
// calls tells something.
int OpenDescriptors() {
    DWORD n = 0;
    if (!GetProcessHandleCount(GetCurrentProcess(), &n)) ADD_FAILURE() << "no handle count";
    return static_cast<int>(n);
}
