// The program as a procedure, so tests can run it whole against the fake host.
#pragma once
#include <cstdint>
#include <string>

#include "kit/Menu.h"

// Runs zolcfg with the given command-line parameters (argv[0] is the program);
// returns the exit code.
int RunProgram(int argc, char** argv);

// For tests only: when set, the main loop calls it with the chosen item key instead
// of the command bound to that key (when one is), so the loop can be watched without
// running the dialogs.
extern void (*CommandStandIn)(std::int32_t key);

// The state of one run.
extern MenuHandle MainMenu;      // built once at start-up
extern std::int32_t ChosenKey;   // item key of the last choice
extern std::uint8_t EndKey;      // key that ended the last choice
extern std::string CommandText;  // the DOS-style parameters joined without separators
