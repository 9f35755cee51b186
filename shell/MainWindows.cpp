// zolcfg.exe: the program on Windows. The command line comes in UTF-16 and goes on as
// UTF-8, the program's text everywhere (files/Utf16.h); the rest is the same program
// (shell/Main.cpp).
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "files/Utf16.h"
#include "kit/Kit.h"
#include "shell/Program.h"

int main(int, char**) {
    try {
        // The C library's argv is in the ANSI code page, which cannot hold every name.
        int argc = 0;
        wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
        std::vector<std::string> args;
        for (int i = 0; wargv != nullptr && i < argc; ++i) args.push_back(Utf8FromWide(wargv[i]));
        if (wargv != nullptr) LocalFree(wargv);
        argc = static_cast<int>(args.size());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        return RunProgram(argc, argv.data());
    } catch (const std::bad_alloc&) {
        GiveTerminalBack();
        std::fputs("zolcfg: out of memory\n", stderr);
        return 1;
    }
}
