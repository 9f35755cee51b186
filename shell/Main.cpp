// zolcfg: edits the configuration block inside ZOL.EXE through a pull-down menu.
// Start reading at shell/Program.cpp.
#include <cstdio>
#include <new>

#include "kit/Kit.h"
#include "shell/Program.h"

int main(int argc, char** argv) {
    try {
        return RunProgram(argc, argv);
    } catch (const std::bad_alloc&) {
        GiveTerminalBack();
        std::fputs("zolcfg: out of memory\n", stderr);
        return 1;
    }
}
