// The Files menu's Get and Save commands.
#pragma once

#include "config/FileCause.h"
#include "config/Patcher.h"

void GetCommand();  // "Get": find ZOL.EXE and load its block
// Get on a target already looked for, with the outcome of that lookup: start-up
// looks once, and reads only what it found.
void GetFound(const TargetFile& target, FileFailure lookup);
void SaveCommand();  // "Save": patch the block into ZOL.EXE in the current directory
