// A directory holding a synthetic ZOL.EXE for the end-to-end tests: seeded filler
// bytes around the factory block (cut where the file ends), removed with the
// directory afterwards.
#pragma once
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"

struct TargetFixture {
    using Bytes = std::vector<std::uint8_t>;
    std::string Dir;
    std::size_t BlockAt;
    Bytes Original;

    TargetFixture(std::size_t size, std::size_t blockAt, std::uint32_t seed) : BlockAt(blockAt) {
        // In /tmp itself, whatever TMPDIR says: the screens show this path, and the
        // tests lay it out as one this short.
        char path[] = "/tmp/zolcfg-e2e-XXXXXX";
        Dir = mkdtemp(path);
        Original.resize(size);
        std::uint32_t x = seed;
        for (auto& b : Original) {
            x = x * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(x >> 16);
        }
        std::memcpy(Original.data() + BlockAt, FactoryBlock.data(),
                    std::min<std::size_t>(ConfigBlockSize, size - blockAt));
        std::ofstream(Dir + "/ZOL.EXE", std::ios::binary)
            .write(reinterpret_cast<const char*>(Original.data()),
                   static_cast<std::streamsize>(Original.size()));
    }
    ~TargetFixture() { std::filesystem::remove_all(Dir); }
    TargetFixture(const TargetFixture&) = delete;
    TargetFixture& operator=(const TargetFixture&) = delete;

    Bytes File() const {
        std::ifstream in(Dir + "/ZOL.EXE", std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};
