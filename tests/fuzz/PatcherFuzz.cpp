// The search-and-patch routine on made-up files: zero, one or several signatures,
// partial ones, and signatures at and across the 65521-byte read boundaries. A read
// leaves the file as it was and fills the block only on success; a write changes
// exactly the 118 bytes at the first signature (growing the file if the block runs
// past its end) and nothing else. Both agree with a plain whole-file search.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "config/Patcher.h"
#include "files/Files.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/FakeHost.h"
#include "tests/support/Filler.h"
#include "tests/support/ScratchDir.h"

namespace {

constexpr std::size_t Buffer = SearchBufferSize;
constexpr std::size_t Overlap = SignatureSize;

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
}

// The first place of the signature in the whole file, or npos.
std::size_t ReferenceSearch(const std::vector<std::uint8_t>& file) {
    const auto at = std::search(file.begin(), file.end(), FactoryBlock.begin(),
                                FactoryBlock.begin() + SignatureSize);
    return at == file.end() ? std::string::npos : static_cast<std::size_t>(at - file.begin());
}

// The file the inputs are written to, in a directory of its own in the temporary
// directory; both go when the program ends.
const std::string& TempFile() {
    static const ScratchDir dir;
    static const std::string file = dir.Path + "/ZOL.EXE";
    FUZZ_CHECK(!dir.Path.empty());
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    ResetFakeHost();  // the file layer needs no screen, but the library links one
    const std::size_t fileSize =
        (std::size_t{data[0]} << 16 | std::size_t{data[1]} << 8 | data[2]) % (3 * Buffer + 300);
    const int signatures = data[3] % 4;
    std::uint32_t x = (std::uint32_t{data[4]} << 24 | std::uint32_t{data[5]} << 16 |
                       std::uint32_t{data[6]} << 8 | data[7]) |
                      1;
    data += 8;
    size -= 8;

    std::vector<std::uint8_t> file = Filler(fileSize, x);
    for (int s = 0; s < signatures && size >= 3; ++s, data += 3, size -= 3) {
        const unsigned mode = data[0] % 3, a = data[1], b = data[2];
        std::size_t pos = 0, length = SignatureSize;
        if (mode == 0) {
            pos = (a << 8 | b) * 5;
        } else {
            // Just before the end of a read: the first one, then each following one.
            const std::size_t end = Buffer + (a % 3) * (Buffer - Overlap);
            pos = end - std::min<std::size_t>(end, 1 + b % (SignatureSize + 4));
            if (mode == 2) length = 1 + b % (SignatureSize - 1);  // a partial signature
        }
        for (std::size_t i = 0; i < length && pos + i < file.size(); ++i)
            file[pos + i] = FactoryBlock[i];
    }
    std::uint8_t written[ConfigBlockSize];
    std::memcpy(written, FactoryBlock.data(), SignatureSize);
    for (std::size_t i = SignatureSize; i < ConfigBlockSize; ++i)
        written[i] =
            i - SignatureSize < size ? data[i - SignatureSize] : static_cast<std::uint8_t>(i);

    const std::string& path = TempFile();
    WriteAll(path, file);
    const std::size_t match = ReferenceSearch(file);

    // Read: the block is filled from the match only when all 118 bytes are there.
    std::uint8_t block[ConfigBlockSize];
    std::memset(block, 0xA5, sizeof block);
    const bool readOk = !Failed(
        TransferBlock(path, FactoryBlock.data(), block, ConfigBlockSize, TransferMode::Read));
    FUZZ_CHECK(readOk == (match != std::string::npos && match + ConfigBlockSize <= file.size()));
    if (readOk) {
        FUZZ_CHECK(std::memcmp(block, file.data() + match, ConfigBlockSize) == 0);
    } else {
        for (std::uint8_t b : block) FUZZ_CHECK(b == 0xA5);
    }
    FUZZ_CHECK(ReadAll(path) == file);

    // Write: exactly the 118 bytes at the first match change, the file growing when
    // the block runs past its end; without a match nothing changes.
    const bool writeOk =
        !Failed(TransferBlock(path, written, written, ConfigBlockSize, TransferMode::Write));
    FUZZ_CHECK(writeOk == (match != std::string::npos));
    std::vector<std::uint8_t> expected = file;
    if (writeOk) {
        expected.resize(std::max(expected.size(), match + ConfigBlockSize));
        std::memcpy(expected.data() + match, written, ConfigBlockSize);
    }
    FUZZ_CHECK(ReadAll(path) == expected);
    return 0;
}
