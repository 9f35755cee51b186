/*
 * Runs Get and Save, the commands that copy the settings block between memory and ZOL.EXE, on real
 * files in a temporary directory. Most tests lay blocks into filler at known offsets, run a
 * command through the fixture, and compare the story of its windows, the block in memory and the
 * bytes of the file. The block is found by searching for the signature at its start, so several
 * cases turn on where it lies relative to the reads. FileFault makes chosen file calls fail, be
 * interrupted or move fewer bytes. A few tests call TransferBlock directly, without the windows.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Text.h"
#include "config/ConfigBlock.h"
#include "config/Patcher.h"
#include "dialogs/Dialogs.h"
#include "dialogs/FileCommands.h"
#include "files/FileIo.h"
#include "files/Files.h"
#include "kit/Screen.h"
#include "kit/Windows.h"
#include "tests/support/CommandStory.h"
#include "tests/support/FakeHost.h"
#include "tests/support/ReservedBytes.h"
#include "tests/support/TempDir.h"

namespace {

constexpr std::size_t FirstRead = SearchBufferSize;  // bytes in the first read
static_assert(FirstRead == 65521, "the search reads in pieces of DOS's largest block");
// This is 130986, or 56 short of two full buffers. The signature is 56 bytes long, so the second
// read brings the search only 65465 bytes further; otherwise a signature split by the boundary
// would be missed.
constexpr std::size_t SecondEnd = 2 * FirstRead - 56;  // file offset where the second read ends

// A block as a file might hold it: every settable field away from its factory value,
// a long name whose tail a shorter one leaves behind, the reserved bytes set.
Bytes FileBlock() {
    // Starting from the factory block keeps the signature in bytes 0-55, without which no search
    // would find this block.
    Bytes b(FactoryBlock.begin(), FactoryBlock.end());
    constexpr std::string_view name = "<Ctrl><Alt>F12";
    // The name is stored as a length byte at 56 and its characters from 57 on, with no terminator:
    // 14 here, so the text ends at offset 70.
    b[56] = static_cast<std::uint8_t>(name.size());
    std::memcpy(&b[57], name.data(), name.size());
    b[90] = 0xA5;  // behind the name: carried, never interpreted
    const std::pair<std::size_t, std::uint8_t> fields[] = {
        {97, 0x58}, {98, 0x0C}, {99, 14},  {101, 3},    {103, 0x12}, {105, 4},
        {107, 2},   {108, 0},   {109, 40}, {111, 0x21}, {115, 9},    {117, 2},
    };
    // The reserved bytes get 0xEF minus their offset, so each has its own value and a shifted copy
    // cannot pass for a right one.
    for (const auto& [at, value] : fields) b[at] = value;
    for (const std::size_t at : ReservedOffsets()) b[at] = static_cast<std::uint8_t>(0xEF - at);
    return b;
}

Bytes Factory() { return Bytes(FactoryBlock.begin(), FactoryBlock.end()); }

// Filler with blocks laid in at the given offsets, cut where the file ends.
Bytes Image(std::size_t size, std::initializer_list<std::pair<std::size_t, Bytes>> blocks) {
    // A block that reaches past size is cut, not an error: at offset 940 of 1000 only its first 60
    // bytes are laid in. Where blocks overlap, the later one wins. The tests count on Filler
    // holding no signature of its own.
    Bytes out = Filler(size);
    for (const auto& [at, block] : blocks)
        for (std::size_t i = 0; i < block.size() && at + i < size; ++i) out[at + i] = block[i];
    return out;
}

// Copies a full block whatever the length of b, so b must hold at least ConfigBlockSize bytes.
void SetMemory(const Bytes& b) { std::memcpy(BlockBytes(), b.data(), ConfigBlockSize); }

// Memory after some dialog edits, so that "unchanged" differs from the factory block.
Bytes EditedBlock() {
    // Offset 117 is the last of the block's 118 bytes, so the edits also reach its very end.
    Bytes b = Factory();
    b[109] = 77;
    b[117] = 1;
    return b;
}

// Fixture for both commands. The tests use relative names such as ZOL.EXE, which land in the
// directory of Dir.
struct Patcher : CommandTest {
    TempDir Dir;
    // Each command runs on an empty timeline with the cursor showing, and must leave
    // no window open and the cursor hidden.
    // The file faults of one command alone: no file read or written before, so no
    // question whether to write over a change made elsewhere.
    void Run(void (*command)()) {
        ForgetLastFile();
        // CommandStory must tell of this command alone, so the events of an earlier one in the
        // same test are dropped first.
        Timeline.clear();
        ShowTextCursor();
        command();
        EXPECT_EQ(WindowDepth(), 0);
        EXPECT_EQ(Video.Shape, CursorShape::Hidden);
    }
    void Get() { Run(GetCommand); }
    void Save() { Run(SaveCommand); }
};

}  // namespace

// Save takes the values from memory and does not merge in those of the file: the block at 1000
// differs from the factory one, and all of it is replaced, reserved bytes included.
TEST_F(Patcher, SaveStraightAfterStartWritesTheFactoryBlock) {
    const Bytes file = Image(3000, {{1000, FileBlock()}});
    WriteBytes("ZOL.EXE", file);
    Save();
    EXPECT_EQ(CommandStory(), SaveDone);
    EXPECT_EQ(ReadBytes("ZOL.EXE"), Patched(file, 1000, Factory()));
    EXPECT_EQ(Memory(), Factory());
}

TEST_F(Patcher, GetThenSaveChangesOnlyTheEditedBytes) {
    const Bytes file = Image(5000, {{2000, FileBlock()}});
    WriteBytes("ZOL.EXE", file);
    Get();
    EXPECT_EQ(CommandStory(), GetDone);
    ASSERT_EQ(Memory(), FileBlock());
    for (const std::size_t at : ReservedOffsets())
        EXPECT_EQ(BlockBytes()[at], static_cast<std::uint8_t>(0xEF - at)) << "reserved byte " << at;

    // Nothing was edited since Get, so writing the block back must give the same file, down to the
    // reserved bytes and the one behind the name.
    Save();
    EXPECT_EQ(CommandStory(), SaveDone);
    EXPECT_EQ(ReadBytes("ZOL.EXE"), file);

    // A shorter name leaves the longer one's tail in place, and Save writes it too.
    StoreName(ConfigBlock.HotKeyName, "<Alt>A");
    Save();
    Bytes expected = file;
    // The length drops from 14 to 6 and only six characters change: "<Alt>A" covers "<Ctrl>", and
    // the old "<Alt>F12" stays behind it. A Save that cleared the rest of the name field would
    // fail here.
    expected[2000 + 56] = 6;
    std::memcpy(&expected[2000 + 57], "<Alt>A", 6);
    EXPECT_EQ(ReadBytes("ZOL.EXE"), expected);
    const Bytes after = ReadBytes("ZOL.EXE");
    EXPECT_EQ(std::string(after.begin() + 2000 + 57, after.begin() + 2000 + 71), "<Alt>A<Alt>F12");
}

TEST_F(Patcher, FindsTheSignatureAtItsTrueOffsetAcrossReads) {
    struct Case {
        const char* What;
        std::size_t At;
    };
    // With reads ending at 65521 and 130986, a signature at 65465 just fits the first read, while
    // one at 65466 has its last byte in the second. At 65501 it has 20 bytes before the boundary
    // and 36 after it.
    const Case cases[] = {
        {"at offset 0", 0},
        {"last place inside the first read", FirstRead - 56},
        {"one byte into the second read", FirstRead - 55},
        {"straddling the first boundary", FirstRead - 20},
        {"last place inside the second read", SecondEnd - 56},
        {"straddling the second boundary", SecondEnd - 20},
        {"in the third read", SecondEnd + 5000},
    };
    // The host may hand back fewer bytes than asked; offsets must still come out right.
    for (const std::size_t maxTransfer : {std::size_t{0}, std::size_t{4093}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.What) + ", reads of at most " + std::to_string(maxTransfer));
            const Bytes file = Image(200000, {{c.At, FileBlock()}});
            WriteBytes("ZOL.EXE", file);
            ResetFileIo();
            // A limit of 0 means none. With 4093, sixteen full transfers leave 33 bytes of a
            // 65521-byte buffer to fetch, so a search that took each short transfer for the end of
            // the file, or for a full buffer, would fail.
            FileFault.MaxTransfer = maxTransfer;
            ResetConfigBlock();
            Get();
            EXPECT_EQ(CommandStory(), GetDone);
            EXPECT_EQ(Memory(), FileBlock());
            // Memory goes back to factory values so that Save has something to write that differs
            // from the block in the file.
            ResetConfigBlock();
            Save();
            EXPECT_EQ(CommandStory(), SaveDone);
            EXPECT_EQ(ReadBytes("ZOL.EXE"), Patched(file, c.At, Factory()));
        }
    }
}

// The second block lies beyond the first read and differs at offset 109, 99 against 40, so memory
// shows which one was taken. Save must leave it as it was.
TEST_F(Patcher, TheFirstOfTwoSignaturesWins) {
    Bytes second = FileBlock();
    second[109] = 99;
    const Bytes file = Image(150000, {{100, FileBlock()}, {100000, second}});
    WriteBytes("ZOL.EXE", file);
    Get();
    EXPECT_EQ(Memory(), FileBlock());
    ResetConfigBlock();
    Save();
    EXPECT_EQ(ReadBytes("ZOL.EXE"), Patched(file, 100, Factory()));
}

TEST_F(Patcher, ABlockCutByTheEndOfTheFile) {
    const Bytes file = Image(1000, {{940, FileBlock()}});  // signature and 4 more bytes
    WriteBytes("ZOL.EXE", file);
    // Get must not copy the few bytes it finds before it fails, so memory starts out different
    // from the file's block.
    SetMemory(EditedBlock());
    Get();
    EXPECT_EQ(CommandStory(), GetFailed("ZOL.EXE is too short for the block"));
    EXPECT_EQ(Memory(), EditedBlock());

    Save();  // writes all 118 bytes: the file grows to end with the block
    EXPECT_EQ(CommandStory(), SaveDone);
    // The block starts at 940 and needs 118 bytes, so the file grows from 1000 to 1058 bytes.
    const Bytes after = ReadBytes("ZOL.EXE");
    EXPECT_EQ(after.size(), 940 + ConfigBlockSize);
    EXPECT_EQ(after, Patched(file, 940, EditedBlock()));
}

TEST_F(Patcher, WithoutTheSignatureNothingChanges) {
    const Bytes sig(FactoryBlock.begin(), FactoryBlock.begin() + SignatureSize);
    Bytes otherLength = sig;
    // The first byte of the signature is its length byte. Changing only that shows that the search
    // compares it along with the text.
    otherLength[0] = 54;
    Bytes cutSig = Filler(500);
    // The file ends one byte before the signature would be complete, so a match must not be
    // reported on the 55 bytes that agree.
    cutSig.insert(cutSig.end(), sig.begin(), sig.end() - 1);
    struct Case {
        const char* What;
        Bytes File;
    };
    const Case cases[] = {
        {"absent from a large file", Filler(300000)},
        {"shorter than the signature", Bytes(sig.begin(), sig.end() - 1)},
        {"signature less its last byte at the end", cutSig},
        {"another length byte", Image(1000, {{10, otherLength}})},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        WriteBytes("ZOL.EXE", c.File);
        SetMemory(EditedBlock());
        // The call counts start again here, so the limit on reads below applies to this Get alone.
        // Five buffers cover the largest file: 65521 bytes, then 65465 more with each of the next
        // four, which passes 300000.
        ResetFileIo();
        Get();
        EXPECT_EQ(CommandStory(), GetFailed("no settings block in ZOL.EXE"));
        EXPECT_EQ(Memory(), EditedBlock());
        // Read in large pieces, never byte by byte.
        EXPECT_LE(FileCallCounts[static_cast<int>(FileCall::Read)], 10);
        Save();
        EXPECT_EQ(CommandStory(), SaveFailed("no settings block in ZOL.EXE"));
        EXPECT_EQ(ReadBytes("ZOL.EXE"), c.File);
    }
}

TEST_F(Patcher, GetLooksAlongThePathButSaveOnlyHere) {
    MakeDir("bin");
    MakeDir("work");
    const Bytes inPath = Image(2000, {{500, FileBlock()}});
    WriteBytes("bin/ZOL.EXE", inPath);
    // A directory that does not exist and an empty entry come before bin, and the lookup has to
    // get past both.
    const EnvSetting path("PATH", (Dir.Path + "/nowhere::" + Dir.Path + "/bin").c_str());
    ASSERT_EQ(chdir("work"), 0);

    // Get says where it read, since Save will not write there; Save says why not.
    const std::string found = Dir.Path + "/bin/ZOL.EXE";
    // The texts fill at most 36 columns: "from " takes 5 and leaves 31 for the path, and "not
    // here, only in " takes 18 and leaves 18.
    Get();
    EXPECT_EQ(CommandStory(),
              (std::vector<std::string>{"1000 Reading the ZOL.EXE defaults | from " +
                                        CutFromLeft(found, 31)}));
    EXPECT_EQ(Memory(), FileBlock());
    Save();
    EXPECT_EQ(CommandStory(),
              SaveFailed("not here, only in " + CutFromLeft(Dir.Path + "/bin/", 18)));
    EXPECT_EQ(ReadBytes(Dir.Path + "/bin/ZOL.EXE"), inPath);
    EXPECT_FALSE(std::filesystem::exists("ZOL.EXE")) << "Save created the file";

    // One here as well: both commands take it.
    const Bytes here = Image(2000, {{700, Factory()}});
    // This file holds the factory block and the one along PATH does not, so the contents of memory
    // tell which of them Get read.
    WriteBytes("ZOL.EXE", here);
    Get();
    EXPECT_EQ(CommandStory(), GetDone);
    EXPECT_EQ(Memory(), Factory());
    SetMemory(EditedBlock());
    Save();
    EXPECT_EQ(CommandStory(), SaveDone);
    EXPECT_EQ(ReadBytes("ZOL.EXE"), Patched(here, 700, EditedBlock()));
    EXPECT_EQ(ReadBytes(Dir.Path + "/bin/ZOL.EXE"), inPath);
}

TEST_F(Patcher, BothCommandsTakeTheNameInAnyCase) {
    // Needs a file system that tells upper case from lower, since the three spellings must be
    // three separate files.
    const Bytes lower = Image(2000, {{300, FileBlock()}});
    const Bytes mixed = Image(2000, {{400, Factory()}});
    WriteBytes("zol.exe", lower);
    WriteBytes("ZoL.exe", mixed);  // sorts before "zol.exe" by bytes
    Get();
    EXPECT_EQ(Memory(), Factory());
    SetMemory(EditedBlock());
    Save();
    EXPECT_EQ(CommandStory(), SaveDone);
    EXPECT_EQ(ReadBytes("ZoL.exe"), Patched(mixed, 400, EditedBlock()));
    EXPECT_EQ(ReadBytes("zol.exe"), lower);

    const Bytes exact = Image(2000, {{500, FileBlock()}});
    WriteBytes("ZOL.EXE", exact);  // the exact name wins over both
    Get();
    EXPECT_EQ(Memory(), FileBlock());
}

TEST_F(Patcher, RefusesWhatIsNotAWritableRegularFile) {
    const Bytes file = Image(1000, {{200, FileBlock()}});
    struct Case {
        // Make returns void because gtest's ASSERT macros can only be used in functions that do.
        const char* What;
        void (*Make)(const Bytes&);
        const char* Cause;  // of Get and Save; nullptr: both work
        bool Peekable;      // a read-only open reads it
    };
    // A plain open of a FIFO for reading waits for a writer, so code that opened first and checked
    // the type afterwards could hang here. The link to /dev/null shows that the type is that of
    // the link's target. A write bit for the group alone is enough for both commands.
    const Case cases[] = {
        {"directory", [](const Bytes&) { MakeDir("ZOL.EXE"); }, "ZOL.EXE is a directory", false},
        {"FIFO", [](const Bytes&) { ASSERT_EQ(mkfifo("ZOL.EXE", 0666), 0); },
         "ZOL.EXE is not a regular file", false},
        {"device", [](const Bytes&) { ASSERT_EQ(symlink("/dev/null", "ZOL.EXE"), 0); },
         "ZOL.EXE is not a regular file", false},
        {"no write bits",
         [](const Bytes& f) {
             WriteBytes("ZOL.EXE", f);
             ASSERT_EQ(chmod("ZOL.EXE", 0444), 0);
         },
         "ZOL.EXE is read-only", true},
        {"write bit only for the group",
         [](const Bytes& f) {
             WriteBytes("ZOL.EXE", f);
             ASSERT_EQ(chmod("ZOL.EXE", 0464), 0);
         },
         nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The previous case may have left a directory, a FIFO or a link, which writing a new file
        // would not replace. Removing a link leaves its target alone.
        std::filesystem::remove_all("ZOL.EXE");
        c.Make(file);
        const bool writable = c.Cause == nullptr;
        // Straight at the file, past the lookup that already skips what is not a file.
        std::uint8_t block[ConfigBlockSize];
        // Read mode refuses a file without write bits although it only reads, while Peek asks for
        // no more than a readable regular file.
        const FileFailure read = TransferBlock("ZOL.EXE", FactoryBlock.data(), block,
                                               ConfigBlockSize, TransferMode::Read);
        EXPECT_EQ(CauseLine(read, "ZOL.EXE", 36), writable ? "" : c.Cause);
        const FileFailure peek = TransferBlock("ZOL.EXE", FactoryBlock.data(), block,
                                               ConfigBlockSize, TransferMode::Peek);
        EXPECT_EQ(Failed(peek), !c.Peekable);
        if (c.Peekable) {
            EXPECT_EQ(Bytes(block, block + ConfigBlockSize), FileBlock());
        }
        SetMemory(EditedBlock());
        Get();
        // Three outcomes: the command works, or the lookup finds the file and reading is refused,
        // or the lookup passes over it and Get reports that nothing was found.
        if (writable) {
            EXPECT_EQ(CommandStory(), GetDone);
        } else if (c.Peekable) {
            EXPECT_EQ(CommandStory(), GetFailed(c.Cause));
        } else {
            EXPECT_EQ(CommandStory(), GetNotFound(c.Cause));  // the lookup skips it
        }
        EXPECT_EQ(Memory(), writable ? FileBlock() : EditedBlock());
        SetMemory(EditedBlock());
        Save();
        EXPECT_EQ(CommandStory(), writable ? SaveDone : SaveFailed(c.Cause));
        // The check follows links, so it is false for the directory, the FIFO and the device. Only
        // a regular file has contents to compare.
        if (std::filesystem::is_regular_file("ZOL.EXE")) {
            EXPECT_EQ(ReadBytes("ZOL.EXE"), writable ? Patched(file, 200, EditedBlock()) : file);
        }
        // The refusals must also close whatever they opened, or the count of open descriptors
        // would grow.
        EXPECT_EQ(OpenDescriptors(), Descriptors);
    }
}

TEST_F(Patcher, GetFailureWindowsAndTheirTimes) {
    SetMemory(EditedBlock());
    Get();  // no file anywhere: only the failure window
    EXPECT_EQ(CommandStory(), GetNotFound("no ZOL.EXE here or along PATH"));
    EXPECT_EQ(Memory(), EditedBlock());
    WriteBytes("ZOL.EXE", Filler(100));
    Get();
    EXPECT_EQ(CommandStory(), GetFailed("no settings block in ZOL.EXE"));
    // The pauses follow one another on the clock: status, then failure.
    std::vector<std::uint64_t> starts;
    // The short pauses between the steps of an opening window are left out, so two remain: the
    // status and the failure. The status stays for 1000 ms, so the failure cannot start earlier
    // than that.
    for (const auto& e : Timeline)
        if (e.What == TimelineEvent::PauseEvent && e.Ms != ExplodeStepMs) starts.push_back(e.AtMs);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_GE(starts[1], starts[0] + 1000);
}

TEST_F(Patcher, WindowsSitInTheirPlaceInTheDialogColour) {
    for (const std::uint8_t fore : {std::uint8_t{14}, std::uint8_t{15}}) {
        SCOPED_TRACE(int(fore));
        DialogFore = fore;
        const std::uint8_t attr = ColourAttr(fore, 0);
        ResetFakeHost();
        // The window covers columns 20-59 of this row, so the x's at its sides show its edges, and
        // those beneath it show whether closing puts the screen back.
        WriteAt(17, 1, std::string(80, 'x'), ColourAttr(7, 1));
        const VideoMemory before = Video;
        WriteBytes("ZOL.EXE", Image(500, {{100, Factory()}}));
        std::vector<TimelineEvent> events;
        // Run clears the timeline before each command, so the events are copied out after each
        // one.
        auto keep = [&] { events.insert(events.end(), Timeline.begin(), Timeline.end()); };
        Get();  // found: status only
        keep();
        Save();  // status only
        keep();
        unlink("ZOL.EXE");
        Save();  // status, bell, failure
        keep();
        Get();  // bell, failure
        keep();

        int longPauses = 0;
        for (const auto& e : events) {
            // Each event carries the screen as it was at that moment, which allows these checks
            // after all windows have closed.
            if (e.What == TimelineEvent::BellEvent) {
                // The bell sounds before the failure window opens.
                EXPECT_EQ(TextAt(e.Screen, 17, 1, 80), std::string(80, 'x'));
                continue;
            }
            // While the window is still opening it has not reached its full size, so those pauses
            // are skipped.
            if (e.Ms == ExplodeStepMs) continue;
            ++longPauses;
            EXPECT_EQ(
                TextAt(e.Screen, 15, 20, 40), "╔" + [] {
                    // The line character takes several bytes in UTF-8, so a string of 38 of them
                    // has to be built by appending. With the two corners the edge is 40 columns
                    // wide.
                    std::string s;
                    for (int i = 0; i < 38; ++i) s += "═";
                    return s;
                }() + "╗");
            EXPECT_EQ(TextAt(e.Screen, 16, 20, 1), "║");
            EXPECT_EQ(TextAt(e.Screen, 17, 59, 1), "║");
            EXPECT_EQ(TextAt(e.Screen, 19, 20, 1), "╚");
            EXPECT_EQ(TextAt(e.Screen, 19, 59, 1), "╝");
            EXPECT_EQ(TextAt(e.Screen, 17, 19, 1), "x");  // left of the window
            EXPECT_EQ(TextAt(e.Screen, 17, 60, 1), "x");  // right of it
            for (int row = 15; row <= 19; ++row)
                for (int col = 20; col <= 59; ++col)
                    EXPECT_EQ(e.Screen.Cells[row - 1][col - 1].Attr, attr) << row << "," << col;
            EXPECT_EQ(TextAt(e.Screen, 17, 21, 6), "      ");
        }
        // Get and Save with the file make one pause each, Save without it makes two, status and
        // failure, and Get without it one.
        EXPECT_EQ(longPauses, 5);
        for (int row = 1; row <= ScreenRows; ++row)
            EXPECT_EQ(RowText(row), RowText(before, row)) << row;
        EXPECT_TRUE(AttrsAre(17, 1, 80, ColourAttr(7, 1)));
    }
}

// Breaks the file calls one at a time with an I/O error and demands the same of each: a failure
// message, memory and file unchanged, and no descriptor left open.
TEST_F(Patcher, EveryFailingFileCallLeavesMemoryAndFileAsTheyWere) {
    struct Case {
        const char* What;
        bool Write;
        std::size_t At;  // of a 400-byte file
    };
    // In the last case the block would end at 458 in a 400-byte file, so a Save that fails after
    // growing the file must also bring it back to its old length.
    const Case cases[] = {
        {"Get", false, 150},
        {"Save", true, 150},
        {"Save growing the file", true, 340},
    };
    // A block of 118 bytes goes out as 40, 40 and 38. If the third write fails, 80 new bytes are
    // already in the file and have to be put back.
    constexpr std::size_t piece = 40;  // reads and writes in pieces: faults land part way
    for (const Case& c : cases) {
        const Bytes file = Image(400, {{c.At, FileBlock()}});
        const auto command = [&] {
            // Memory differs from both the file's block and the factory one, so a Get that had
            // stored part of its data would be seen.
            SetMemory(EditedBlock());
            c.Write ? Save() : Get();
        };
        // Checks a run without a fault. At least three transfers are needed, or no fault could
        // land part way through the block. The result tells the caller whether all was well so
        // far.
        const auto clean = [&](const FileCallCounted& calls) {
            EXPECT_EQ(CommandStory(), c.Write ? SaveDone : GetDone) << c.What;
            EXPECT_GE(calls[static_cast<std::size_t>(c.Write ? FileCall::Write : FileCall::Read)],
                      3);
            // Save is on the disk before it says so.
            EXPECT_EQ(calls[static_cast<std::size_t>(FileCall::Sync)], c.Write ? 1 : 0);
            return !HasFailure();
        };
        const auto failed = [&](FileCall call, int nth) {
            SCOPED_TRACE(std::string(c.What) + ": call " + std::to_string(nth) + " of kind " +
                         std::to_string(static_cast<int>(call)) + " fails");
            const std::string cause = "ZOL.EXE: I/O error";
            EXPECT_EQ(CommandStory(), c.Write ? SaveFailed(cause) : GetFailed(cause));
            EXPECT_EQ(Memory(), EditedBlock());
            EXPECT_EQ(ReadBytes("ZOL.EXE"), file);
            EXPECT_EQ(OpenDescriptors(), Descriptors);
        };
        // The count returned must exceed half the number of call kinds, so the test cannot pass
        // when hardly any fault was tried.
        EXPECT_GT(
            EachFileCallFails("ZOL.EXE", file, piece, AllFileCalls(), EIO, command, clean, failed),
            FileCallKinds / 2)
            << c.What;
    }
}

TEST_F(Patcher, InterruptedReadsWritesAndFlushesAreRetried) {
    const Bytes file = Image(400, {{150, FileBlock()}});
    // Not every combination reaches its fault: Get flushes nothing and Save flushes once, so a
    // later flush never comes. Those runs must simply succeed like the others.
    for (const FileCall kind : {FileCall::Read, FileCall::Write, FileCall::Sync}) {
        for (int nth = 1; nth <= 4; ++nth) {
            SCOPED_TRACE("call " + std::to_string(nth) + " of kind " +
                         std::to_string(static_cast<int>(kind)) + " interrupted");
            WriteBytes("ZOL.EXE", file);
            ResetFileIo();
            FileFault = FileFaultSetting{kind, nth, EINTR, 40};
            ResetConfigBlock();
            Get();
            EXPECT_EQ(CommandStory(), GetDone);
            EXPECT_EQ(Memory(), FileBlock());
            SetMemory(EditedBlock());
            // The calls are counted afresh and the fault is set again, so that nth refers to the
            // calls of Save and not to those Get has made.
            ResetFileIo();
            FileFault = FileFaultSetting{kind, nth, EINTR, 40};
            Save();
            EXPECT_EQ(CommandStory(), SaveDone);
            EXPECT_EQ(ReadBytes("ZOL.EXE"), Patched(file, 150, EditedBlock()));
        }
    }
}

TEST_F(Patcher, OffsetsBeyondFourGibibytes) {
    // A sparse file, on tmpfs where reading its hole is quick.
    if (access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no writable /dev/shm";
    TempDir shm("/dev/shm");
    // Cut to 32 bits this offset would be 100, so an offset kept in too small a type would end up
    // near the start of the file. The shift is done on an off_t because a 32-bit int cannot be
    // shifted by 32.
    constexpr off_t at = (off_t{1} << 32) + 100;
    const int fd = open("ZOL.EXE", O_RDWR | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    const Bytes block = FileBlock();
    // The file is extended without writing, so everything around the block is a hole that reads as
    // zeros.
    const bool made = ftruncate(fd, at + 1000) == 0 &&
                      pwrite(fd, block.data(), block.size(), at) == ssize_t(block.size());
    close(fd);
    if (!made) GTEST_SKIP() << "cannot make a sparse file of more than 4 GiB here";

    std::uint8_t read[ConfigBlockSize];
    ASSERT_FALSE(Failed(
        TransferBlock("ZOL.EXE", FactoryBlock.data(), read, ConfigBlockSize, TransferMode::Read)));
    EXPECT_EQ(Bytes(read, read + ConfigBlockSize), block);
    // Memory holds the factory block here, so the write replaces the block just read with
    // different bytes.
    ASSERT_FALSE(Failed(TransferBlock("ZOL.EXE", FactoryBlock.data(), BlockBytes(), ConfigBlockSize,
                                      TransferMode::Write)));
    const int check = open("ZOL.EXE", O_RDONLY);
    ASSERT_GE(check, 0);
    // One extra byte on each side of the block: both must still be zero, or the write began too
    // early or ran too far.
    Bytes back(ConfigBlockSize + 2);
    EXPECT_EQ(pread(check, back.data(), back.size(), at - 1), ssize_t(back.size()));
    close(check);
    EXPECT_EQ(Bytes(back.begin() + 1, back.end() - 1), Factory());
    EXPECT_EQ(back.front(), 0);
    EXPECT_EQ(back.back(), 0);
}
