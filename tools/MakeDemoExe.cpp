// Writes a synthetic ZOL.EXE for trying the program: the tests' deterministic filler
// bytes with the factory configuration block somewhere inside.
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "config/ConfigBlock.h"
#include "tests/support/Filler.h"

namespace {

constexpr const char* Usage =
    "usage: makedemoexe FILE\n"
    "Writes a synthetic ZOL.EXE with the factory settings block to FILE, which must\n"
    "not exist yet (a name that begins with '-' as ./-name).\n";

}  // namespace

int main(int argc, char** argv) {
    const std::string_view file = argc == 2 ? argv[1] : "";
    if (file == "--help" || file == "-h") {
        std::fputs(Usage, stdout);
        return 0;
    }
    // An option is never taken for a file name.
    if (argc != 2 || file.empty() || file[0] == '-') {
        std::fputs(Usage, stderr);
        return 2;
    }
    constexpr std::size_t size = 48 * 1024, blockAt = 30000;
    Bytes bytes = Filler(size);  // the same file every time
    bytes[0] = 'M';
    bytes[1] = 'Z';
    for (std::size_t i = 0; i < ConfigBlockSize; ++i) bytes[blockAt + i] = FactoryBlock[i];
    std::FILE* f = std::fopen(argv[1], "wbx");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(bytes.data(), 1, size, f) == size;
    if (std::fclose(f) != 0 || !ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
