// Helpers for the Get and Save tests. CommandStory: what they showed, read from the
// fake host's timeline: each long pause as its length and the text of the window's
// text line, then " | " and the row below when that holds a place or a cause, each
// bell as "bell" (the windows' explode steps left out).
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/FileIo.h"
#include "tests/support/TempDir.h"

std::vector<std::string> CommandStory();

inline const std::vector<std::string> GetDone = {"1000 Reading the ZOL.EXE defaults"};
inline const std::vector<std::string> SaveDone = {"1000 Patching the ZOL.EXE file"};
// A file found, then the failure window with its cause.
std::vector<std::string> GetFailed(const std::string& cause);
// No file found: only the failure window.
std::vector<std::string> GetNotFound(const std::string& cause);
std::vector<std::string> SaveFailed(const std::string& cause);

// The block in memory, as bytes.
std::vector<std::uint8_t> Memory();
// file with block written at `at`, growing it if the block runs past its end.
std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> file, std::size_t at,
                                  const std::vector<std::uint8_t>& block);

// The file tests' fault injection. A clean run of command on file (written to path),
// its reads and writes cut to piece bytes so that faults land part way, counts the
// calls of each kind and hands the counts to clean, which says whether to go on. Then
// each call of each kind in kinds that the clean run made fails in turn with error:
// file is written afresh, the command runs, and failed looks at what it left. Returns
// how many runs failed a call.
using FileCallCounted = std::array<int, FileCallKinds>;
int EachFileCallFails(const std::string& path, const std::vector<std::uint8_t>& file,
                      std::size_t piece, const std::vector<FileCall>& kinds, int error,
                      const std::function<void()>& command,
                      const std::function<bool(const FileCallCounted&)>& clean,
                      const std::function<void(FileCall call, int nth)>& failed);
// Every kind of call.
std::vector<FileCall> AllFileCalls();

// The start of every Get/Save test: the factory block, no injected file faults,
// the colour scheme's dialog colour, no PATH of the machine's; and at the end, no
// file left open.
struct CommandTest : testing::Test {
    EnvSetting Path{"PATH", nullptr};
    int Descriptors = 0;
    void SetUp() override;
    void TearDown() override;
};
