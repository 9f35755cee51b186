// A directory holding a synthetic ZOL.EXE for the end-to-end tests: the tests' filler
// around the factory block (cut where the file ends), removed with the directory
// afterwards.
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
#include "tests/support/TempDir.h"

struct TargetFixture {
    // In /tmp itself, whatever TMPDIR says: the screens show this path, and the tests
    // lay it out as one this short. The test's own current directory stays.
    TempDir Place{"/tmp", false};
    std::string Dir = Place.Path;
    std::size_t BlockAt;
    Bytes Original;

    TargetFixture(std::size_t size, std::size_t blockAt, std::uint32_t seed)
        : BlockAt(blockAt),
          Original(
              FillerWith(size, blockAt, Bytes(FactoryBlock.begin(), FactoryBlock.end()), seed)) {
        WriteBytes(Dir + "/ZOL.EXE", Original);
    }
    TargetFixture(const TargetFixture&) = delete;
    TargetFixture& operator=(const TargetFixture&) = delete;

    Bytes File() const {
        std::ifstream in(Dir + "/ZOL.EXE", std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};
