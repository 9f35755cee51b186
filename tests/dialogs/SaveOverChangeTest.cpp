// Save over a change another program made: when the file last read or written holds
// another block by now, or another file has its name, Save asks first, and N (or
// Enter) leaves file and edits alone; otherwise it asks nothing. For a plain file and
// for one inside a disk image.
#include <gtest/gtest.h>
#include <stdio.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "config/Patcher.h"
#include "config/Target.h"
#include "dialogs/Dialogs.h"
#include "dialogs/FileCommands.h"
#include "kit/Keys.h"
#include "kit/Screen.h"
#include "kit/Windows.h"
#include "tests/support/CommandStory.h"
#include "tests/support/FakeHost.h"
#include "tests/support/ImageTools.h"
#include "tests/support/TempDir.h"

namespace {

constexpr KeyWord KeyY = MakeKeyWord(21, 'Y'), KeyLowerN = MakeKeyWord(49, 'n');
constexpr std::size_t At = 1000;
constexpr std::size_t MarkRowAt = offsetof(ConfigBlockImage, MarkRow);

Bytes Exe(std::uint32_t seed) {
    return FillerWith(5000, At, Bytes(FactoryBlock.begin(), FactoryBlock.end()), seed);
}

void FillScreen() {
    for (int r = 1; r <= ScreenRows; ++r)
        WriteAt(r, 1, std::string(ScreenCols, static_cast<char>('A' + r)),
                static_cast<std::uint8_t>(r));
}

// Another program's --set MarkRow=1 on the target.
void ChangeElsewhere(const TargetFile& target) {
    std::uint8_t block[ConfigBlockSize];
    ASSERT_FALSE(Failed(EditBlock(target, FactoryBlock.data(), block, ConfigBlockSize,
                                  [](std::uint8_t* b) { b[MarkRowAt] = 1; })));
}

// The block the target holds now.
Bytes BlockIn(const TargetFile& target) {
    Bytes b(ConfigBlockSize);
    EXPECT_FALSE(Failed(
        TransferBlock(target, FactoryBlock.data(), b.data(), ConfigBlockSize, TransferMode::Peek)));
    return b;
}

struct SaveOverChange : CommandTest {
    TempDir Dir;
    EnvSetting SkipCheck{"MTOOLS_SKIP_CHECK", "1"};
    void TearDown() override {
        NamedImage.clear();
        CommandTest::TearDown();
    }
    // Get, an edit of the sound setting in memory.
    void GetAndEdit() {
        Timeline.clear();
        GetCommand();
        ASSERT_EQ(CommandStory().size(), 1u);
        EXPECT_EQ(CommandStory()[0].rfind(GetDone[0], 0), 0u);
        ConfigBlock.SoundNotify = 1;
        Timeline.clear();
    }
};

}  // namespace

TEST_F(SaveOverChange, AsksBeforeWritingOverAnotherProgramsChange) {
    REQUIRE_TOOLS("mkfs.fat", "mcopy");
    TOOL("mkfs.fat", "-C", "disk.img", "1440");
    WriteBytes("ZOL.EXE", Exe(1));
    TOOL("mcopy", "-i", "disk.img", "ZOL.EXE", "::/ZOL.EXE");
    for (const bool image : {false, true}) {
        SCOPED_TRACE(image ? "inside a disk image" : "a plain file");
        NamedImage = image ? "disk.img" : "";
        const TargetFile target = image ? TargetFile{"disk.img", "/ZOL.EXE", 0, true}
                                        : TargetFile{"ZOL.EXE", "", 0, false};
        ForgetLastFile();
        ResetConfigBlock();
        GetAndEdit();
        ChangeElsewhere(target);
        const Bytes theirs = BlockIn(target);

        // The question, drawn as the other questions are, N proposed.
        FillScreen();
        const VideoMemory before = Video;
        StopWhenKeysRunOut = true;
        EXPECT_THROW(SaveCommand(), KeysRanOut);
        StopWhenKeysRunOut = false;
        EXPECT_EQ(TextAt(15, 20, 40), "╔═════[ ZOL.EXE changed on disk ]══════╗");
        EXPECT_EQ(TextAt(19, 20, 40), "╚" + Repeat("═", 38) + "╝");
        EXPECT_EQ(TextAt(17, 23, 32), "Save over its new settings? [N] ");
        EXPECT_TRUE(AttrsAre(15, 20, 40, ColourAttr(DialogFore, 0)));
        EXPECT_EQ(TextAt(15, 60, 1), TextAt(before, 15, 60, 1)) << "40 columns wide";
        while (WindowDepth() > 0) CloseWindow();

        // N and Enter: back to the menu, nothing written, the edits kept.
        for (const KeyWord key : {KeyLowerN, KeyEnter}) {
            ResetFakeHost();
            QueueKey(key);
            SaveCommand();
            EXPECT_EQ(QueuedKeys(), 0);
            EXPECT_TRUE(CommandStory().empty()) << "no Patching window";
            EXPECT_EQ(WindowDepth(), 0);
            EXPECT_EQ(BlockIn(target), theirs);
            EXPECT_EQ(ConfigBlock.SoundNotify, 1);
            EXPECT_TRUE(UnsavedChanges());
        }
        // Y: saved as ever; then the file holds what was written, and a Save asks
        // nothing.
        ResetFakeHost();
        QueueKey(KeyY);
        SaveCommand();
        EXPECT_EQ(CommandStory().size(), 1u);
        EXPECT_EQ(BlockIn(target), Memory());
        EXPECT_FALSE(UnsavedChanges());
        ConfigBlock.MarkWidth[0] = 30;
        ResetFakeHost();
        StopWhenKeysRunOut = true;
        SaveCommand();
        StopWhenKeysRunOut = false;
        EXPECT_EQ(BlockIn(target), Memory());
    }
}

TEST_F(SaveOverChange, AsksNothingOfAFileItHasNotReadOrOneThatHoldsWhatItRead) {
    struct Case {
        const char* What;
        bool Get;          // Get first
        bool ChangeFirst;  // another program's change before the Get
        bool Replace;      // another file put at the name after the Get
        bool Asks;
    };
    const Case cases[] = {
        {"never read", false, true, false, false},
        {"changed before it was read", true, true, false, false},
        {"as it was read", true, false, false, false},
        {"another file at the name, holding the same block", true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ForgetLastFile();
        ResetConfigBlock();
        ResetFakeHost();
        WriteBytes("ZOL.EXE", Exe(2));
        const TargetFile target{"ZOL.EXE", "", 0, false};
        if (c.ChangeFirst) ChangeElsewhere(target);
        if (c.Get) GetAndEdit();
        ConfigBlock.SoundNotify = 1;
        if (c.Replace) {
            WriteBytes("NEW.EXE", ReadBytes("ZOL.EXE"));
            ASSERT_EQ(rename("NEW.EXE", "ZOL.EXE"), 0);
        }
        Timeline.clear();
        StopWhenKeysRunOut = true;
        bool asked = false;
        try {
            SaveCommand();
        } catch (const KeysRanOut&) {
            asked = true;
            while (WindowDepth() > 0) CloseWindow();
        }
        StopWhenKeysRunOut = false;
        EXPECT_EQ(asked, c.Asks);
        if (!c.Asks) {
            EXPECT_EQ(BlockIn(target), Memory());
        }
    }
}
