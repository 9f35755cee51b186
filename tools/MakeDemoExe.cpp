// Writes a synthetic ZOL.EXE for trying the program: deterministic filler bytes
// with the factory configuration block somewhere inside.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "config/ConfigBlock.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: makedemoexe FILE\n", stderr);
        return 1;
    }
    constexpr std::size_t size = 48 * 1024, blockAt = 30000;
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = 2463534242u;  // xorshift: the same file every time
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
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
