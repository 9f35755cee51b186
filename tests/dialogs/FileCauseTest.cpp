// Why Get and Save failed, as the row below their failure text says it: one case per
// cause, made on disk where this machine can make it and through the file-call seam
// where it cannot (permission refused to root, a read-only file system, a full disk).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/Text.h"
#include "config/ConfigBlock.h"
#include "config/FileCause.h"
#include "config/Patcher.h"
#include "config/Target.h"
#include "dialogs/FileCommands.h"
#include "files/FileIo.h"
#include "kit/Screen.h"
#include "kit/Windows.h"
#include "tests/support/CommandStory.h"
#include "tests/support/FakeHost.h"
#include "tests/support/TempDir.h"

namespace {

Bytes WithBlock(std::size_t size, std::size_t at) {
    return FillerWith(size, at, Bytes(FactoryBlock.begin(), FactoryBlock.end()));
}

// The screen of the failure window's pause.
const VideoMemory& FailureScreen() {
    for (auto e = Timeline.rbegin(); e != Timeline.rend(); ++e)
        if (e->What == TimelineEvent::PauseEvent && e->Ms == 2000) return e->Screen;
    ADD_FAILURE() << "no failure window";
    return Video;
}

struct Causes : CommandTest {
    TempDir Dir;
    void TearDown() override {
        NamedTarget.clear();
        CommandTest::TearDown();
    }
    // One command's cause alone: nothing read or written before it, so no question
    // whether to write over a change made elsewhere.
    std::vector<std::string> Run(void (*command)()) {
        ForgetLastFile();
        Timeline.clear();
        command();
        EXPECT_EQ(WindowDepth(), 0);
        return CommandStory();
    }
};

}  // namespace

TEST_F(Causes, EachFailureOfGetAndSaveSaysWhy) {
    struct Case {
        const char* What;
        void (*Make)();
        FileFaultSetting Fault;
        std::vector<std::string> Get, Save;
    };
    const FileFaultSetting none{FileCall::Open, 0, 0, 0};
    const auto file = [] { WriteBytes("ZOL.EXE", WithBlock(3000, 1000)); };
    // clang-format off
    const Case cases[] = {
        {"nothing anywhere", [] {}, none, GetNotFound("no ZOL.EXE here or along PATH"),
         SaveFailed("no ZOL.EXE in this directory")},
        {"permission refused", file, {FileCall::Open, 1, EACCES, 0},
         GetFailed("ZOL.EXE: permission denied"), SaveFailed("ZOL.EXE: permission denied")},
        {"read-only file system", file, {FileCall::Open, 1, EROFS, 0},
         GetFailed("ZOL.EXE is read-only"), SaveFailed("ZOL.EXE is read-only")},
        {"disk full writing", file, {FileCall::Write, 1, ENOSPC, 0}, GetDone,
         SaveFailed("ZOL.EXE: disk full")},
        {"quota full at the flush", file, {FileCall::Sync, 1, EDQUOT, 0}, GetDone,
         SaveFailed("ZOL.EXE: disk full")},
        {"I/O error reading", file, {FileCall::Read, 1, EIO, 0}, GetFailed("ZOL.EXE: I/O error"),
         SaveFailed("ZOL.EXE: I/O error")},
        {"another error of the system", file, {FileCall::Read, 1, EOVERFLOW, 0},
         GetFailed("ZOL.EXE: value too large for defined"),
         SaveFailed("ZOL.EXE: value too large for defined")},
        {"only a block's first bytes", [] { WriteBytes("ZOL.EXE", WithBlock(1100, 1000)); }, none,
         GetFailed("ZOL.EXE is too short for the block"), SaveDone},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        unlink("ZOL.EXE");
        c.Make();
        ResetFileIo();
        FileFault = c.Fault;
        EXPECT_EQ(Run(GetCommand), c.Get);
        ConfigBlock.MarkCol[0] ^= 1;  // something to write: bytes already there are not
        ResetFileIo();
        FileFault = c.Fault;
        EXPECT_EQ(Run(SaveCommand), c.Save);
    }
}

