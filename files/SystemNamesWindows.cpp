// Names and error words on Windows.
#include <windows.h>

#include <cstring>

#include "files/SystemNames.h"
#include "files/Utf16.h"

bool EndsDirectoryPart(char c) { return c == '\\' || c == '/' || c == ':'; }
char DirectorySeparator() { return '\\'; }
char PathListSeparator() { return ';'; }

const char* PathVariable() {
    // Read anew at each call, as getenv would; kept until the next.
    static std::string value;
    const wchar_t* wide = _wgetenv(L"PATH");
    if (wide == nullptr) return nullptr;
    value = Utf8FromWide(wide);
    return value.c_str();
}

std::string SystemErrorText(int error) {
    if (error == AttachedByWindows)
        return "attached as a drive by Windows; detach it first (Disk Management: Detach VHD)";
    // The C library's words stop at the numbers C89 knew; these are POSIX's.
    switch (error) {
        case ELOOP:
            return "too many levels of symbolic links";
        case EOVERFLOW:
            return "value too large for defined data type";
        case EDQUOT:
            return "disk quota exceeded";
        case EOPNOTSUPP:
            return "operation not supported";
        case EWOULDBLOCK:
            return "resource temporarily unavailable";
        default:
            break;
    }
    if (error < WindowsErrorBase) return std::strerror(error);
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error - WindowsErrorBase),
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string words = n > 0 ? Utf8FromWide(std::wstring_view(text, n)) : std::string();
    if (text != nullptr) LocalFree(text);
    // One line, without the system's full stop and line end.
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' ||
                              words.back() == '.'))
        words.pop_back();
    for (char& c : words)
        if (c == '\r' || c == '\n') c = ' ';
    if (words.empty()) words = "Windows error " + std::to_string(error - WindowsErrorBase);
    return words;
}
