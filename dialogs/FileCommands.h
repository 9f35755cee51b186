// The Files menu's Get and Save commands.
#pragma once

void GetCommand();   // "Get": find ZOL.EXE and load its block
void SaveCommand();  // "Save": patch the block into ZOL.EXE in the current directory
