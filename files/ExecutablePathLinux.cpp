// The running executable's path on Linux (and wherever else /proc/self/exe exists;
// elsewhere the link is missing and the caller falls back on argv[0]).
#include <unistd.h>

#include <string>
#include <vector>

#include "files/Files.h"

std::string ExecutablePath() {
    std::vector<char> link(256);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", link.data(), link.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < link.size())
            return std::string(link.data(), static_cast<std::size_t>(n));
        link.resize(link.size() * 2);  // the link may have been cut; ask again with room
    }
}
