// Runs the whole program headless against the fake host: the keys queued before
// the call go in, and the run stops at the first key wait after they are used up.
// Only test programs that link the shell may use it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ShellRun {
    bool Ended;                          // RunProgram returned; false: it stopped waiting for a key
    int ExitCode;                        // when Ended
    std::vector<std::int32_t> Commands;  // item keys the main loop ran a command for
};

// Runs RunProgram with argv[0] "zolcfg" and the given parameters. The dialogs and
// Get/Save are stood in for and only recorded; "Exit to DOS" runs for real.
// Does not reset the fake host: call ResetFakeHost and queue keys first.
ShellRun RunShell(const std::vector<std::string>& params);
