// The completion's words after --partition: the FAT volumes of a disk image that
// sfdisk and mkfs.fat made.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "shell/Completion.h"
#include "tests/support/ImageTools.h"
#include "tests/support/TempDir.h"

// After --partition: the FAT volumes of the image, numbered as fdisk -l numbers them.
TEST(Completion, PartitionsAreTheImagesFatVolumes) {
    REQUIRE_TOOLS("mkfs.fat", "sfdisk", "truncate");
    TempDir dir;
    TOOL("truncate", "-s", "16M", "disk");
    const std::string table =
        "label: dos\nstart=2048, size=4M, type=6\nsize=2M, type=83\nsize=+, type=5\n"
        "size=4M, type=6\n";
    WriteBytes("layout", Bytes(table.begin(), table.end()));
    ASSERT_EQ(RunTool({"sfdisk", "-q", "disk"}, "layout").Status, 0);
    const ToolResult listed = RunTool({"sfdisk", "-d", "disk"});
    const std::size_t at = listed.Output.find("disk5 : start=");
    ASSERT_NE(at, std::string::npos) << listed.Output;
    const std::string fifth = std::to_string(std::stoull(listed.Output.substr(at + 14)));
    TOOL("mkfs.fat", "--offset", "2048", "disk", "4096");
    TOOL("mkfs.fat", "--offset", fifth, "disk", "4096");
    TOOL("mkfs.fat", "-C", "floppy", "1440");
    struct Case {
        std::vector<std::string_view> Words;
        std::vector<std::string> Offered;
    };
    const Case cases[] = {
        {{"--image", "disk", "--partition", ""}, {"1", "5"}},
        {{"--show", "--image=disk", "--partition", "5"}, {"5"}},
        {{"--image", "disk", "--partition="}, {"--partition=1", "--partition=5"}},
        {{"--image", "floppy", "--partition", ""}, {}},  // no partition table
        {{"--partition", ""}, {}},                       // no image named
    };
    for (const Case& c : cases) {
        const Completion got = CompleteWord(c.Words);
        EXPECT_EQ(got.Words, c.Offered) << c.Words.back();
        EXPECT_FALSE(got.Files);
    }
}
