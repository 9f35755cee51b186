// The patcher as a process of its own, for timing it beside other tools on one file.
//   zolcfg_patchbench make FILE SIZE OFFSET SEED   seeded filler with the factory block at OFFSET
//   zolcfg_patchbench read FILE                    TransferBlock, read direction
//   zolcfg_patchbench write FILE                   TransferBlock, write direction
//   zolcfg_patchbench block                        the factory block (its first 56 bytes the
//                                                  search pattern), in hex
//   zolcfg_patchbench buffer                       the size of the pieces the search reads
//   zolcfg_patchbench peak PROGRAM ARGS...         runs the program (its output to
//                                                  /dev/null) and prints its exit code and
//                                                  peak RSS in KiB; this small process
//                                                  forks it, so little of the figure is its
// Exit code 0 when the transfer succeeded (read: and the block read is the factory one).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "config/Patcher.h"
#include "files/Files.h"

namespace {

int MakeFile(const char* name, unsigned long long size, unsigned long long offset,
             unsigned long long seed) {
    if (offset + ConfigBlockSize > size) {
        std::fputs("zolcfg_patchbench: the block does not fit in the file\n", stderr);
        return 2;
    }
    std::FILE* f = std::fopen(name, "wb");
    if (!f) {
        std::perror(name);
        return 2;
    }
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;  // xorshift64, never zero
    std::vector<std::uint8_t> chunk(1 << 20);
    bool ok = true;
    for (unsigned long long at = 0; at < size && ok; at += chunk.size()) {
        const std::size_t n =
            static_cast<std::size_t>(size - at < chunk.size() ? size - at : chunk.size());
        for (std::size_t i = 0; i + 8 <= chunk.size(); i += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(&chunk[i], &x, 8);
        }
        // The block goes in where this chunk covers it.
        for (std::size_t i = 0; i < ConfigBlockSize; ++i) {
            const unsigned long long p = offset + i;
            if (p >= at && p < at + n) chunk[static_cast<std::size_t>(p - at)] = FactoryBlock[i];
        }
        ok = std::fwrite(chunk.data(), 1, n, f) == n;
    }
    if (std::fclose(f) != 0 || !ok) {
        std::perror(name);
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "make" && argc == 6)
        return MakeFile(argv[2], std::strtoull(argv[3], nullptr, 10),
                        std::strtoull(argv[4], nullptr, 10), std::strtoull(argv[5], nullptr, 10));
    if ((what == "read" || what == "write") && argc == 3) {
        std::uint8_t block[ConfigBlockSize];
        std::memcpy(block, FactoryBlock.data(), ConfigBlockSize);
        if (what == "read") std::memset(block + SignatureSize, 0, ConfigBlockSize - SignatureSize);
        const bool write = what == "write";
        if (Failed(TransferBlock(argv[2], block, block, ConfigBlockSize,
                                 write ? TransferMode::Write : TransferMode::Read)))
            return 1;
        return std::memcmp(block, FactoryBlock.data(), ConfigBlockSize) == 0 ? 0 : 1;
    }
    if (what == "peak" && argc >= 3) {
        const pid_t child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execv(argv[2], argv + 2);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (child < 0 || wait4(child, &status, 0, &usage) != child) return 1;
        std::printf("%d %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                    usage.ru_maxrss);
        return 0;
    }
    if (what == "buffer" && argc == 2) {
        std::printf("%u\n", unsigned{SearchBufferSize});
        return 0;
    }
    if (what == "block" && argc == 2) {
        for (std::size_t i = 0; i < ConfigBlockSize; ++i) std::printf("%02x", FactoryBlock[i]);
        std::printf("\n");
        return 0;
    }
    std::fputs(
        "usage: zolcfg_patchbench make FILE SIZE OFFSET SEED | read FILE | write FILE | "
        "block | buffer | peak PROGRAM ARGS...\n",
        stderr);
    return 2;
}
