// Paths inside a disk image as DOS users type them: an optional drive letter, '\' or
// '/' between the parts, any case; and the drive letters DOS gives the FAT volumes of
// one disk.
#pragma once
#include <string>
#include <vector>

struct DosPath {
    char Drive = 0;    // 'A' to 'Z'; 0 when none was typed
    std::string Path;  // the rest, as ImageQuery::Path takes it; empty: the volume itself
};

// "C:\UTILS\ZOL.EXE" as drive C and \UTILS\ZOL.EXE; "a:" as drive A and nothing.
DosPath ReadDosPath(const std::string& text);

// The drive letter DOS gives each FAT volume of a disk, their partition numbers
// given as fdisk -l numbers them (1 to 4 primary, 5 and on logical): C: the first
// primary, then the logical ones in their order, then the other primaries. A bare
// volume (number 0) is A:.
char DriveOf(int partition, const std::vector<int>& fatPartitions);
// The partition a drive letter names; -1 when it names none of them.
int PartitionOf(char drive, const std::vector<int>& fatPartitions);
