// UTF-8, the program's text, and UTF-16, the Windows system's: names of files, the
// environment, the command line and the system's messages cross here.
#pragma once
#include <string>
#include <string_view>

// False for bytes that are no UTF-8 (wide is then empty): such a name names no file.
bool WideFromUtf8(std::string_view utf8, std::wstring& wide);
// A lone surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view wide);
