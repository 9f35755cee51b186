// Writes a synthetic ZOL.EXE for trying the program: the tests' deterministic filler
// bytes with the factory configuration block somewhere inside.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "config/ConfigBlock.h"
#include "tests/support/Filler.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: makedemoexe FILE\n", stderr);
        return 1;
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
