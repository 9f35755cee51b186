#include "base/Locale.h"

#include <algorithm>
#include <string>

namespace {
bool IsSet(const char* v) { return v != nullptr && *v != '\0'; }
}  // namespace

bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
    const char* v = IsSet(lcAll) ? lcAll : IsSet(lcCtype) ? lcCtype : lang;
    if (!IsSet(v)) return false;
    std::string s(v);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) {
        return static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    });
    return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
}
