// zolcfg that stops itself (SIGSTOP) as each Get or Save takes its file (at the lock,
// once the file is open), so that an end-to-end test can read the terminal while the
// transfer is under way and then let it go on with SIGCONT. Otherwise the real
// program: the real terminal back-end, the real files.
#include <signal.h>

#include "files/FileIo.h"
#include "shell/Program.h"

int main(int argc, char** argv) {
    FileHook = [](FileCall call, int) {
        if (call == FileCall::Lock) raise(SIGSTOP);
    };
    return RunProgram(argc, argv);
}
