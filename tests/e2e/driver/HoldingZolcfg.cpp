// zolcfg that stops itself (SIGSTOP) just before each file open, so that an end-to-end
// test can read the terminal while a Get or Save is under way and then let it go on
// with SIGCONT. Otherwise the real program: the real terminal back-end, the real files.
#include <signal.h>

#include "kit/FileIo.h"
#include "shell/Program.h"

int main(int argc, char** argv) {
    FileHook = [](FileCall call, int) {
        if (call == FileCall::Open) raise(SIGSTOP);
    };
    return RunProgram(argc, argv);
}
