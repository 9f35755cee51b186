// The Windows file layer under the patcher and the lookup: names in UTF-8 reaching the
// system in UTF-16, PATH split at ';', the read-only attribute, LockFileEx between two
// openers, the roll-back of a failed write, the name that another file took meanwhile,
// a disk image held by Windows itself, and the system's own words for its errors.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "config/FileCause.h"
#include "config/Patcher.h"
#include "files/FileIo.h"
#include "files/Files.h"
#include "files/SystemNames.h"
#include "files/Utf16.h"
#include "tests/support/TempDir.h"

namespace {

constexpr std::size_t BlockAt = 3000;

std::wstring Wide(const std::string& utf8) {
    std::wstring wide;
    EXPECT_TRUE(WideFromUtf8(utf8, wide)) << utf8;
    return wide;
}

Bytes Block() { return Bytes(FactoryBlock.begin(), FactoryBlock.end()); }

// A ZOL.EXE of filler with the factory block at BlockAt.
Bytes TargetBytes() { return FillerWith(9000, BlockAt, Block()); }

// The block with one byte changed, as a Save would write it.
Bytes ChangedBlock() {
    Bytes b = Block();
    b[BlockAt == 0 ? 0 : 110] ^= 0x5A;
    return b;
}

FileFailure Save(const std::string& path, Bytes block) {
    return TransferBlock(path, FactoryBlock.data(), block.data(), ConfigBlockSize,
                         TransferMode::Write);
}

// A handle held open from outside the program, as another program (or Windows) holds it.
struct OtherOpener {
    HANDLE H;
    OtherOpener(const std::string& path, DWORD access, DWORD share)
        : H(CreateFileW(Wide(path).c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr)) {
        EXPECT_NE(H, INVALID_HANDLE_VALUE) << path;
    }
    ~OtherOpener() { CloseHandle(H); }
};

struct FileLayer : ::testing::Test {
    TempDir Dir;
    void TearDown() override { ResetFileIo(); }
};

TEST_F(FileLayer, NamesBeyondAsciiReachTheSystem) {
    const std::string dir = Dir.Path + "\\J\xc3\xb6rg \xe6\x97\xa5\xe6\x9c\xac";  // Jörg 日本
    MakeDir(dir);
    const std::string path = dir + "\\ZOL.EXE";
    WriteBytes(path, TargetBytes());
    ASSERT_TRUE(FileExists(path));
    EXPECT_FALSE(Failed(Save(path, ChangedBlock())));
    EXPECT_EQ(ReadBytes(path), FillerWith(9000, BlockAt, ChangedBlock()));
    std::string found;
    EXPECT_TRUE(LocateFileAlong("ZOL.EXE", "", (Dir.Path + ";" + dir).c_str(), found));
    EXPECT_EQ(found, dir + "\\ZOL.EXE");
}

// DOS's rules for PATH: ';' between entries, empty ones skipped, a backslash added
// unless the entry ends in one or in a drive's colon.
TEST(WindowsPaths, PathEntriesAsDosJoinsThem) {
    const std::vector<std::string> expected = {"ZOL.EXE",          "C:\\ZOLCFG\\ZOL.EXE",
                                               "C:\\DOS\\ZOL.EXE", "D:\\UTIL\\ZOL.EXE",
                                               "C:ZOL.EXE",        "E:/TOOLS/ZOL.EXE"};
    EXPECT_EQ(LocateCandidates("ZOL.EXE", "C:\\ZOLCFG\\", "C:\\DOS;;D:\\UTIL\\;C:;E:/TOOLS/"),
              expected);
    EXPECT_EQ(PathListSeparator(), ';');
}

TEST(WindowsPaths, ProgramDirectoryIsTheExecutables) {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::string exe = Utf8FromWide(std::wstring(self, n));
    const std::string dir = ProgramDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '\\');
    EXPECT_EQ(exe.substr(0, dir.size()), dir);
    EXPECT_EQ(exe.find('\\', dir.size()), std::string::npos);
}

TEST_F(FileLayer, TheReadOnlyAttributeRefusesSaveNotShow) {
    WriteBytes("ZOL.EXE", TargetBytes());
    ASSERT_TRUE(SetFileAttributesW(L"ZOL.EXE", FILE_ATTRIBUTE_READONLY));
    const FileFailure f = Save("ZOL.EXE", ChangedBlock());
    EXPECT_EQ(f.Cause, FileCause::ReadOnly);
    EXPECT_EQ(CauseMessage(f, "ZOL.EXE"), "ZOL.EXE: read-only");
    Bytes block(ConfigBlockSize);
    EXPECT_FALSE(Failed(TransferBlock("ZOL.EXE", FactoryBlock.data(), block.data(), ConfigBlockSize,
                                      TransferMode::Peek)));
    EXPECT_EQ(block, Block());
    EXPECT_EQ(ReadBytes("ZOL.EXE"), TargetBytes());
}

