// The Files menu's Get and Save commands.
#pragma once

void GetCommand();  // "Get": find ZOL.EXE and load its block
// "Save": patch the block into ZOL.EXE in the current directory. When that file is
// the one last read or written and holds another block by now (or another file has
// taken its name), asks first, and N leaves the file and the edits as they are.
void SaveCommand();
// Forgets the file last read or written, as at start.
void ForgetLastFile();
