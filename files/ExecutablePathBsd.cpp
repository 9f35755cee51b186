// The running executable's path on FreeBSD and DragonFly BSD.
// sys/types.h first, as older BSD headers want its types before sys/sysctl.h.
// clang-format off
#include <sys/types.h>
#include <sys/sysctl.h>
// clang-format on

#include <cstddef>
#include <string>
#include <vector>

#include "files/Files.h"

std::string ExecutablePath() {
    int mib[] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
    std::size_t size = 0;
    if (sysctl(mib, 4, nullptr, &size, nullptr, 0) != 0 || size == 0) return {};
    std::vector<char> path(size + 1);
    if (sysctl(mib, 4, path.data(), &size, nullptr, 0) != 0) return {};
    return path.data();
}