// A run that holds its lock makes the other wait, then give up with "in use"; a reader
// beside a reader is no reason to wait.
TEST_F(FileLayer, LocksMakeTwoRunsTakeTurns) {
    WriteBytes("ZOL.EXE", TargetBytes());
    LockWaitMs = 200;
    const int fd = FileOpen("ZOL.EXE", O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(FileLock(fd, false), 0);
    Bytes block(ConfigBlockSize);
    EXPECT_FALSE(Failed(TransferBlock("ZOL.EXE", FactoryBlock.data(), block.data(), ConfigBlockSize,
                                      TransferMode::Peek)));
    const std::uint64_t before = GetTickCount64();
    const FileFailure f = Save("ZOL.EXE", ChangedBlock());
    EXPECT_EQ(f.Cause, FileCause::InUse);
    EXPECT_GE(GetTickCount64() - before, 150u);
    EXPECT_EQ(FileClose(fd), 0);
    EXPECT_FALSE(Failed(Save("ZOL.EXE", ChangedBlock())));
}

// A write that fails halfway is taken back: the file holds its old bytes again.
TEST_F(FileLayer, AFailedWriteIsRolledBack) {
    WriteBytes("ZOL.EXE", TargetBytes());
    FileFault = FileFaultSetting{FileCall::Write, 2, ENOSPC, 40};
    const FileFailure f = Save("ZOL.EXE", ChangedBlock());
    EXPECT_EQ(f.Cause, FileCause::DiskFull);
    ResetFileIo();
    EXPECT_EQ(ReadBytes("ZOL.EXE"), TargetBytes());
}

// Another file renamed over ZOL.EXE while the block was written: the bytes went into a
// file no one reads under that name. They are taken back there, the file now named
// ZOL.EXE is left alone, and the Save says so.
TEST_F(FileLayer, ANameTakenMeanwhileIsNoSave) {
    WriteBytes("ZOL.EXE", TargetBytes());
    const Bytes other = FillerWith(5000, 100, Block(), 7);
    WriteBytes("OTHER.EXE", other);
    FileHook = [](FileCall call, int nth) {
        if (call == FileCall::Sync && nth == 1) {
            // Moved aside, then the other file into its name (Wine replaces no open
            // file in one move).
            EXPECT_TRUE(MoveFileExW(L"ZOL.EXE", L"OLD.EXE", 0)) << GetLastError();
            EXPECT_TRUE(MoveFileExW(L"OTHER.EXE", L"ZOL.EXE", 0)) << GetLastError();
        }
    };
    const FileFailure f = Save("ZOL.EXE", ChangedBlock());
    FileHook = nullptr;
    EXPECT_EQ(f.Cause, FileCause::Replaced);
    EXPECT_EQ(ReadBytes("ZOL.EXE"), other);
    EXPECT_EQ(ReadBytes("OLD.EXE"), TargetBytes());
}

// Windows holds a disk image it has attached as a drive for itself, sharing no write:
// the Save is refused with the reason, and nothing of the image changes.
TEST_F(FileLayer, AnImageWindowsHoldsIsRefusedWithTheReason) {
    WriteBytes("DOS.VHD", TargetBytes());
    const OtherOpener windows("DOS.VHD", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
    Bytes block = ChangedBlock();
    const FileFailure f = TransferBlock(TargetFile{"DOS.VHD", "", 0, true}, FactoryBlock.data(),
                                        block.data(), ConfigBlockSize, TransferMode::Write);
    ASSERT_TRUE(Failed(f));
    EXPECT_EQ(f.Error, AttachedByWindows);
    EXPECT_NE(CauseMessage(f, "DOS.VHD").find("attached as a drive by Windows"), std::string::npos)
        << CauseMessage(f, "DOS.VHD");
    EXPECT_EQ(ReadBytes("DOS.VHD"), TargetBytes());
}

TEST(WindowsErrors, TheSystemsOwnWords) {
    // ERROR_NOT_READY has no errno: its words are Windows'.
    const int notReady = ErrnoOfWindowsError(ERROR_NOT_READY);
    EXPECT_EQ(notReady, WindowsErrorBase + ERROR_NOT_READY);
    const std::string words = SystemErrorText(notReady);
    EXPECT_FALSE(words.empty());
    EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos) << words;
    EXPECT_NE(words.back(), '.');
    EXPECT_EQ(words.find("Windows error"), std::string::npos) << words;
    // Those the program tells apart keep their POSIX numbers and words.
    EXPECT_EQ(ErrnoOfWindowsError(ERROR_FILE_NOT_FOUND), ENOENT);
    EXPECT_EQ(ErrnoOfWindowsError(ERROR_ACCESS_DENIED), EACCES);
    EXPECT_EQ(ErrnoOfWindowsError(ERROR_DISK_FULL), ENOSPC);
    EXPECT_EQ(SystemErrorText(ENOENT), std::strerror(ENOENT));
}

// A file's identity is its volume and file index: two names of one file agree, two
// files do not, which the check after a write relies on.
TEST_F(FileLayer, StatTellsFilesApart) {
    WriteBytes("A.BIN", Bytes{1});
    WriteBytes("B.BIN", Bytes{1});
    ASSERT_TRUE(CreateHardLinkW(L"C.BIN", L"A.BIN", nullptr));
    struct stat a, b, c;
    ASSERT_EQ(stat("A.BIN", &a), 0);
    ASSERT_EQ(stat("B.BIN", &b), 0);
    ASSERT_EQ(stat("C.BIN", &c), 0);
    EXPECT_TRUE(S_ISREG(a.st_mode));
    EXPECT_NE(a.st_ino, b.st_ino);
    EXPECT_EQ(a.st_ino, c.st_ino);
    EXPECT_EQ(a.st_dev, c.st_dev);
    struct stat d;
    ASSERT_EQ(stat(".", &d), 0);
    EXPECT_TRUE(S_ISDIR(d.st_mode));
    EXPECT_NE(stat("NONE.BIN", &d), 0);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
