// The program as a procedure, so tests can run it whole against the fake host.
#pragma once
#include <cstdint>
#include <string>

#include "kit/Menu.h"

// Runs zolcfg with the given command-line parameters (argv[0] is the program);
// returns the exit code.
int RunProgram(int argc, char** argv);

// The state of one run.
extern MenuHandle MainMenu;      // built once at start-up
extern std::int32_t ChosenKey;   // item key of the last choice
extern std::uint8_t EndKey;      // key that ended the last choice
extern std::string CommandText;  // the DOS-style parameters joined without separators