TEST_F(Causes, ALongNameIsCutFromTheLeftAndTheFileNameStays) {
    // Deep enough that the name cannot fit the row.
    std::string deep = Dir.Path;
    for (const char* part : {"/a-rather-long-directory", "/holding-the-dos-tools", "/zol"}) {
        deep += part;
        MakeDir(deep);
    }
    const std::string path = deep + "/ZOL.EXE";
    WriteBytes(path, Filler(500));
    NamedTarget = deep;
    ASSERT_EQ(Run(GetCommand).size(), 3u);
    const std::string cause = CommandStory().back();
    EXPECT_EQ(cause, "2000 Cannot read ZOL.EXE file | no settings block in ..." +
                         path.substr(path.size() - 12));
    // Written inside the frame, one blank from it, in the window's colour.
    const VideoMemory& shown = FailureScreen();
    EXPECT_EQ(TextAt(shown, 18, 21, 1), " ");
    EXPECT_EQ(TextAt(shown, 18, 22, 36),
              "no settings block in ..." + path.substr(path.size() - 12));
    EXPECT_EQ(TextAt(shown, 18, 58, 1), " ");
    EXPECT_EQ(TextAt(shown, 18, 59, 1), "║");
    EXPECT_EQ(shown.Cells[17][21].Attr, 0x0E);

    // A short cause starts below the text.
    unlink(path.c_str());
    WriteBytes("ZOL.EXE", WithBlock(1100, 1000));
    NamedTarget.clear();
    Run(GetCommand);
    // The cause is longer than the room right of the text: it ends one blank inside.
    const std::string tooShort = "ZOL.EXE is too short for the block";
    EXPECT_EQ(TextAt(FailureScreen(), 18, 21, 38), "   " + tooShort + " ");
}

TEST_F(Causes, TheNamedFileIsTheOnlyOneGetAndSaveUse) {
    MakeDir("dos");
    MakeDir("empty");
    const Bytes there = WithBlock(2000, 600);
    WriteBytes("dos/zol.exe", there);  // a directory's ZOL.EXE in any case
    WriteBytes("ZOL.EXE", WithBlock(2000, 900));
    struct Case {
        std::string Named;
        std::vector<std::string> Get, Save;
    };
    const std::string dos = Dir.Path + "/dos";
    // clang-format off
    const Case cases[] = {
        {"dos", {"1000 Reading the ZOL.EXE defaults | from dos/zol.exe"},
         {"1000 Patching the ZOL.EXE file | into dos/zol.exe"}},
        {dos + "/", {"1000 Reading the ZOL.EXE defaults | from " + CutFromLeft(dos + "/zol.exe", 31)},
         {"1000 Patching the ZOL.EXE file | into " + CutFromLeft(dos + "/zol.exe", 31)}},
        {"dos/ZOL.EXE", {"1000 Reading the ZOL.EXE defaults | from dos/zol.exe"},
         {"1000 Patching the ZOL.EXE file | into dos/zol.exe"}},
        {"./ZOL.EXE", GetDone, SaveDone},
        {"empty", GetNotFound("no ZOL.EXE in empty"), SaveFailed("no ZOL.EXE in empty")},
        {"missing/ZOL.EXE", GetNotFound("missing/ZOL.EXE: no such file"),
         SaveFailed("missing/ZOL.EXE: no such file")},
        {"/dev/null", GetNotFound("/dev/null is not a regular file"),
         SaveFailed("/dev/null is not a regular file")},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Named);
        NamedTarget = c.Named;
        ResetConfigBlock();
        EXPECT_EQ(Run(GetCommand), c.Get);
        EXPECT_EQ(Run(SaveCommand), c.Save);
    }
    // Only the named files were read and written; the one here never was.
    EXPECT_EQ(ReadBytes("dos/zol.exe"), there);
    NamedTarget = "dos";
    StoreName(ConfigBlock.HotKeyName, "<Alt>Q");
    Run(SaveCommand);
    EXPECT_EQ(ReadBytes("dos/zol.exe")[600 + 57 + 5], 'Q');
    EXPECT_EQ(ReadBytes("ZOL.EXE"), WithBlock(2000, 900));
}

