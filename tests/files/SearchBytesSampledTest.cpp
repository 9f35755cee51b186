// SearchBytes looks at a sample of the buffer only; these cases put matches, near
// misses and repeated pairs at every place relative to the samples and compare each
// answer with a plain byte-by-byte search.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "files/Files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint16_t PlainSearch(const Bytes& buffer, std::uint16_t length, const Bytes& pattern) {
    const std::size_t m = pattern.size();
    if (m == 0 || length < m) return NoMatch;
    for (std::size_t i = 0; i + m <= length; ++i)
        if (std::memcmp(buffer.data() + i, pattern.data(), m) == 0)
            return static_cast<std::uint16_t>(i);
    return NoMatch;
}

struct Random {
    std::uint64_t X;
    unsigned Next(unsigned below) {
        X ^= X << 13;
        X ^= X >> 7;
        X ^= X << 17;
        return static_cast<unsigned>(X % below);
    }
};

Bytes Drawn(Random& r, std::size_t n, unsigned alphabet) {
    Bytes b(n);
    for (auto& c : b) c = static_cast<std::uint8_t>('a' + r.Next(alphabet));
    return b;
}

}  // namespace

TEST(SearchBytes, SamplingFindsWhatAPlainSearchFinds) {
    // Small alphabets make pairs repeat inside the pattern and near misses common.
    struct Case {
        const char* What;
        std::size_t PatternLength;
        unsigned Alphabet;
    };
    // clang-format off
    const Case cases[] = {
        {"two bytes, two letters", 2, 2},  {"three bytes", 3, 3},
        {"signature length, two letters", 56, 2}, {"signature length, four letters", 56, 4},
        {"signature length, all bytes", 56, 256}, {"longest for the pair table", 255, 2},
        {"longer than the pair table", 300, 2},
    };
    // clang-format on
    Random r{0x2545F4914F6CDD1Dull};
    for (const Case& c : cases) {
        for (int trial = 0; trial < 200; ++trial) {
            const Bytes pattern = Drawn(r, c.PatternLength, c.Alphabet);
            Bytes buffer = Drawn(r, c.PatternLength * 3 + r.Next(400), c.Alphabet);
            // Plant the pattern (sometimes twice, sometimes with its last byte spoilt)
            // at any place, the very end included.
            const std::size_t at =
                r.Next(static_cast<unsigned>(buffer.size() - c.PatternLength + 1));
            std::memcpy(buffer.data() + at, pattern.data(), c.PatternLength);
            if (trial % 3 == 1) buffer[at + c.PatternLength - 1] ^= 1;
            if (trial % 5 == 2) {
                const std::size_t again =
                    r.Next(static_cast<unsigned>(buffer.size() - c.PatternLength + 1));
                std::memcpy(buffer.data() + again, pattern.data(), c.PatternLength);
            }
            const auto length = static_cast<std::uint16_t>(buffer.size() - r.Next(3));
            ASSERT_EQ(SearchBytes(buffer.data(), length, pattern.data(),
                                  static_cast<std::uint16_t>(pattern.size())),
                      PlainSearch(buffer, length, pattern))
                << c.What << ", trial " << trial;
        }
    }
}

TEST(SearchBytes, FindsTheSignatureAtEveryPlaceOfAFullReadBuffer) {
    std::string text = "\x37";
    text += "A synthetic signature, fifty-five characters long, ok.!";
    ASSERT_EQ(text.size(), 56u);
    const Bytes pattern(text.begin(), text.end());
    Random r{7};
    Bytes buffer(SearchBufferSize);
    for (auto& b : buffer) b = static_cast<std::uint8_t>(r.Next(256));
    // Every offset relative to the samples, near the start and at the very end.
    for (std::size_t at = 0; at < buffer.size() - pattern.size(); at += at < 200 ? 1 : 4099) {
        Bytes b = buffer;
        std::memcpy(b.data() + at, pattern.data(), pattern.size());
        EXPECT_EQ(SearchBytes(b.data(), SearchBufferSize, pattern.data(), 56), at);
    }
    Bytes b = buffer;
    std::memcpy(b.data() + b.size() - pattern.size(), pattern.data(), pattern.size());
    EXPECT_EQ(SearchBytes(b.data(), SearchBufferSize, pattern.data(), 56), SearchBufferSize - 56);
    EXPECT_EQ(SearchBytes(b.data(), SearchBufferSize - 1, pattern.data(), 56), NoMatch);
}
