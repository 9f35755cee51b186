#include <cerrno>

#include "files/FileIo.h"

// Both systems' file calls can return short counts and be interrupted; these loops sit
// over whichever FileRead and FileWrite the program links.

bool ReadFully(int fd, std::uint8_t* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    while (got < count) {
        const ssize_t n = FileRead(fd, buffer + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteFully(int fd, const std::uint8_t* buffer, std::size_t count, std::size_t& written) {
    written = 0;
    while (written < count) {
        const ssize_t n = FileWrite(fd, buffer + written, count - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            // A write that moves nothing does so only when it cannot; do not spin on it.
            errno = ENOSPC;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}
