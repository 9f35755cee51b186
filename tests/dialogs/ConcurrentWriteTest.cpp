// Two programs at one ZOL.EXE: another writer, or a tool that changes the disk image,
// comes in at every file call of a write in turn (through the file layer's hook), and
// no change is ever lost without a word, with or without locks; in an image, no byte
// lands outside ZOL.EXE's own block, as mtools and fsck.fat afterwards tell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "config/Patcher.h"
#include "files/FileIo.h"
#include "tests/support/CommandStory.h"
#include "tests/support/ImageTools.h"
#include "tests/support/TempDir.h"

namespace {

constexpr std::size_t MarkColAt = offsetof(ConfigBlockImage, MarkCol);
constexpr std::size_t MarkRowAt = offsetof(ConfigBlockImage, MarkRow);

Bytes Exe(std::size_t size, std::size_t at, std::uint32_t seed) {
    return FillerWith(size, at, Bytes(FactoryBlock.begin(), FactoryBlock.end()), seed);
}

// What the other program does, once, at the call numbered RaceAt (1-based, every kind
// counted) of the write under test; its own calls are not counted.
int RaceAt = 0;
int CallsSeen = 0;
bool Racing = false;
void (*Race)() = nullptr;

void RaceHook(FileCall, int) {
    if (Racing) return;
    if (++CallsSeen != RaceAt || Race == nullptr) return;
    Racing = true;
    Race();
    Racing = false;
}

// A clean run's calls: how many, the last read before the first write (the last
// look at the bytes) and the first write, and the first lock.
struct CallsOfARun {
    int Calls = 0, LastLook = 0, Write = 0, Lock = 0;
};
CallsOfARun Seen;
void CountCalls(FileCall call, int nth) {
    ++Seen.Calls;
    if (call == FileCall::Read && Seen.Write == 0) Seen.LastLook = Seen.Calls;
    if (call == FileCall::Write && nth == 1) Seen.Write = Seen.Calls;
    if (call == FileCall::Lock && nth == 1) Seen.Lock = Seen.Calls;
}
// Between the last look and the write no check can see another writer: the instant
// the manual names as open to one that takes no lock.
bool InTheInstant(int at) { return at > Seen.LastLook && at <= Seen.Write; }

void Arm(int at, void (*race)()) {
    RaceAt = at;
    CallsSeen = 0;
    Race = race;
    FileHook = RaceHook;
}

// The other writer's change to the plain file, and whether it said it was done.
bool OtherDone = false;
void OtherWriter() {
    std::uint8_t block[ConfigBlockSize];
    OtherDone = !Failed(EditBlock("ZOL.EXE", FactoryBlock.data(), block, ConfigBlockSize,
                                  [](std::uint8_t* b) { b[MarkRowAt] = 1; }));
}

struct ConcurrentWrite : CommandTest {
    TempDir Dir;
    EnvSetting SkipCheck{"MTOOLS_SKIP_CHECK", "1"};
    void TearDown() override {
        ResetFileIo();
        Race = nullptr;
        CommandTest::TearDown();
    }
};

}  // namespace

// Writer A sets MarkCol, writer B (coming in at A's every call) MarkRow: whoever said
// it was done finds its change in the file. Without locks only the instant between
// A's last look and its write is open, which the manual names.
TEST_F(ConcurrentWrite, TwoWritersNeverLoseAChangeUnseen) {
    const Bytes exe = Exe(3000, 700, 1);
    const auto runA = [&](bool& aDone) {
        std::uint8_t block[ConfigBlockSize];
        aDone = !Failed(EditBlock("ZOL.EXE", FactoryBlock.data(), block, ConfigBlockSize,
                                  [](std::uint8_t* b) { b[MarkColAt] = 33; }));
    };
    for (const bool locks : {true, false}) {
        SCOPED_TRACE(locks ? "with locks" : "on a file system without locks");
        // A clean run: how many calls, and which one is A's write.
        WriteBytes("ZOL.EXE", exe);
        ResetFileIo();
        Seen = {};
        FileHook = CountCalls;
        bool aDone = false;
        runA(aDone);
        ASSERT_TRUE(aDone);
        ASSERT_GT(Seen.Write, Seen.Lock);
        for (int at = 1; at <= Seen.Calls; ++at) {
            if (!locks && InTheInstant(at)) continue;
            SCOPED_TRACE("the other comes in at call " + std::to_string(at));
            WriteBytes("ZOL.EXE", exe);
            ResetFileIo();
            LockWaitMs = 0;
            if (!locks) FileFault = FileFaultSetting{FileCall::Lock, 1, ENOLCK, 0, true};
            OtherDone = false;
            Arm(at, OtherWriter);
            runA(aDone);
            const Bytes now = ReadBytes("ZOL.EXE");
            if (aDone) {
                EXPECT_EQ(now[700 + MarkColAt], 33);
            }
            if (OtherDone) {
                EXPECT_EQ(now[700 + MarkRowAt], 1);
            }
            if (locks && at > Seen.Lock) {
                EXPECT_FALSE(OtherDone) << "the lock keeps the other out";
            }
            EXPECT_TRUE(aDone || OtherDone);
        }
    }
}

