// What differs between systems in the names of files and in the words of errors. Each
// system has a file of its own (files/SystemNamesPosix.cpp, files/SystemNamesWindows.cpp)
// that the build picks.
#pragma once
#include <cerrno>
#include <string>

// Whether c ends the directory part of a path: '/' on POSIX; on Windows also '\' and
// the ':' of a drive ("C:ZOL.EXE" is ZOL.EXE in drive C's current directory).
bool EndsDirectoryPart(char c);
// What joins a directory and a name: '/' on POSIX, '\' on Windows.
char DirectorySeparator();
// What parts the entries of PATH: ':' on POSIX, ';' on Windows.
char PathListSeparator();
// The PATH of this process as UTF-8 (on Windows read in UTF-16); nullptr when unset.
const char* PathVariable();
// The system's words for an errno value: strerror, and on Windows FormatMessageW for
// the errors that have no errno of their own.
std::string SystemErrorText(int error);

// Those words as a message shows them: in lower case as the rest of the line, and
// "I/O error" for EIO and for none.
inline std::string ErrorWords(int error) {
    if (error == 0 || error == EIO) return "I/O error";
    std::string words = SystemErrorText(error);
    if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
        words[0] = static_cast<char>(words[0] + 32);
    return words;
}
