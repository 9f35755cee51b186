#include <gtest/gtest.h>

#include "kit/Screen.h"
#include "kit/Windows.h"
#include "tests/support/FakeHost.h"

TEST(Windows, CloseRestoresWhatWasBelow) {
    ResetFakeHost();
    WriteAt(5, 10, "under", ColourAttr(7, 1));
    const VideoMemory before = Video;
    OpenWindow(4, 8, 5, 20, ColourAttr(14, 0), "Title");
    EXPECT_EQ(TextAt(4, 8, 20), "╔══════Title═══════╗");
    EXPECT_EQ(TextAt(5, 8, 20), "║                  ║");
    CloseWindow();
    EXPECT_EQ(RowText(5), RowText(before, 5));
    EXPECT_EQ(AttrAt(5, 10), ColourAttr(7, 1));
    EXPECT_EQ(WindowDepth(), 0);
}
