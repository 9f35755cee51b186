// Which file the commands read and write: ZOL.EXE found by Get's lookup or in the
// current directory for Save, the one file the user named with --file, or a ZOL.EXE
// inside the DOS disk image named with --image.
#pragma once
#include <string>

#include "config/ConfigBlock.h"
#include "config/FileCause.h"
#include "config/Patcher.h"

// The path given with --file (a file, or a directory that holds ZOL.EXE; with
// --image, the file's path inside the image); empty when none was given.
extern std::string NamedTarget;
// The disk image given with --image, empty when none was, and the partition given
// with --partition (0: none).
extern std::string NamedImage;
extern int NamedPartition;

// The file to read: the named target, else ZOL.EXE in the current directory,
// zolcfg's own directory or along PATH; in an image, the named path or the one
// ZOL.EXE in it. On failure target.Shown() is what the cause speaks of.
FileFailure FindReadTarget(TargetFile& target);
// The file to write: the named target, else ZOL.EXE in the current directory only;
// in an image, the same file as FindReadTarget.
FileFailure FindWriteTarget(TargetFile& target);
// The block of the file to read, read through a read-only open (a read-only file will
// do); target as for FindReadTarget.
FileFailure PeekReadTarget(TargetFile& target, ConfigBlockImage& block);

// Whether the file lies in the current directory (a file in an image never does).
bool InCurrentDirectory(const TargetFile& target);
