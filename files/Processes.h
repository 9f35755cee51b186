// What the system tells about other processes, each system its own way in a file of
// its own (files/ProcessesLinux.cpp, files/ProcessesOther.cpp).
#pragma once
#include <sys/types.h>

#include <string>

// Another process that holds a file open for writing.
struct FileWriter {
    pid_t Pid = 0;
    std::string Program;  // its name as the system gives it ("dosbox")
};

// Whether another process holds the file open on fd open for writing, as far as this
// process may look (Linux: /proc/*/fdinfo of the processes it can read). Other zolcfg
// processes are left out: they wait for the locks. False when none is seen, and
// where the system tells nothing.
bool FindOtherWriter(int fd, FileWriter& writer);

// In a child about to exec: the child is ended (SIGTERM) when its parent ends, where
// the system offers that. Async-signal-safe.
void EndWithParent(pid_t parent);
