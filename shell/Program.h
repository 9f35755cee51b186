// The program as a procedure, so tests can run it whole against the fake host.
#pragma once

// Runs zolcfg with the given command-line parameters (argv[0] is the program);
// returns the exit code.
int RunProgram(int argc, char** argv);
