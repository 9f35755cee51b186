/*
 * Searches /proc for another process that has a given file open for writing, and ties a child's
 * life to its parent's. FindOtherWriter walks the numbered process directories, compares each open
 * descriptor's file with the caller's by device and inode, and reads fdinfo only for those that
 * match. Processes it cannot look into are passed over, so false means none was seen.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/Processes.h"

namespace {

// Picks the numbered entries out of a /proc directory; names such as "." and "self" fail.
bool AllDigits(const char* s) {
    if (*s == '\0') return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// The "flags:" of /proc/PID/fdinfo/N: the open file's flags, in octal.
bool OpenForWriting(const std::string& fdinfo) {
    // The "e" sets close-on-exec, so a program started meanwhile does not inherit the file.
    FILE* f = std::fopen(fdinfo.c_str(), "re");
    if (!f) return false;
    char line[256];
    bool writing = false;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "flags:", 6) == 0) {
            const unsigned long flags = std::strtoul(line + 6, nullptr, 8);
            // The access mode is a field of its own, compared whole: octal 0100002 masks to 2,
            // which is O_RDWR.
            writing = (flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR;
            break;
        }
    std::fclose(f);
    return writing;
}

std::string ProgramOf(const std::string& pid) {
    FILE* f = std::fopen(("/proc/" + pid + "/comm").c_str(), "re");
    if (!f) return "another program";
    char name[64] = {};
    const bool read = std::fgets(name, sizeof name, f) != nullptr;
    std::fclose(f);
    std::string out = read ? name : "";
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out.empty() ? "another program" : out;
}

}  // namespace

bool FindOtherWriter(int fd, FileWriter& writer) {
    struct stat file;
    if (fstat(fd, &file) != 0) return false;
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    const pid_t self = getpid();
    bool found = false;
    while (!found) {
        const dirent* p = readdir(proc);
        if (!p) break;
        if (!AllDigits(p->d_name) || std::atol(p->d_name) == self) continue;
        const std::string base = std::string("/proc/") + p->d_name;
        // Another zolcfg takes its turn by the locks, as this one does.
        if (ProgramOf(p->d_name).rfind("zolcfg", 0) == 0) continue;
        DIR* fds = opendir((base + "/fd").c_str());
        if (!fds) continue;  // another user's, without the right to look
        while (const dirent* e = readdir(fds)) {
            if (!AllDigits(e->d_name)) continue;
            struct stat open;
            // stat follows the descriptor's link to the open file itself, so the match holds
            // whatever name it was opened by.
            if (stat((base + "/fd/" + e->d_name).c_str(), &open) != 0) continue;
            if (open.st_dev != file.st_dev || open.st_ino != file.st_ino) continue;
            if (!OpenForWriting(base + "/fdinfo/" + e->d_name)) continue;
            writer.Pid = static_cast<pid_t>(std::atol(p->d_name));
            writer.Program = ProgramOf(p->d_name);
            found = true;
            break;
        }
        closedir(fds);
    }
    closedir(proc);
    return found;
}

void EndWithParent(pid_t parent) {
    // Set before the parent is checked: in the reverse order, a parent ending between the two
    // would go unnoticed. The caller must pass the parent's pid as taken before the fork.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);  // the parent ended before the line above
}
