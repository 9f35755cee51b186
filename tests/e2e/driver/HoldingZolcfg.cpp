// zolcfg that stops itself (SIGSTOP) as each Get or Save takes its file (at the lock,
// once the file is open), so that an end-to-end test can read the terminal while the
// transfer is under way and then let it go on with SIGCONT. With ZOLCFG_HOLD=stall in
// the environment it stalls instead at the first read of the file, as a read on a
// network or FUSE file system gone away does: the thread waits with every signal
// held, so that no handler can run in it, and only the end of the process ends the
// wait. Otherwise the real program: the real terminal back-end, the real files.
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "files/FileIo.h"
#include "shell/Program.h"

int main(int argc, char** argv) {
    const char* hold = getenv("ZOLCFG_HOLD");
    if (hold != nullptr && strcmp(hold, "stall") == 0) {
        FileHook = [](FileCall call, int) {
            if (call != FileCall::Read) return;
            sigset_t all;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, nullptr);
            for (;;) pause();
        };
    } else {
        FileHook = [](FileCall call, int) {
            if (call == FileCall::Lock) raise(SIGSTOP);
        };
    }
    return RunProgram(argc, argv);
}
