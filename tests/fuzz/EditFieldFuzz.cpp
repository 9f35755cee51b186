// EditWordField on any key sequence: it writes only its prompt and field cells, and
// the value it stores is always a number in its range.
#include <cstdint>
#include <cstring>

#include "kit/Prompts.h"
#include "kit/Screen.h"
#include "kit/Windows.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/FakeHost.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    ResetFakeHost();
    StopWhenKeysRunOut = true;
    // Header: max length 1..5, the range, the starting value.
    const int maxLength = 1 + data[0] % 5;
    const long low = (data[1] & 1) ? 0 : data[1];
    const long high = (data[1] & 1) ? 0 : low + data[2] * 100;
    std::uint16_t value = static_cast<std::uint16_t>(data[3] * 257);
    data += 4;
    size -= 4;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        // Keys as pairs of bytes; keep the queue within the type-ahead size.
        if (QueuedKeys() == TypeAheadSize) break;
        QueueKey(MakeKeyWord(data[i], data[i + 1]));
    }
    for (int r = 1; r <= ScreenRows; ++r)
        for (int c = 1; c <= ScreenCols; ++c) *CellAt(r, c) = Cell{'.', 0x17};
    const VideoMemory before = Video;

    constexpr int row = 12, col = 70;  // near the right edge: the field runs off it
    bool escaped = false, ended = false;
    std::uint8_t scan = 0;
    try {
        EditWordField("Value: ", row, col, maxLength, 0x0E, 0x70, low, high, escaped, value, scan);
        ended = true;
    } catch (const KeysRanOut&) {
    }
    if (ended) {
        const long lo = (low == 0 && high == 0) ? 0 : low;
        const long hi = (low == 0 && high == 0) ? 65535 : high;
        FUZZ_CHECK(value >= lo && value <= hi);
    }
    for (int r = 1; r <= ScreenRows; ++r)
        for (int c = 1; c <= ScreenCols; ++c)
            if (r != row || c < col)
                FUZZ_CHECK(std::memcmp(CellAt(r, c), &before.Cells[r - 1][c - 1], sizeof(Cell)) ==
                           0);
    FUZZ_CHECK(WindowDepth() == 0);
    return 0;
}
