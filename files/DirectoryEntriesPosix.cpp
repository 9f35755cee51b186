// Other POSIX systems: the entries of a directory through readdir, which batches the
// system's reads by itself.
#include <dirent.h>

#include <cerrno>
#include <cstring>

#include "files/Files.h"

bool ForEachDirectoryEntry(const std::string& dir, EntryTaker take, void* context) {
    DIR* entries = opendir(dir.empty() ? "." : dir.c_str());
    if (!entries) return false;
    bool going = true;
    while (going) {
        errno = 0;  // readdir's end and its failure differ only by errno
        const dirent* e = readdir(entries);
        if (!e) break;
        going = take(context, std::string_view(e->d_name, std::strlen(e->d_name)));
    }
    const int error = going ? errno : 0;
    closedir(entries);
    errno = error;
    return error == 0;
}
