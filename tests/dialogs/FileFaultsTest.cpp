// Get and Save when the file system misbehaves: a signal interrupting any call of
// either command, a disk that is really full when Save has to grow the file, another
// process appending while a Save fails, and names that are not files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "config/Patcher.h"
#include "dialogs/Dialogs.h"
#include "dialogs/FileCommands.h"
#include "files/FileIo.h"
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

Bytes Image(std::size_t size, std::size_t at) { return FillerWith(size, at, FileBlock()); }

struct FileFaults : CommandTest {
    // The file faults of one command alone: no file read or written before, so no
    // question whether to write over a change made elsewhere.
    void Run(void (*command)()) {
        ForgetLastFile();
        std::memcpy(BlockBytes(), EditedBlock().data(), ConfigBlockSize);
        Timeline.clear();
        ShowTextCursor();
        command();
        EXPECT_EQ(WindowDepth(), 0);
        EXPECT_EQ(Video.Shape, CursorShape::Hidden);
    }
};

const char* CallName(FileCall call) {
    static constexpr const char* Names[FileCallKinds] = {
        "open", "read", "write", "seek", "fstat", "sync", "truncate", "close", "stat"};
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
        {FileCall::Open, true},   {FileCall::Read, true},      {FileCall::Write, true},
        {FileCall::Seek, false},  {FileCall::Stat, false},     {FileCall::Sync, true},
        {FileCall::Close, false}, {FileCall::StatName, false},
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
    std::vector<FileCall> calls;
    for (const Kind& k : kinds) calls.push_back(k.Call);
    for (const Case& c : cases) {
        const Bytes file = Image(400, c.At);
        const Bytes done = c.Write ? Patched(file, c.At, EditedBlock()) : file;
        const Bytes doneMemory = c.Write ? EditedBlock() : FileBlock();
        const auto command = [&] { Run(c.Write ? SaveCommand : GetCommand); };
        const auto clean = [&](const FileCallCounted& counts) {
            EXPECT_EQ(CommandStory(), c.Write ? SaveDone : GetDone) << c.What;
            for (const Kind& k : kinds) {
                // Get neither writes nor flushes; every other kind is called.
                const bool writing = k.Call == FileCall::Write || k.Call == FileCall::Sync;
                if (!c.Write && writing) continue;
                EXPECT_GE(counts[static_cast<std::size_t>(k.Call)], 1)
                    << c.What << " " << CallName(k.Call);
            }
            return !HasFailure();
        };
        const auto failed = [&](FileCall call, int nth) {
            SCOPED_TRACE(std::string(c.What) + ": " + CallName(call) + " " + std::to_string(nth) +
                         " interrupted");
            const bool retried =
                std::find_if(std::begin(kinds), std::end(kinds), [&](const Kind& k) {
                    return k.Call == call;
                })->Retried;
            if (retried) {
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
        };
        EXPECT_GT(EachFileCallFails("ZOL.EXE", file, piece, calls, EINTR, command, clean, failed),
                  static_cast<int>(calls.size()))
            << c.What;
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

namespace {

constexpr std::size_t AppendedSize = 270;

Bytes Appended() { return Bytes(AppendedSize, 0xAB); }

// Another process appending to ZOL.EXE while Save waits for the disk.
void AppendDuringSync(FileCall call, int nth) {
    if (call != FileCall::Sync || nth != 1) return;
    const int fd = open("ZOL.EXE", O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, Appended().data(), AppendedSize), static_cast<ssize_t>(AppendedSize));
    close(fd);
}

}  // namespace

TEST_F(FileFaults, AFailedSaveTakesBackOnlyWhatItsWriteDid) {
    TempDir dir;
    // The flush after the write fails: the old bytes go back, and the file is cut back
    // only to undo this write's growth, never into what someone else appended.
    constexpr std::size_t size = 1118;
    struct Case {
        const char* What;
        std::size_t At;
        bool Appends;
    };
    const Case cases[] = {
        {"block inside the file, bytes appended meanwhile", 500, true},
        {"block growing the file, bytes appended behind it", 1050, true},
        {"block growing the file, nothing appended", 1050, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const Bytes file = Image(size, c.At);
        WriteBytes("ZOL.EXE", file);
        ResetFileIo();
        FileFault = FileFaultSetting{FileCall::Sync, 1, EIO, 0};
        if (c.Appends) FileHook = AppendDuringSync;
        Run(SaveCommand);
        EXPECT_EQ(CommandStory(), SaveFailed("ZOL.EXE: I/O error"));
        EXPECT_EQ(Memory(), EditedBlock());
        // What lay in the file is back; growth another process built on stays.
        Bytes expected = file;
        if (c.Appends) {
            const Bytes edited = EditedBlock();
            if (c.At + ConfigBlockSize > size)
                expected.insert(expected.end(),
                                edited.begin() + static_cast<std::ptrdiff_t>(size - c.At),
                                edited.end());
            const Bytes tail = Appended();
            expected.insert(expected.end(), tail.begin(), tail.end());
        }
        const Bytes after = ReadBytes("ZOL.EXE");
        EXPECT_EQ(after.size(), expected.size());
        EXPECT_EQ(after, expected);
    }
}

TEST_F(FileFaults, FifosAndDevicesAreLookedAtButNeverOpened) {
    TempDir dir;
    // Opening a FIFO releases a writer waiting at its other end; opening a device can
    // act on it. Each is refused from a look at its name, by Save (which takes the name
    // as it is), by Get, and by the transfer itself.
    struct Case {
        const char* What;
        bool (*Make)();
    };
    const Case cases[] = {
        {"FIFO", [] { return mkfifo("ZOL.EXE", 0666) == 0; }},
        {"link to /dev/zero", [] { return symlink("/dev/zero", "ZOL.EXE") == 0; }},
        {"device node", [] { return mknod("ZOL.EXE", S_IFCHR | 0666, makedev(1, 5)) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        unlink("ZOL.EXE");
        if (!c.Make()) {
            ASSERT_EQ(std::string_view(c.What), "device node") << std::strerror(errno);
            continue;  // making device nodes needs privileges this run lacks
        }
        ResetFileIo();
        Run(SaveCommand);
        EXPECT_EQ(CommandStory(), SaveFailed("ZOL.EXE is not a regular file"));
        Run(GetCommand);
        EXPECT_EQ(CommandStory(), GetNotFound("ZOL.EXE is not a regular file"));
        std::uint8_t block[ConfigBlockSize];
        for (const TransferMode mode :
             {TransferMode::Peek, TransferMode::Read, TransferMode::Write})
            EXPECT_EQ(
                TransferBlock("ZOL.EXE", FactoryBlock.data(), block, ConfigBlockSize, mode).Cause,
                FileCause::NotAFile);
        EXPECT_GE(FileCallCounts[static_cast<int>(FileCall::StatName)], 3);
        EXPECT_EQ(FileCallCounts[static_cast<int>(FileCall::Open)], 0);
    }
    unlink("ZOL.EXE");
}

TEST_F(FileFaults, ANameThatChangesBetweenTheLookAndTheOpenIsRefused) {
    TempDir dir;
    // Just before the open, ZOL.EXE is replaced: by a FIFO, which the open must not
    // wait on, or by another regular file. Neither is the file looked at.
    struct Case {
        const char* What;
        void (*Swap)(FileCall, int);
        const char* Cause;
    };
    const Case cases[] = {
        {"by a FIFO",
         [](FileCall call, int) {
             if (call != FileCall::Open) return;
             unlink("ZOL.EXE");
             ASSERT_EQ(mkfifo("ZOL.EXE", 0666), 0);
         },
         "ZOL.EXE is not a regular file"},
        {"by another file",
         [](FileCall call, int) {
             if (call != FileCall::Open) return;
             WriteBytes("other", Image(400, 100));
             ASSERT_EQ(rename("other", "ZOL.EXE"), 0);
         },
         "ZOL.EXE changed meanwhile; try again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        unlink("ZOL.EXE");
        WriteBytes("ZOL.EXE", Image(400, 100));
        ResetFileIo();
        FileHook = c.Swap;
        Run(SaveCommand);
        EXPECT_EQ(CommandStory(), SaveFailed(c.Cause));
        if (std::string_view(c.What) == "by another file") {
            EXPECT_EQ(ReadBytes("ZOL.EXE"), Image(400, 100));
        }
    }
    unlink("ZOL.EXE");
}

namespace {

// The open flags of this process's descriptor that refers to path, or -1 when none
// does: from /proc/self/fdinfo, which shows O_PATH for a descriptor without access.
int FlagsOfDescriptorOn(const std::string& path) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) != path) continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        for (std::string line; std::getline(info, line);)
            if (line.rfind("flags:", 0) == 0)
                return static_cast<int>(std::stol(line.substr(6), nullptr, 8));
    }
    return -1;
}

int FifoFlags = -2;
std::string FifoPath;

}  // namespace

TEST_F(FileFaults, AFifoPutInJustBeforeTheOpenIsOnlyEverLookedAt) {
    TempDir dir;
    FifoPath = dir.Path + "/ZOL.EXE";
    // Swapped in before the first open; when the descriptor is looked at, it must be
    // one without access, whose open released no one waiting at the FIFO's other end.
    for (const TransferMode mode : {TransferMode::Peek, TransferMode::Read, TransferMode::Write}) {
        unlink("ZOL.EXE");
        WriteBytes("ZOL.EXE", Image(400, 100));
        ResetFileIo();
        FifoFlags = -2;
        FileHook = [](FileCall call, int nth) {
            if (call == FileCall::Open && nth == 1) {
                unlink("ZOL.EXE");
                ASSERT_EQ(mkfifo("ZOL.EXE", 0666), 0);
            }
            if (call == FileCall::Stat && nth == 1) FifoFlags = FlagsOfDescriptorOn(FifoPath);
        };
        std::uint8_t block[ConfigBlockSize];
        EXPECT_EQ(TransferBlock("ZOL.EXE", FactoryBlock.data(), block, ConfigBlockSize, mode).Cause,
                  FileCause::NotAFile);
        ASSERT_GE(FifoFlags, 0) << "no descriptor on the FIFO was looked at";
        EXPECT_NE(FifoFlags & O_PATH, 0) << "the FIFO was opened for reading or writing";
        EXPECT_EQ(OpenDescriptors(), Descriptors);
    }
    unlink("ZOL.EXE");
}

TEST_F(FileFaults, AFileRenamedOverWhileSaveWritesIsReportedAndTakenBack) {
    TempDir dir;
    const Bytes file = Image(400, 100), other = Image(500, 200);
    WriteBytes("ZOL.EXE", file);
    WriteBytes("copy", other);
    // The file written stays reachable, so its bytes can be looked at afterwards.
    ASSERT_EQ(link("ZOL.EXE", "written"), 0);
    FileHook = [](FileCall call, int nth) {
        if (call == FileCall::Sync && nth == 1) {
            ASSERT_EQ(rename("copy", "ZOL.EXE"), 0);
        }
    };
    Run(SaveCommand);
    EXPECT_EQ(CommandStory(), SaveFailed("ZOL.EXE changed meanwhile; try again"));
    EXPECT_EQ(ReadBytes("ZOL.EXE"), other) << "the file now at the name";
    EXPECT_EQ(ReadBytes("written"), file)
        << "the write into the file no longer named is taken back";
    EXPECT_TRUE(UnsavedChanges()) << "nothing was saved";

    // The same for a change made from the file's own bytes, as --set makes it.
    ASSERT_EQ(unlink("written"), 0);
    WriteBytes("copy", other);
    ASSERT_EQ(link("ZOL.EXE", "written"), 0);
    ResetFileIo();
    FileHook = [](FileCall call, int nth) {
        if (call == FileCall::Sync && nth == 1) {
            ASSERT_EQ(rename("copy", "ZOL.EXE"), 0);
        }
    };
    std::uint8_t block[ConfigBlockSize];
    EXPECT_EQ(EditBlock("ZOL.EXE", FactoryBlock.data(), block, ConfigBlockSize,
                        [](std::uint8_t* b) { b[117] ^= 1; })
                  .Cause,
              FileCause::Replaced);
    EXPECT_EQ(ReadBytes("ZOL.EXE"), other);
    EXPECT_EQ(ReadBytes("written"), other);
}

TEST_F(FileFaults, ASaveThatChangesNothingWritesNothing) {
    TempDir dir;
    const Bytes file = Image(400, 100);
    WriteBytes("ZOL.EXE", file);
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "ZOL.EXE", old, 0), 0);
    std::memcpy(BlockBytes(), FileBlock().data(), ConfigBlockSize);
    ResetFileIo();
    Timeline.clear();
    SaveCommand();
    EXPECT_EQ(CommandStory(), SaveDone);
    EXPECT_EQ(FileCallCounts[static_cast<int>(FileCall::Write)], 0);
    struct stat info;
    ASSERT_EQ(stat("ZOL.EXE", &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(ReadBytes("ZOL.EXE"), file);
}

TEST_F(FileFaults, CommandsOnOneFileTakeTurns) {
    TempDir dir;
    const Bytes file = Image(400, 100);
    LockWaitMs = 60;
    struct Case {
        const char* What;
        short Held;  // the lock another holds on the file
        bool GetWaitsIt, SaveWaitsIt;
    };
    const Case cases[] = {
        {"another writer", F_WRLCK, true, true},
        {"another reader", F_RDLCK, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        WriteBytes("ZOL.EXE", file);
        // Another open of the file: an open file's lock excludes every other open file's.
        const int other = open("ZOL.EXE", O_RDWR | O_CLOEXEC);
        ASSERT_GE(other, 0);
        struct flock lock {};
        lock.l_type = c.Held;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(fcntl(other, F_OFD_SETLK, &lock), 0);
        Run(GetCommand);
        EXPECT_EQ(CommandStory(), c.GetWaitsIt ? GetFailed("ZOL.EXE is in use") : GetDone);
        Run(SaveCommand);
        EXPECT_EQ(CommandStory(), c.SaveWaitsIt ? SaveFailed("ZOL.EXE is in use") : SaveDone);
        EXPECT_EQ(ReadBytes("ZOL.EXE"), file);
        close(other);
        // Released: both go ahead.
        Run(SaveCommand);
        EXPECT_EQ(CommandStory(), SaveDone);
        Run(GetCommand);
        EXPECT_EQ(CommandStory(), GetDone);
    }
    // While Save writes, its lock keeps out another writer.
    WriteBytes("ZOL.EXE", file);
    static bool keptOut = false;
    FileHook = [](FileCall call, int) {
        if (call != FileCall::Write) return;
        const int other = open("ZOL.EXE", O_RDWR | O_CLOEXEC);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        keptOut = fcntl(other, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES);
        close(other);
    };
    Run(SaveCommand);
    EXPECT_EQ(CommandStory(), SaveDone);
    EXPECT_TRUE(keptOut);
}
