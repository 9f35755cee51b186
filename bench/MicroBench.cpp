// Micro-benchmarks of the hot paths: the pattern search over one read buffer, the
// frame encoder, the input decoder, and finding and reading ZOL.EXE in a disk image.
// The search is also timed in the other ways it could be done, so the cost of the
// choice made in SearchBytes stays visible, and the image beside a plain read of the
// same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/DiskImage.h"
#include "files/Files.h"
#include "host/HostInput.h"
#include "host/HostOutput.h"
#include "kit/Video.h"
#include "tests/support/ScratchDir.h"

namespace {

constexpr std::size_t BufferSize = SearchBufferSize;  // the patcher's read buffer
constexpr std::size_t PatternSize = 56;

// A pattern like the block's signature: a length byte, then text.
std::vector<std::uint8_t> MakePattern() {
    const char text[] = "BENCH: a synthetic signature of fifty-five characters!!";
    static_assert(sizeof text - 1 == PatternSize - 1);
    std::vector<std::uint8_t> p(PatternSize);
    p[0] = PatternSize - 1;
    std::memcpy(p.data() + 1, text, PatternSize - 1);
    return p;
}

std::vector<std::uint8_t> RandomBuffer() {
    std::vector<std::uint8_t> b(BufferSize);
    std::uint64_t x = 88172645463325252ull;
    for (auto& c : b) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<std::uint8_t>(x);
    }
    return b;
}

// The hard case for skipping searches: the pattern over and over, each copy spoilt in
// its last byte, so every window looks almost right.
std::vector<std::uint8_t> NearMissBuffer(const std::vector<std::uint8_t>& pattern) {
    std::vector<std::uint8_t> b(BufferSize);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = pattern[i % pattern.size()];
    for (std::size_t i = PatternSize - 1; i < b.size(); i += PatternSize) b[i] ^= 0x20;
    return b;
}

// The text of an executable: long runs of zeros and of small values.
std::vector<std::uint8_t> SparseBuffer() {
    std::vector<std::uint8_t> b(BufferSize, 0);
    for (std::size_t i = 0; i < b.size(); i += 7) b[i] = static_cast<std::uint8_t>(i & 0x3F);
    return b;
}

using SearchFn = std::uint16_t (*)(const std::uint8_t*, std::uint16_t, const std::uint8_t*,
                                   std::uint16_t);

// The C library's memmem.
std::uint16_t SearchMemmem(const std::uint8_t* buffer, std::uint16_t length,
                           const std::uint8_t* pattern, std::uint16_t patternLength) {
    if (patternLength == 0 || length < patternLength) return NoMatch;
    const void* at = memmem(buffer, length, pattern, patternLength);
    return at ? static_cast<std::uint16_t>(static_cast<const std::uint8_t*>(at) - buffer) : NoMatch;
}

// Boyer-Moore-Horspool on the last byte of the window.
std::uint16_t SearchHorspool(const std::uint8_t* buffer, std::uint16_t length,
                             const std::uint8_t* pattern, std::uint16_t patternLength) {
    if (patternLength == 0 || length < patternLength) return NoMatch;
    std::size_t shift[256];
    for (auto& s : shift) s = patternLength;
    for (std::size_t i = 0; i + 1 < patternLength; ++i) shift[pattern[i]] = patternLength - 1 - i;
    const std::uint8_t last = pattern[patternLength - 1];
    for (std::size_t at = 0; at + patternLength <= length;) {
        const std::uint8_t c = buffer[at + patternLength - 1];
        if (c == last && std::memcmp(buffer + at, pattern, patternLength - 1u) == 0)
            return static_cast<std::uint16_t>(at);
        at += shift[c];
    }
    return NoMatch;
}

void RunSearch(benchmark::State& state, SearchFn search, const std::vector<std::uint8_t>& buf) {
    const std::vector<std::uint8_t> pattern = MakePattern();
    for (auto _ : state) {
        std::uint16_t r = search(buf.data(), static_cast<std::uint16_t>(buf.size()), pattern.data(),
                                 static_cast<std::uint16_t>(pattern.size()));
        benchmark::DoNotOptimize(r);
        if (r != NoMatch) state.SkipWithError("a buffer without the pattern matched");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(buf.size()));
}

void RegisterSearches() {
    static const std::vector<std::uint8_t> random = RandomBuffer();
    static const std::vector<std::uint8_t> nearMiss = NearMissBuffer(MakePattern());
    static const std::vector<std::uint8_t> sparse = SparseBuffer();
    struct Fn {
        const char* Name;
        SearchFn Search;
    };
    struct Data {
        const char* Name;
        const std::vector<std::uint8_t>* Bytes;
    };
    // name                 search
    // clang-format off
    const Fn fns[] = {
        {"SearchBytes",       SearchBytes},
        {"MemchrMemcmp",      SearchByFirstByte},
        {"Memmem",            SearchMemmem},
        {"Horspool",          SearchHorspool},
    };
    // clang-format on
    const Data data[] = {{"random", &random}, {"nearmiss", &nearMiss}, {"sparse", &sparse}};
    for (const Data& d : data)
        for (const Fn& f : fns)
            benchmark::RegisterBenchmark(
                (std::string("Search/") + f.Name + "/" + d.Name).c_str(),
                [f, d](benchmark::State& s) { RunSearch(s, f.Search, *d.Bytes); });
}

