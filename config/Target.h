// Which file the commands read and write: ZOL.EXE found by Get's lookup or in the
// current directory for Save, or the one file the user named with --file.
#pragma once
#include <string>

#include "config/ConfigBlock.h"
#include "config/FileCause.h"

// The path given with --file (a file, or a directory that holds ZOL.EXE); empty
// when none was given.
extern std::string NamedTarget;

// The file to read: the named target, else ZOL.EXE in the current directory,
// zolcfg's own directory or along PATH. On success name is the file; on failure it
// is what the cause speaks of.
FileFailure FindReadTarget(std::string& name);
// The file to write: the named target, else ZOL.EXE in the current directory only.
FileFailure FindWriteTarget(std::string& name);
// The block of the file to read, read through a read-only open (a read-only file will
// do); name as for FindReadTarget.
FileFailure PeekReadTarget(std::string& name, ConfigBlockImage& block);

// Whether the file lies in the current directory.
bool InCurrentDirectory(const std::string& name);
