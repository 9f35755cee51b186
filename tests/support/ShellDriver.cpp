#include "tests/support/ShellDriver.h"

#include "shell/Commands.h"
#include "shell/MenuTree.h"
#include "shell/Program.h"
#include "tests/support/FakeHost.h"

namespace {
std::vector<std::int32_t>* Recorded = nullptr;

void RecordCommand(std::int32_t key) {
    Recorded->push_back(key);
    if (key == ExitItem) ExitCommand();
}
}  // namespace

ShellRun RunShell(const std::vector<std::string>& params) {
    std::vector<std::string> args{"zolcfg"};
    args.insert(args.end(), params.begin(), params.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // argv points into the strings of args, so args must not change from here on.
    argv.push_back(nullptr);

    ShellRun run{false, -1, {}};
    Recorded = &run.Commands;
    CommandStandIn = RecordCommand;
    StopWhenKeysRunOut = true;
    try {
        run.ExitCode = RunProgram(static_cast<int>(args.size()), argv.data());
        // Reached only when RunProgram returns; KeysRanOut skips it and leaves ExitCode at -1.
        run.Ended = true;
    } catch (const KeysRanOut&) {
    }
    CommandStandIn = nullptr;
    Recorded = nullptr;
    return run;
}
