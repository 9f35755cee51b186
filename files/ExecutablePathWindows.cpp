// The running executable's path on Windows, as the system tells it (UTF-16, here UTF-8).
#include <windows.h>

#include <string>
#include <vector>

#include "files/Files.h"
#include "files/Utf16.h"

std::string ExecutablePath() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) return Utf8FromWide(std::wstring_view(path.data(), n));
        path.resize(path.size() * 2);  // cut: ask again with room
    }
}