// A screen like the program's: a title box, a bar, a pull-down and a dialog.
VideoMemory BusyScreen() {
    VideoMemory v{};
    for (int r = 0; r < ScreenRows; ++r)
        for (int c = 0; c < ScreenCols; ++c) v.Cells[r][c] = Cell{' ', 0x07};
    auto box = [&](int top, int left, int h, int w, std::uint8_t attr) {
        for (int r = top; r < top + h; ++r)
            for (int c = left; c < left + w; ++c) {
                const bool edgeRow = r == top || r == top + h - 1;
                const bool edgeCol = c == left || c == left + w - 1;
                const std::uint8_t ch = edgeRow && edgeCol ? 0xC9
                                        : edgeRow          ? 0xCD
                                        : edgeCol          ? 0xBA
                                                           : ' ';
                v.Cells[r][c] = Cell{ch, attr};
            }
    };
    box(0, 8, 4, 64, 0x0E);
    box(6, 0, 3, 80, 0x1F);
    box(8, 4, 8, 22, 0x30);
    box(14, 19, 5, 40, 0x0E);
    const char text[] = "Reading the defaults";
    for (int i = 0; text[i]; ++i)
        v.Cells[16][26 + i] = Cell{static_cast<std::uint8_t>(text[i]), 0x0E};
    v.CursorRow = v.CursorCol = 1;
    v.Shape = CursorShape::Hidden;
    return v;
}

void FrameFull(benchmark::State& state) {
    const VideoMemory screen = BusyScreen();
    const FrameOptions options;
    std::string out;
    for (auto _ : state) {
        TerminalView view;
        out.clear();
        BuildFrame(view, screen, options, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(FrameFull);

// One bar item's highlight moving to the next: two short runs of changed cells.
void FrameChange(benchmark::State& state) {
    VideoMemory a = BusyScreen(), b = a;
    for (int c = 2; c < 9; ++c) b.Cells[7][c].Attr = 0x70;
    const FrameOptions options;
    TerminalView view;
    std::string out;
    BuildFrame(view, a, options, out);
    bool toB = true;
    for (auto _ : state) {
        out.clear();
        BuildFrame(view, toB ? b : a, options, out);
        toB = !toB;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(FrameChange);

// A burst of typed input: letters, arrows, modified keys and a kitty key report.
void DecodeBurst(benchmark::State& state) {
    std::string input;
    for (int i = 0; i < 64; ++i) input += "ab\x1b[A\x1b[1;5C\r\x1b[97;3u\x1bOP\x7f";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data());
    const int count = static_cast<int>(input.size());
    const DecodeOptions options;
    for (auto _ : state) {
        int keys = 0;
        for (int at = 0; at < count;) {
            InputEvent ev;
            const int n = DecodeInput(bytes + at, count - at, true, options, ev);
            at += n > 0 ? n : 1;
            keys += ev.What == InputEvent::Key;
        }
        benchmark::DoNotOptimize(keys);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}
BENCHMARK(DecodeBurst);

// A 2 GiB sparse FAT32 image made by mkfs.fat and mtools, holding /DOS/ZOL/ZOL.EXE
// among a few directories, and the same file outside it; made once, removed at exit.
constexpr std::size_t ExeSize = 70000;

struct ImageBench {
    ScratchDir Dir;
    std::string Image, Plain, Error;
};

void MakeImageFiles(ImageBench& b) {
    const std::string dir = b.Dir.Path;
    if (dir.empty()) {
        b.Error = "cannot make a temporary directory";
        return;
    }
    b.Image = dir + "/disk.img";
    b.Plain = dir + "/ZOL.EXE";
    std::vector<char> exe(ExeSize);
    for (std::size_t i = 0; i < exe.size(); ++i) exe[i] = static_cast<char>(i * 7 + i / 251);
    std::ofstream(b.Plain, std::ios::binary).write(exe.data(), std::streamsize(exe.size()));
    const std::string q = "'" + dir + "'";
    const std::string script =
        "PATH=$PATH:/usr/sbin:/sbin; export MTOOLS_SKIP_CHECK=1; cd " + q +
        " && mkfs.fat -C -F 32 disk.img 2097152 && mmd -i disk.img ::/DOS ::/DOS/ZOL "
        "::/GAMES ::/TEMP && mcopy -i disk.img ZOL.EXE ::/DOS/ZOL/ZOL.EXE";
    if (std::system(("(" + script + ") >/dev/null 2>&1").c_str()) != 0)
        b.Error = "needs mkfs.fat (dosfstools) and mcopy (mtools)";
}

const ImageBench& ImageFiles() {
    static ImageBench files;
    static const bool made = (MakeImageFiles(files), true);
    (void)made;
    return files;
}

// Opens the image, finds ZOL.EXE anywhere in it and reads all of it through its extents.
void ImageFindAndRead(benchmark::State& state) {
    const ImageBench& files = ImageFiles();
    if (!files.Error.empty()) {
        state.SkipWithError(files.Error.c_str());
        return;
    }
    std::vector<std::uint8_t> buffer(ExeSize);
    for (auto _ : state) {
        const int fd = open(files.Image.c_str(), O_RDONLY);
        ImageFile file;
        std::size_t got = 0;
        if (fd < 0 || Failed(FindImageFile(fd, ImageQuery{}, file)) ||
            !ReadImageFile(fd, file, 0, buffer.data(), buffer.size(), got) || got != ExeSize)
            state.SkipWithError("ZOL.EXE not read from the image");
        if (fd >= 0) close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(ImageFindAndRead);

// The same file read plainly: open, read it all, close.
void ImagePlainRead(benchmark::State& state) {
    const ImageBench& files = ImageFiles();
    if (!files.Error.empty()) {
        state.SkipWithError(files.Error.c_str());
        return;
    }
    std::vector<std::uint8_t> buffer(ExeSize);
    for (auto _ : state) {
        const int fd = open(files.Plain.c_str(), O_RDONLY);
        if (fd < 0 || read(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(ExeSize))
            state.SkipWithError("ZOL.EXE not read");
        if (fd >= 0) close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(ImagePlainRead);

}  // namespace

int main(int argc, char** argv) {
    RegisterSearches();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
