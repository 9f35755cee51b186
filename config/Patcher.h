// Moves the configuration block between memory and ZOL.EXE: finds the block by its
// signature and reads or overwrites the 118 bytes in place.
#pragma once

void GetCommand();   // "Get": find ZOL.EXE and load its block
void SaveCommand();  // "Save": patch the block into ZOL.EXE in the current directory
