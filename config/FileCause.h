// Why reading or writing ZOL.EXE failed: a small cause and the errno behind it, and
// the words that tell a user about it, on the screen and on standard error.
#pragma once
#include <cstdint>
#include <string>

#include "files/DiskImage.h"

enum class FileCause : std::uint8_t {
    None,              // it worked
    NotFound,          // the name names nothing; a name ending in '/' (or empty, the
                       // current directory): that directory holds no ZOL.EXE
    NotFoundAnywhere,  // Get's lookup: none here, in zolcfg's directory or along PATH
    OnlyElsewhere,     // none here, where Save writes; the name is the one Get finds
    ReadOnly,          // no write permission bit, or a read-only file system
    PermissionDenied,  // the system refused access
    NotAFile,          // a directory (Error EISDIR), or a device, FIFO or socket
    NotADirectory,     // a part of the path that should be a directory is not
    NoBlock,           // no settings block in the file
    TooShort,          // the file ends inside the block
    DiskFull,
    Replaced,  // another file took the name while it was being read or written
    InUse,     // another program holds the file locked
    IoError,   // any other error of the system; Error says which
    Image,     // the disk image holding ZOL.EXE: Image says what is wrong with it
};

struct FileFailure {
    FileCause Cause = FileCause::None;
    int Error = 0;  // the errno it came from, 0 when none did
    // For a ZOL.EXE inside a disk image: the image the failure speaks of (a read-only
    // image, one in use, one that is damaged), and for Cause Image what is wrong.
    std::string ImageName;
    ImageFailure Image;

    FileFailure() = default;
    FileFailure(FileCause cause, int error) : Cause(cause), Error(error) {}
};

inline bool Failed(const FileFailure& f) { return f.Cause != FileCause::None; }

// The cause of a failed system call.
FileFailure CauseOfErrno(int error);

// The cause in a few words for a window row of width columns, naming the file (a
// long name cut from the left, so its last part stays): "ZOL.EXE is read-only".
// Names are shown as ScreenText (base/Text.h) shows outside text, in CauseMessage as
// TerminalText does.
std::string CauseLine(const FileFailure& failure, const std::string& name, std::size_t width);

// The cause as one line for standard error, without the program's name:
// "ZOL.EXE: read-only", "no ZOL.EXE in the current directory".
std::string CauseMessage(const FileFailure& failure, const std::string& name);