// A tool that locks with flock(2) alone holds zolcfg off as a record lock does.
TEST_F(ConcurrentWrite, AFlockHolderHoldsTheWriterOff) {
    const Bytes exe = Exe(3000, 700, 2);
    WriteBytes("ZOL.EXE", exe);
    const int other = open("ZOL.EXE", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_SH), 0);
    LockWaitMs = 0;
    std::uint8_t block[ConfigBlockSize];
    const FileFailure f = EditBlock("ZOL.EXE", FactoryBlock.data(), block, ConfigBlockSize,
                                    [](std::uint8_t* b) { b[MarkColAt] = 33; });
    EXPECT_EQ(CauseMessage(f, "ZOL.EXE"), "ZOL.EXE is in use");
    EXPECT_EQ(ReadBytes("ZOL.EXE"), exe);
    close(other);
    EXPECT_FALSE(Failed(EditBlock("ZOL.EXE", FactoryBlock.data(), block, ConfigBlockSize,
                                  [](std::uint8_t* b) { b[MarkColAt] = 33; })));
}

namespace {

void ReplaceByVictim() {
    RunTool({"sh", "-c", "mdel -i img ::/ZOL.EXE && mcopy -i img VICTIM.DAT ::/VICTIM.DAT"});
}
void ReplaceByNewBuild() { RunTool({"mcopy", "-o", "-i", "img", "NEW.EXE", "::/ZOL.EXE"}); }

}  // namespace

// mtools takes no lock: whichever call of the write it changes the image at (but in
// the instant between the last look and the write), the victim file stays as it was, the new build
// gets the change at its own block or not at all, and fsck.fat finds the file system sound.
TEST_F(ConcurrentWrite, AnImageChangedDuringTheWriteIsNeverWrittenOutsideZolExe) {
    REQUIRE_TOOLS("mkfs.fat", "fsck.fat", "mcopy", "mdel");
    TOOL("mkfs.fat", "-C", "base.img", "1440");
    const Bytes exe = Exe(20000, 5060, 3), victim = Filler(20000, 4);
    const Bytes newBuild = Exe(21000, 9000, 5);
    WriteBytes("ZOL.EXE", exe);
    WriteBytes("VICTIM.DAT", victim);
    WriteBytes("NEW.EXE", newBuild);
    TOOL("mcopy", "-i", "base.img", "ZOL.EXE", "::/ZOL.EXE");
    const TargetFile target{"img", "", 0, true};
    const auto change = [](std::uint8_t* b) { b[MarkColAt] = 33; };
    struct Case {
        const char* What;
        void (*Race)();
    };
    const Case cases[] = {{"mdel ZOL.EXE; mcopy VICTIM.DAT", ReplaceByVictim},
                          {"mcopy -o NEW.EXE", ReplaceByNewBuild}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TOOL("cp", "base.img", "img");
        ResetFileIo();
        Seen = {};
        FileHook = CountCalls;
        std::uint8_t block[ConfigBlockSize];
        ASSERT_FALSE(
            Failed(EditBlock(target, FactoryBlock.data(), block, ConfigBlockSize, change)));
        for (int at = 1; at <= Seen.Calls; ++at) {
            if (InTheInstant(at)) continue;
            SCOPED_TRACE("mtools at call " + std::to_string(at));
            TOOL("cp", "base.img", "img");
            ResetFileIo();
            Arm(at, c.Race);
            const FileFailure f =
                EditBlock(target, FactoryBlock.data(), block, ConfigBlockSize, change);
            FileHook = nullptr;
            if (Failed(f) && f.Cause == FileCause::Replaced) {
                EXPECT_EQ(CauseMessage(f, "img"), "img changed meanwhile; try again");
            }
            const ToolResult checked = RunTool({"fsck.fat", "-n", "img"});
            EXPECT_EQ(checked.Status, 0) << checked.Output;
            if (c.Race == ReplaceByVictim) {
                EXPECT_EQ(ReadWithMtools("img", "/VICTIM.DAT"), victim);
            } else {
                Bytes patched = newBuild;
                change(patched.data() + 9000);
                const Bytes now = ReadWithMtools("img", "/ZOL.EXE");
                EXPECT_TRUE(now == newBuild || (now == patched && !Failed(f)));
            }
        }
    }
}
