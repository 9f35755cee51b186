/*
 * Turns what Get and Save showed into short lines that a test can compare whole, and makes a
 * command's file calls fail one at a time. CommandStory reads the fake host's Timeline, while
 * GetFailed, GetNotFound and SaveFailed build the lines expected of it, so a changed wording,
 * pause or window position shows up as a mismatch.
 */
#include "tests/support/CommandStory.h"

#include <algorithm>
#include <iterator>

#include "config/ConfigBlock.h"
#include "dialogs/Dialogs.h"
#include "dialogs/FileCommands.h"
#include "files/FileIo.h"
#include "kit/Windows.h"
#include "tests/support/FakeHost.h"

namespace {

// Text of blanks alone comes out empty: find_last_not_of gives npos, and npos + 1 wraps to 0, so
// the first erase takes everything.
std::string Trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

}  // namespace

std::vector<std::string> CommandStory() {
    std::vector<std::string> out;
    for (const auto& e : Timeline) {
        // A bell has Ms 0, so its kind is tested before the length filter, which drops every pause
        // of exactly ExplodeStepMs.
        if (e.What == TimelineEvent::BellEvent) {
            out.push_back("bell");
        } else if (e.Ms != ExplodeStepMs) {
            const std::string note = Trimmed(TextAt(e.Screen, 18, 21, 38));
            out.push_back(std::to_string(e.Ms) + " " + Trimmed(TextAt(e.Screen, 17, 27, 28)) +
                          (note.empty() ? "" : " | " + note));
        }
    }
    return out;
}

std::vector<std::string> GetFailed(const std::string& cause) {
    return {"1000 Reading the ZOL.EXE defaults", "bell",
            "2000 Cannot read ZOL.EXE file | " + cause};
}

std::vector<std::string> GetNotFound(const std::string& cause) {
    return {"bell", "2000 Cannot read ZOL.EXE file | " + cause};
}

std::vector<std::string> SaveFailed(const std::string& cause) {
    return {"1000 Patching the ZOL.EXE file", "bell", "2000 Cannot patch ZOL.EXE file | " + cause};
}

std::vector<std::uint8_t> Memory() {
    return std::vector<std::uint8_t>(BlockBytes(), BlockBytes() + ConfigBlockSize);
}

std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> file, std::size_t at,
                                  const std::vector<std::uint8_t>& block) {
    // Bytes between the old end and at become 0: a 100-byte file patched at 120 with 10 bytes
    // grows to 130, with 100 to 119 zero.
    if (file.size() < at + block.size()) file.resize(at + block.size());
    std::copy(block.begin(), block.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    return file;
}

void CommandTest::SetUp() {
    ResetFakeHost();
    ResetConfigBlock();
    ResetFileIo();
    ForgetLastFile();
    DialogFore = 14;
    // Counted after the resets as the base for TearDown, so descriptors the test process already
    // held do not matter.
    Descriptors = OpenDescriptors();
}

void CommandTest::TearDown() {
    EXPECT_EQ(OpenDescriptors(), Descriptors) << "a file was left open";
    ResetFileIo();
    DialogFore = 14;
}

std::vector<FileCall> AllFileCalls() {
    std::vector<FileCall> all;
    for (int kind = 0; kind < FileCallKinds; ++kind) all.push_back(static_cast<FileCall>(kind));
    return all;
}

int EachFileCallFails(const std::string& path, const std::vector<std::uint8_t>& file,
                      std::size_t piece, const std::vector<FileCall>& kinds, int error,
                      const std::function<void()>& command,
                      const std::function<bool(const FileCallCounted&)>& clean,
                      const std::function<void(FileCall call, int nth)>& failed) {
    WriteBytes(path, file);
    ResetFileIo();
    FileFault.MaxTransfer = piece;
    command();
    FileCallCounted counts{};
    std::copy(std::begin(FileCallCounts), std::end(FileCallCounts), counts.begin());
    if (!clean(counts)) return 0;
    int runs = 0;
    for (const FileCall call : kinds) {
        // Calls are numbered from 1, and a kind the clean run never made is passed over: 3 calls
        // of one kind and 2 of another give 5 runs.
        for (int nth = 1; nth <= counts[static_cast<std::size_t>(call)]; ++nth) {
            WriteBytes(path, file);
            ResetFileIo();
            FileFault = FileFaultSetting{call, nth, error, piece};
            command();
            failed(call, nth);
            ++runs;
        }
    }
    return runs;
}
