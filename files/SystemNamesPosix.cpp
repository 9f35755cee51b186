// Names and error words on POSIX systems.
#include <cstdlib>
#include <cstring>

#include "files/SystemNames.h"

bool EndsDirectoryPart(char c) { return c == '/'; }
char DirectorySeparator() { return '/'; }
char PathListSeparator() { return ':'; }
const char* PathVariable() { return std::getenv("PATH"); }
std::string SystemErrorText(int error) { return std::strerror(error); }