TEST(CauseWords, MessagesForStandardErrorNameTheFileAndTheCause) {
    struct Case {
        FileFailure Failure;
        const char* Name;
        const char* Message;
    };
    // clang-format off
    const Case cases[] = {
        {{FileCause::NotFound, ENOENT}, "", "no ZOL.EXE in the current directory"},
        {{FileCause::NotFound, ENOENT}, "/home/ann/dos/", "no ZOL.EXE in /home/ann/dos"},
        {{FileCause::NotFound, ENOENT}, "/", "no ZOL.EXE in /"},
        {{FileCause::NotFound, ENOENT}, "dos/ZOL.EXE", "dos/ZOL.EXE: no such file"},
        {{FileCause::OnlyElsewhere, ENOENT}, "/usr/bin/ZOL.EXE",
         "no ZOL.EXE in the current directory, only /usr/bin/ZOL.EXE (name it with --file)"},
        {{FileCause::ReadOnly, 0}, "ZOL.EXE", "ZOL.EXE: read-only"},
        {{FileCause::PermissionDenied, EACCES}, "ZOL.EXE", "ZOL.EXE: permission denied"},
        {{FileCause::NotAFile, EISDIR}, "ZOL.EXE", "ZOL.EXE: is a directory"},
        {{FileCause::NotAFile, 0}, "ZOL.EXE", "ZOL.EXE: not a regular file"},
        {{FileCause::NoBlock, 0}, "/home/ann/dos/ZOL.EXE",
         "/home/ann/dos/ZOL.EXE: no settings block found (is it ZOL.EXE?)"},
        {{FileCause::TooShort, 0}, "ZOL.EXE", "ZOL.EXE: too short for the settings block"},
        {{FileCause::DiskFull, ENOSPC}, "ZOL.EXE", "ZOL.EXE: disk full"},
        {{FileCause::IoError, EIO}, "ZOL.EXE", "ZOL.EXE: I/O error"},
        {{FileCause::IoError, ELOOP}, "ZOL.EXE", "ZOL.EXE: too many levels of symbolic links"},
        {{FileCause::NotADirectory, ENOTDIR}, "ZOL.EXE", "ZOL.EXE: not a directory"},
        {{FileCause::Replaced, 0}, "dos/ZOL.EXE", "dos/ZOL.EXE changed meanwhile; try again"},
        {{FileCause::InUse, 0}, "ZOL.EXE", "ZOL.EXE is in use"},
        // A name cannot steer the terminal the message goes to.
        {{FileCause::ReadOnly, 0}, "a\x1b[2Jb\nc", "a\\x1B[2Jb\\x0Ac: read-only"},
        {{FileCause::ReadOnly, 0}, "dir\x9d" "0;PWNED\x9c", "dir\\x9D0;PWNED\\x9C: read-only"},
    };
    // clang-format on
    const EnvSetting utf8("LC_ALL", "C.UTF-8");
    for (const Case& c : cases) EXPECT_EQ(CauseMessage(c.Failure, c.Name), c.Message) << c.Message;
    const std::string anywhere = CauseMessage({FileCause::NotFoundAnywhere, ENOENT}, "ZOL.EXE");
    EXPECT_EQ(anywhere.rfind("no ZOL.EXE in the current directory, in /", 0), 0u) << anywhere;
    EXPECT_NE(anywhere.find(" or along PATH"), std::string::npos) << anywhere;
}

// Names from inside an image come to the messages as the image holds them, and the one
// rendering of outside text escapes what a terminal would act on, on standard error
// and on the screen alike.
TEST(CauseWords, NamesFromAnImageAreEscapedWhereTheyAreShown) {
    const EnvSetting utf8("LC_ALL", "C.UTF-8");
    FileFailure failure(FileCause::Image, 0);
    failure.ImageName = "disk.img";
    failure.Image.Cause = ImageCause::NotFound;
    failure.Image.Detail = "ZOL\x1b[2J.EXE";
    EXPECT_EQ(CauseMessage(failure, "ZOL.EXE"), "no ZOL\\x1B[2J.EXE in disk.img");
    EXPECT_EQ(CauseLine(failure, "ZOL.EXE", 40), "disk.img: no ZOL\\x1B[2J.EXE in it");
}
