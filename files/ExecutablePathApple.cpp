// The running executable's path on macOS.
#include <limits.h>
#include <mach-o/dyld.h>
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/Files.h"

std::string ExecutablePath() {
    std::uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> path(size + 1);
    if (_NSGetExecutablePath(path.data(), &size) != 0) return {};
    // The path the program was started by, which may pass through symbolic links.
    char resolved[PATH_MAX];
    return realpath(path.data(), resolved) != nullptr ? resolved : path.data();
}
