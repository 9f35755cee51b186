// The Files menu's Get and Save commands.
#pragma once

#include "config/FileCause.h"
#include "config/Patcher.h"

void GetCommand();  // "Get": find ZOL.EXE and load its block
// Get on a target already looked for, with the outcome of that lookup: start-up
// looks once, and reads only what it found.
void GetFound(const TargetFile& target, FileFailure lookup);
// "Save": patch the block into ZOL.EXE in the current directory. When that file is
// the one last read or written and holds another block by now (or another file has
// taken its name), asks first, and N leaves the file and the edits as they are.
void SaveCommand();
// Forgets the file last read or written, as at start.
void ForgetLastFile();
