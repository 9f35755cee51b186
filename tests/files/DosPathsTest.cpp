// Drive letters as DOS gives them on one disk, and paths as DOS users type them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/DosPaths.h"

TEST(DosPaths, ReadAsTyped) {
    struct Case {
        const char* Text;
        char Drive;
        const char* Path;
    };
    const Case cases[] = {
        {"C:\\UTILS\\ZOL.EXE", 'C', "\\UTILS\\ZOL.EXE"},
        {"a:/zol.exe", 'A', "/zol.exe"},
        {"d:", 'D', ""},
        {"\\UTILS", 0, "\\UTILS"},
        {"UTILS/ZOL.EXE", 0, "UTILS/ZOL.EXE"},
        {"1:\\X", 0, "1:\\X"},
        {"::", 0, "::"},
    };
    for (const Case& c : cases) {
        const DosPath p = ReadDosPath(c.Text);
        EXPECT_EQ(p.Drive, c.Drive) << c.Text;
        EXPECT_EQ(p.Path, c.Path) << c.Text;
    }
}

// C: the first primary FAT partition, then the logical ones, then the other primaries.
TEST(DosPaths, DrivesAsDosAssignsThem) {
    const std::vector<int> volumes = {1, 3, 5, 6};
    struct Case {
        int Partition;
        char Drive;
    };
    const Case cases[] = {{1, 'C'}, {5, 'D'}, {6, 'E'}, {3, 'F'}, {2, 0}, {0, 'A'}};
    for (const Case& c : cases) {
        EXPECT_EQ(DriveOf(c.Partition, volumes), c.Drive) << c.Partition;
        if (c.Drive >= 'C') {
            EXPECT_EQ(PartitionOf(c.Drive, volumes), c.Partition);
        }
    }
    EXPECT_EQ(PartitionOf('G', volumes), -1);
    EXPECT_EQ(PartitionOf('B', volumes), -1);
    EXPECT_EQ(DriveOf(5, {5, 7}), 'C') << "no primary: the logical ones from C: on";
    EXPECT_EQ(DriveOf(7, {5, 7}), 'D');
}
