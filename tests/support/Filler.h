// The one generator of filler bytes, the tests' and the demo ZOL.EXE's
// (tools/MakeDemoExe.cpp): deterministic pseudo-random bytes in which every byte value
// occurs, so a search meets many false starts, but never a whole signature. Header
// only, so that the fuzz targets and the demo file maker share it without linking the
// test support.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t FillerSeed = 2463534242u;

inline Bytes Filler(std::size_t size, std::uint32_t seed = FillerSeed) {
    Bytes out(size);
    std::uint32_t x = seed | 1;  // xorshift: never from 0
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return out;
}

// Filler of size bytes with bytes written at `at`, cut where the file ends.
inline Bytes FillerWith(std::size_t size, std::size_t at, const Bytes& bytes,
                        std::uint32_t seed = FillerSeed) {
    Bytes out = Filler(size, seed);
    for (std::size_t i = 0; i < bytes.size() && at + i < size; ++i) out[at + i] = bytes[i];
    return out;
}
