// Start-up on a POSIX system: what the lookup at start reads, and when, watched
// through inotify.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "base/Text.h"
#include "config/ConfigBlock.h"
#include "kit/Video.h"
#include "tests/support/CommandStory.h"
#include "tests/support/FakeHost.h"
#include "tests/support/ShellDriver.h"
#include "tests/support/TempDir.h"

// The first frame is on the terminal before any directory is looked into: the title,
// the help line and the bar, as if Get were chosen at once. Then the lookup reads
// each directory once, the current one and a PATH directory reached twice alike,
// and Get's window shows over the bar.
TEST(StartUp, TheFirstFrameComesBeforeTheLookupThatReadsEachDirectoryOnce) {
    TempDir dir;
    for (const char* d : {"here", "path", "later"}) MakeDir(d);
    ASSERT_EQ(symlink("path", "again"), 0);
    const std::string path =
        dir.Path + "/path:" + dir.Path + "/again:" + dir.Path + "/later:" + dir.Path + "/path";
    const EnvSetting pathSetting("PATH", path.c_str());
    ASSERT_EQ(chdir("here"), 0);
    ResetFakeHost();
    ResetConfigBlock();
    static DirectoryOpens* opens;
    static std::vector<int> opensAtFirstFrame;
    static std::vector<std::string> firstFrame;
    static std::string placed;  // where the file is put once the first frame is out
    DirectoryOpens watch({dir.Path + "/here", dir.Path + "/path", dir.Path + "/later"});
    opens = &watch;
    opensAtFirstFrame.clear();
    firstFrame.clear();
    placed = dir.Path + "/later/zol.exe";  // a case variant: its directory is read
    WhenPresented = [] {
        if (!firstFrame.empty()) return;
        for (int row = 1; row <= ScreenRows; ++row) firstFrame.push_back(RowText(row));
        opensAtFirstFrame = opens->Counts();
        Bytes image = Filler(3000);
        std::copy(FactoryBlock.begin(), FactoryBlock.end(), image.begin() + 700);
        image[700 + offsetof(ConfigBlockImage, MarkCol)] = 61;
        WriteBytes(placed, image);
    };
    const ShellRun run = RunShell({});
    WhenPresented = nullptr;
    ASSERT_EQ(chdir(dir.Path.c_str()), 0);
    EXPECT_FALSE(run.Ended);
    ASSERT_EQ(firstFrame.size(), static_cast<std::size_t>(ScreenRows));
    EXPECT_EQ(opensAtFirstFrame, (std::vector<int>{0, 0, 0})) << "a directory was read first";
    EXPECT_EQ(firstFrame[1].rfind("│        ZOL Configuration Program Ver 1.0 ", 0), 0u);
    EXPECT_EQ(firstFrame[5], Padded("Define your special Hot Key that pops up ZOL"));
    EXPECT_EQ(firstFrame[7],
              "   ║ Hot key  Colors  Sound or windows  Marker position  Tsr handling  Files ║  ");
    for (int row = 10; row <= ScreenRows; ++row)
        EXPECT_EQ(firstFrame[static_cast<std::size_t>(row - 1)], Padded("")) << row;
    // The file put there after the first frame was found and read, once, with Get's
    // window over the bar.
    EXPECT_EQ(ReadWord(ConfigBlock.MarkCol), 61);
    EXPECT_EQ(CommandStory(),
              (std::vector<std::string>{"1000 Reading the ZOL.EXE defaults | from " +
                                        CutFromLeft(placed, 31)}));
    ASSERT_FALSE(Timeline.empty());
    EXPECT_EQ(RowText(Timeline.front().Screen, 8), firstFrame[7]);
    EXPECT_EQ(watch.Counts(), (std::vector<int>{1, 1, 1}));
}
