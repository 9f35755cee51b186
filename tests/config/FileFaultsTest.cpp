// Get and Save when the file system misbehaves: a signal interrupting any call of
// either command, and a disk that is really full when Save has to grow the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "config/FileCommands.h"
#include "config/Patcher.h"
#include "kit/Colours.h"
#include "kit/FileIo.h"
#include "kit/Screen.h"
#include "kit/Windows.h"
#include "tests/support/CommandStory.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TempDir.h"

namespace {

// The block a file holds: the factory block with a few fields changed.
Bytes FileBlock() {
    Bytes b(FactoryBlock.begin(), FactoryBlock.end());
    b[97] = 0x58;
    b[109] = 40;
    b[117] = 2;
    return b;
}

// What memory holds before each command: edits the file does not have.
Bytes EditedBlock() {
    Bytes b(FactoryBlock.begin(), FactoryBlock.end());
    b[109] = 77;
    b[115] = 3;
    return b;
}

Bytes Image(std::size_t size, std::size_t at) {
    Bytes out = Filler(size);
    const Bytes block = FileBlock();
    for (std::size_t i = 0; i < block.size() && at + i < size; ++i) out[at + i] = block[i];
    return out;
}


struct FileFaults : CommandTest {
    void Run(void (*command)()) {
        std::memcpy(BlockBytes(), EditedBlock().data(), ConfigBlockSize);
        Timeline.clear();
        ShowTextCursor();
        command();
        EXPECT_EQ(WindowDepth(), 0);
        EXPECT_EQ(Video.Shape, CursorShape::Hidden);
    }
};

const char* CallName(FileCall call) {
    static constexpr const char* Names[FileCallKinds] = {"open",  "read", "write",    "seek",
                                                         "fstat", "sync", "truncate", "close"};
    return Names[static_cast<int>(call)];
}

}  // namespace

TEST_F(FileFaults, AnInterruptedCallIsRetriedOrTheCommandFailsCleanly) {
    TempDir dir;
    // Calls a signal can interrupt are made again; seek and fstat are never
    // interrupted on this host, and close has released the descriptor whatever it says,
    // so those fail the command, with memory and file as they were.
    struct Kind {
        FileCall Call;
        bool Retried;
    };
    constexpr Kind kinds[] = {
        {FileCall::Open, true},   {FileCall::Read, true},  {FileCall::Write, true},
        {FileCall::Seek, false},  {FileCall::Stat, false}, {FileCall::Sync, true},
        {FileCall::Close, false},
    };
    struct Case {
        const char* What;
        bool Write;
        std::size_t At;  // of a 400-byte file
    };
    const Case cases[] = {
        {"Get", false, 150},
        {"Save", true, 150},
        {"Save growing the file", true, 340},
    };
    constexpr std::size_t piece = 40;  // many reads and short writes per command
    for (const Case& c : cases) {
        const Bytes file = Image(400, c.At);
        const Bytes done = c.Write ? Patched(file, c.At, EditedBlock()) : file;
        const Bytes doneMemory = c.Write ? EditedBlock() : FileBlock();
        WriteBytes("ZOL.EXE", file);
        ResetFileIo();
        FileFault.MaxTransfer = piece;
        Run(c.Write ? SaveCommand : GetCommand);
        ASSERT_EQ(CommandStory(), c.Write ? SaveDone : GetDone) << c.What;
        int calls[FileCallKinds];
        std::copy(std::begin(FileCallCounts), std::end(FileCallCounts), calls);

        for (const Kind& k : kinds) {
            // Get neither writes nor flushes; every other kind is called.
            const bool writing = k.Call == FileCall::Write || k.Call == FileCall::Sync;
            if (c.Write || !writing) {
                ASSERT_GE(calls[static_cast<int>(k.Call)], 1) << c.What << " " << CallName(k.Call);
            }
            for (int nth = 1; nth <= calls[static_cast<int>(k.Call)]; ++nth) {
                SCOPED_TRACE(std::string(c.What) + ": " + CallName(k.Call) + " " +
                             std::to_string(nth) + " interrupted");
                WriteBytes("ZOL.EXE", file);
                ResetFileIo();
                FileFault = FileFaultSetting{k.Call, nth, EINTR, piece};
                Run(c.Write ? SaveCommand : GetCommand);
                if (k.Retried) {
                    EXPECT_EQ(CommandStory(), c.Write ? SaveDone : GetDone);
                    EXPECT_EQ(Memory(), doneMemory);
                    EXPECT_EQ(ReadBytes("ZOL.EXE"), done);
                } else {
                    const std::string cause = "ZOL.EXE: interrupted system call";
                    EXPECT_EQ(CommandStory(), c.Write ? SaveFailed(cause) : GetFailed(cause));
                    EXPECT_EQ(Memory(), EditedBlock());
                    EXPECT_EQ(ReadBytes("ZOL.EXE"), file);
                }
                EXPECT_EQ(OpenDescriptors(), Descriptors);
            }
        }
    }
}

namespace {

// A small tmpfs mounted on a fresh directory, unmounted when the holder goes.
struct SmallDisk {
    std::string Path;
    bool Mounted = false;
    std::string Error;
    SmallDisk(const std::string& path, const char* size) : Path(path) {
        MakeDir(path);
        const std::string options = std::string("size=") + size;
        Mounted =
            mount("zolcfg-test", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
        if (!Mounted) Error = std::strerror(errno);
    }
    ~SmallDisk() {
        if (Mounted) umount2(Path.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
};

// Writes whole pages into a new file until the file system has no room left.
bool FillDisk(const char* name) {
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    const std::vector<std::uint8_t> page(4096, 0xEE);
    ssize_t n;
    do n = write(fd, page.data(), page.size());
    while (n > 0);
    const bool full = n < 0 && errno == ENOSPC;
    close(fd);
    return full;
}

}  // namespace

TEST_F(FileFaults, SaveOnAFullDiskPatchesInPlaceButCannotGrowTheFile) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    TempDir outer;
    SmallDisk disk(outer.Path + "/disk", "64k");
    if (!disk.Mounted) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.Error;
    TempDir dir(disk.Path.c_str());

    // The file ends on a page boundary, so any growth needs a page the disk lacks.
    constexpr std::size_t size = 8192;
    struct Case {
        const char* What;
        std::size_t At;
        bool Done;
    };
    const Case cases[] = {
        {"block inside the file", 1000, true},
        {"block running past the end", size - 112, false},  // its last 6 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const Bytes file = Image(size, c.At);
        WriteBytes("ZOL.EXE", file);
        ASSERT_TRUE(FillDisk("fill"));
        // Nothing more fits: not even one byte of a new file.
        const int probe = open("probe", O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(probe, 0);
        EXPECT_EQ(write(probe, "x", 1), -1);
        EXPECT_EQ(errno, ENOSPC);
        close(probe);

        Run(SaveCommand);
        EXPECT_EQ(CommandStory(), c.Done ? SaveDone : SaveFailed("ZOL.EXE: disk full"));
        EXPECT_EQ(Memory(), EditedBlock());
        const Bytes after = ReadBytes("ZOL.EXE");
        EXPECT_EQ(after.size(), c.Done ? size : file.size());
        EXPECT_EQ(after, c.Done ? Patched(file, c.At, EditedBlock()) : file);
        unlink("fill");
        unlink("probe");
    }
}
