// The search-and-patch engine behind Get and Save. TransferBlock reads the file in large pieces,
// carrying the last P bytes (P the pattern's length byte plus its characters) into
// the next piece so that a signature that straddles two reads is still found at its
// true offset, then reads or writes the block at the first match.
#include "config/Patcher.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "files/BlockLayer.h"
#include "files/FileIo.h"
#include "files/Files.h"
#include "files/GuestDisk.h"
#include "files/Processes.h"

namespace {

constexpr std::size_t ReadAlignment = 64;  // a cache line

// Owns the descriptor; Close hands back what close said, every other path closes
// quietly.
struct OpenFile {
    int Fd = -1;
    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;  // a copy would close the descriptor twice
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (Fd >= 0) FileClose(Fd);
    }
    bool Close() {
        const int fd = Fd;
        Fd = -1;
        return FileClose(fd) == 0;
    }
};

template <typename Call>
int RetryInterrupted(Call call) {
    int r;
    do r = call();
    while (r < 0 && errno == EINTR);
    return r;
}

// The name is looked at before it is opened, and nothing but a patchable regular file
// is ever opened: opening a FIFO releases whoever waits at its other end, opening a
// device can act on it (a tape rewinds, a line drops). Where the system can, the name
// is opened without access first and checked through that descriptor, and the file
// is then opened through it, so a name that turns into such a file meanwhile is never
// opened for reading or writing. Elsewhere O_NONBLOCK keeps the open from waiting
// should that happen; the descriptor is then refused, as it is not the file looked at.
constexpr int OpenFlags = O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int PeekFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A file with no write permission bit counts as read-only, as the DOS attribute did,
// even for a user whom the host would let in.
bool HasWriteBit(const struct stat& info) {
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

FileFailure ErrnoFailure() { return CauseOfErrno(errno); }

// Whether this user may read the file at all.
bool Readable(const std::string& fileName) { return FileReadable(fileName.c_str()); }

// Why an open failed: a refused open for writing of a file without write bits that
// this user may read is a read-only file, which the user can act on better than on
// "permission denied"; one this user may not even read is that.
FileFailure OpenFailure(const std::string& fileName, TransferMode mode) {
    const int error = errno;
    struct stat info;
    if ((error == EACCES || error == EPERM) && mode != TransferMode::Peek &&
        FileStatName(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode) && !HasWriteBit(info) &&
        Readable(fileName))
        return {FileCause::ReadOnly, error};
    return CauseOfErrno(error);
}

// Only a regular file is opened, and for a write only one with a write permission bit.
FileFailure Refusal(const struct stat& info, TransferMode mode) {
    if (!S_ISREG(info.st_mode)) return {FileCause::NotAFile, S_ISDIR(info.st_mode) ? EISDIR : 0};
    if (mode != TransferMode::Peek && !HasWriteBit(info)) return {FileCause::ReadOnly, 0};
    return {};
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where a file's bytes lie: in the open file itself, or, for a file inside a disk
// image, in runs of the open image. Offsets are the file's own.
struct FileBytes {
    int Fd;
    const ImageFile* Image = nullptr;  // nullptr: the open file itself
    off_t Pos = 0;  // where the open file's offset stands, so reads in a row need no seek
    GuestDisk* Disk = nullptr;  // for Image: the disk that holds it
};

bool ReadAt(FileBytes& f, off_t at, std::uint8_t* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    if (f.Image)
        return ReadImageFile(*f.Disk, *f.Image, static_cast<std::uint64_t>(at), buffer, count, got);
    if (at != f.Pos && FileSeek(f.Fd, at, SEEK_SET) != at) return false;
    f.Pos = at;
    const bool ok = ReadFully(f.Fd, buffer, count, got);
    f.Pos = ok ? at + static_cast<off_t>(got) : -1;
    return ok;
}

bool WriteAt(FileBytes& f, off_t at, const std::uint8_t* buffer, std::size_t count,
             std::size_t& written) {
    written = 0;
    if (f.Image)
        return WriteImageFile(*f.Disk, *f.Image, static_cast<std::uint64_t>(at), buffer, count,
                              written);
    if (at != f.Pos && FileSeek(f.Fd, at, SEEK_SET) != at) return false;
    const bool ok = WriteFully(f.Fd, buffer, count, written);
    f.Pos = ok ? at + static_cast<off_t>(written) : -1;
    return ok;
}

// What a write is about to change: the bytes that lay at At, as far as the file then
// reached. Fewer than the block's count means the file ended at At + Bytes.size(), and
// the write makes it longer.
struct OldBytes {
    off_t At;
    std::vector<std::uint8_t> Bytes;
};

// Best effort: takes back what the write of `written` bytes at old.At did and nothing
// else. The old bytes go back over the new ones; the file is shortened to its old end
// only if the write made it longer and it still ends where the write left it, so that
// what another process appended meanwhile stays. Then to the disk.
void Restore(FileBytes& f, const OldBytes& old, std::size_t written) {
    const std::size_t changed = std::min(written, old.Bytes.size());
    std::size_t put;
    f.Pos = -1;  // where a failed write left the offset is not known
    if (changed > 0) WriteAt(f, old.At, old.Bytes.data(), changed, put);
    const off_t oldEnd = old.At + static_cast<off_t>(old.Bytes.size());
    const off_t writtenEnd = old.At + static_cast<off_t>(written);
    struct stat now;
    if (!f.Image && writtenEnd > oldEnd && FileStat(f.Fd, &now) == 0 && now.st_size == writtenEnd)
        RetryInterrupted([&] { return FileTruncate(f.Fd, oldEnd); });
    RetryInterrupted([&] { return FileSync(f.Fd); });
}

// After a failed close the descriptor is gone: open the name again and restore,
// but only if it is still the same file.
void RestoreByName(const std::string& fileName, const struct stat& original, const FileBytes& was,
                   const OldBytes& old, std::size_t written) {
    struct stat info;
    if (FileStatName(fileName.c_str(), &info) != 0 || !SameFile(info, original)) return;
    OpenFile again;
    again.Fd = FileOpen(fileName.c_str(), OpenFlags);
    if (again.Fd < 0 || FileStat(again.Fd, &info) != 0 || !SameFile(info, original)) return;
    // Through QEMU the disk is not the descriptor closed; in place it is opened again.
    GuestDisk disk;
    if (was.Disk && was.Disk->Format == DiskFormat::BlockLayer)
        disk = *was.Disk;
    else if (was.Image && Failed(OpenGuestDisk(again.Fd, disk)))
        return;
    FileBytes f{again.Fd, was.Image, -1, &disk};
    Restore(f, old, written);
    disk.Link = nullptr;  // the connection stays the transfer's
}

FileFailure ImageFailed(const ImageFailure& image) {
    FileFailure failure;
    failure.Image = image;
    if (Failed(image)) failure.Cause = FileCause::Image;
    if (image.Cause == ImageCause::InUse) failure = {FileCause::InUse, 0};
    return failure;
}

// A refusal of the reader in place that QEMU's block layer may overcome.
bool NeedsQemu(const FileFailure& f) {
    return f.Cause == FileCause::Image && f.Image.Cause == ImageCause::NeedsBlockLayer &&
           f.Image.Missing.empty();
}

// A failed read of the file's bytes: the container's refusal, or the system's error.
FileFailure ReadFailure(const FileBytes& f) {
    if (f.Disk && Failed(f.Disk->Refused)) return ImageFailed(f.Disk->Refused);
    return ErrnoFailure();
}

// Finds the first match of the pattern; at is its file offset.
FileFailure FindPattern(FileBytes& f, const std::uint8_t* pattern, std::uint16_t patternLength,
                        off_t& at) {
    // Each read after the first lands just behind the carried bytes; placing the
    // buffer so that this spot starts a cache line lets the kernel copy the file's
    // bytes with aligned stores. The padding in front is never read or written.
    std::unique_ptr<std::uint8_t[]> memory(new (std::nothrow)
                                               std::uint8_t[SearchBufferSize + ReadAlignment]);
    if (!memory) return {FileCause::IoError, ENOMEM};
    const auto base = reinterpret_cast<std::uintptr_t>(memory.get()) + patternLength;
    const std::size_t pad = (ReadAlignment - base % ReadAlignment) % ReadAlignment;
    std::uint8_t* const buffer = memory.get() + pad;
    std::size_t n;
    if (!ReadAt(f, 0, buffer, SearchBufferSize, n)) return ReadFailure(f);
    off_t total = static_cast<off_t>(n);
    std::uint16_t index =
        SearchBytes(buffer, static_cast<std::uint16_t>(n), pattern, patternLength);
    while (index == NoMatch && n >= patternLength) {
        std::memmove(buffer, buffer + n - patternLength, patternLength);
        std::size_t m;
        if (!ReadAt(f, total, buffer + patternLength, SearchBufferSize - patternLength, m))
            return ReadFailure(f);
        if (m == 0) break;
        total += static_cast<off_t>(m);
        n = patternLength + m;
        index = SearchBytes(buffer, static_cast<std::uint16_t>(n), pattern, patternLength);
    }
    if (index == NoMatch) return {FileCause::NoBlock, 0};
    at = total - static_cast<off_t>(n) + index;
    return {};
}

FileFailure ReadBlock(OpenFile& file, FileBytes& f, off_t at, std::uint8_t* block,
                      std::uint16_t count) {
    // Into a scratch copy first: memory changes only when the whole Get succeeded.
    std::vector<std::uint8_t> scratch(count);
    std::size_t got;
    if (!ReadAt(f, at, scratch.data(), count, got)) return ReadFailure(f);
    if (got != count) return {FileCause::TooShort, 0};
    if (!file.Close()) return ErrnoFailure();
    std::memcpy(block, scratch.data(), count);
    return {};
}

using BlockEdit = std::function<void(std::uint8_t* block)>;

// Whether the count bytes at `at` are still expected: read again, and for a file in
// an image its place too (its directory entry and its chain up to there). Replaced
// when they are not; the failure of a read as any other.
FileFailure StillThere(FileBytes& f, off_t at, const std::uint8_t* expected, std::uint16_t count) {
    if (f.Image) {
        const ImageFailure moved =
            RecheckImageFile(*f.Disk, *f.Image, static_cast<std::uint64_t>(at), count);
        if (moved.Cause == ImageCause::Changed) return {FileCause::Replaced, 0};
        if (moved.Cause == ImageCause::IoError) return CauseOfErrno(moved.Error);
        if (Failed(moved)) return {FileCause::Replaced, 0};
    }
    std::vector<std::uint8_t> now(count);
    std::size_t got;
    if (!ReadAt(f, at, now.data(), count, got)) return ErrnoFailure();
    if (got != count || std::memcmp(now.data(), expected, count) != 0)
        return {FileCause::Replaced, 0};
    return {};
}

// edit, when given, makes the new bytes from the old ones, which must all be there.
// Bytes that are already there are not written again, so the file and its time of
// change stay as they were.
// A file inside a disk image cannot grow: a block its end cuts is not written there,
// nor one whose clusters are not the file's alone.
// What is written is what was read: right before the write the old bytes (and the
// file's place in the image) are read again, and right after it the new ones, so
// that a change another program made meanwhile, with or without a lock, is never
// lost without a word; a write that landed where the file no longer lies is taken
// back.
FileFailure WriteBlock(OpenFile& file, FileBytes& f, const std::string& fileName,
                       const struct stat& info, off_t at, std::uint8_t* block, std::uint16_t count,
                       const BlockEdit* edit) {
    OldBytes old{at, std::vector<std::uint8_t>(count)};
    std::size_t got;
    if (!ReadAt(f, at, old.Bytes.data(), count, got)) return ReadFailure(f);
    if ((edit || f.Image) && got != count) return {FileCause::TooShort, 0};
    if (edit) {
        std::memcpy(block, old.Bytes.data(), count);
        (*edit)(block);
    }
    old.Bytes.resize(got);
    if (got == count && std::memcmp(old.Bytes.data(), block, count) == 0)
        return file.Close() ? FileFailure{} : ErrnoFailure();
    if (f.Image) {
        FileFailure refused;
        refused.Image = CheckImageWrite(*f.Disk, *f.Image, static_cast<std::uint64_t>(at), count);
        if (Failed(refused.Image)) {
            refused.Cause =
                refused.Image.Cause == ImageCause::IoError ? FileCause::IoError : FileCause::Image;
            refused.Error = refused.Image.Error;
            return refused;
        }
    }
    if (const FileFailure before =
            StillThere(f, at, old.Bytes.data(), static_cast<std::uint16_t>(old.Bytes.size()));
        Failed(before))
        return before;

    // A write cut short by a size limit, a full disk or an error fails here (the size
    // limit's signal is ignored, so the write itself reports it) and is taken back.
    const FileSizeSignalIgnored sizeLimitReported;
    std::size_t written;
    if (!WriteAt(f, at, block, count, written) ||
        RetryInterrupted([&] { return FileSync(file.Fd); }) != 0) {
        const FileFailure failure = ErrnoFailure();
        Restore(f, old, written);
        return failure;
    }
    // Another writer came in right after: its bytes stay, and this write is not done.
    // A file that moved within the image meanwhile gets its old bytes back.
    if (const FileFailure after = StillThere(f, at, block, count); Failed(after)) {
        if (after.Cause != FileCause::Replaced) {
            Restore(f, old, written);  // not known to have held: taken back
        } else if (f.Image) {
            std::vector<std::uint8_t> now(count);
            std::size_t n;
            if (ReadAt(f, at, now.data(), count, n) && n == count &&
                std::memcmp(now.data(), block, count) == 0)
                Restore(f, old, written);
        }
        return after;
    }
    // Renamed over or removed meanwhile: the bytes went into a file no one will read
    // under the name; take them back there and say so.
    struct stat now;
    const bool named = FileStatName(fileName.c_str(), &now) == 0;
    if (!named && errno != ENOENT) {
        const FileFailure failure = ErrnoFailure();
        Restore(f, old, written);
        return failure;
    }
    if (!named || !SameFile(now, info)) {
        Restore(f, old, written);
        return {FileCause::Replaced, 0};
    }
    if (!file.Close()) {
        const FileFailure failure = ErrnoFailure();
        RestoreByName(fileName, info, f, old, written);
        return failure;
    }
    return {};
}

// Opens the file that `looked` describes, and nothing else (see OpenFlags); info is what
// the open file is.
FileFailure OpenLookedAt(const std::string& fileName, const struct stat& looked, TransferMode mode,
                         OpenFile& file, struct stat& info) {
    const int flags = mode == TransferMode::Peek ? PeekFlags : OpenFlags;
    // A signal caught while an open waits on a slow file system is no reason to fail.
    const int pathFd = RetryInterrupted([&] { return FileOpenWithoutAccess(fileName.c_str()); });
    if (pathFd >= 0) {
        const struct PathCloser {
            int Fd;
            ~PathCloser() { FileForget(Fd); }
        } path{pathFd};
        struct stat seen;
        if (FileStat(path.Fd, &seen) != 0) return ErrnoFailure();
        if (const FileFailure f = Refusal(seen, mode); Failed(f)) return f;
        if (!SameFile(seen, looked)) return {FileCause::Replaced, 0};
        file.Fd = RetryInterrupted([&] { return FileReopen(path.Fd, flags); });
        if (file.Fd < 0 && errno != ENOSYS) return OpenFailure(fileName, mode);
    } else if (errno != ENOSYS) {
        return OpenFailure(fileName, mode);
    }
    if (file.Fd < 0) {
        file.Fd = RetryInterrupted([&] { return FileOpen(fileName.c_str(), flags); });
        if (file.Fd < 0) return OpenFailure(fileName, mode);
    }
    if (FileStat(file.Fd, &info) != 0) return ErrnoFailure();
    if (const FileFailure f = Refusal(info, mode); Failed(f)) return f;
    if (!SameFile(info, looked)) return {FileCause::Replaced, 0};
    const int status = fcntl(file.Fd, F_GETFL);
    if (status < 0 || fcntl(file.Fd, F_SETFL, status & ~O_NONBLOCK) != 0) return ErrnoFailure();
    return {};
}

// The disk image's file that target names, found on the disk.
FileFailure FindFileIn(GuestDisk& disk, const TargetFile& target, ImageFile& file) {
    ImageQuery query;
    query.Path = target.Inside;
    query.Partition = target.Partition;
    query.Wanted = std::string(TargetName);
    return ImageFailed(FindImageFile(disk, query, file));
}

// Opens target's file (for a file in an image, the image), looks it over and locks it.
FileFailure OpenTarget(const TargetFile& target, TransferMode mode, OpenFile& file,
                       struct stat& info) {
    const std::string& fileName = target.Path;
    struct stat looked;
    if (FileStatName(fileName.c_str(), &looked) != 0) return ErrnoFailure();
    if (const FileFailure f = Refusal(looked, mode); Failed(f)) {
        if (f.Cause == FileCause::ReadOnly && !Readable(fileName))
            return {FileCause::PermissionDenied, EACCES};
        return f;
    }
    if (const FileFailure f = OpenLookedAt(fileName, looked, mode, file, info); Failed(f)) return f;
    // Two commands on one file take turns: a reader never sees half a block, and of
    // two writers neither loses its change to the other. An emulator that runs a disk
    // image holds a lock on it as well.
    if (FileLock(file.Fd, mode == TransferMode::Write) != 0)
        return errno == EWOULDBLOCK ? FileFailure{FileCause::InUse, 0} : ErrnoFailure();
    return {};
}

// An image opened for one transfer: in place (the file itself open and locked), or
// through QEMU's block layer (the file open only to be looked at, QEMU holding the
// locks), the daemon ended when it goes.
struct OpenImage {
    OpenFile File;
    struct stat Info {};
    GuestDisk Disk;
    std::string Path;  // the file open: the image, or a flat VMDK's extent
    OpenImage() = default;
    OpenImage(const OpenImage&) = delete;
    OpenImage& operator=(const OpenImage&) = delete;
    ~OpenImage() {
        if (Disk.Link) EndBlockLayer(Disk);
    }
};

// Another program holding the image open for writing, one that takes no lock (DOSBox
// takes none), would overwrite what is written or be misled by it.
FileFailure OtherWriter(int fd) {
    FileWriter writer;
    if (!FindOtherWriter(fd, writer)) return {};
    ImageFailure image;
    image.Cause = ImageCause::OpenForWriting;
    image.Detail = writer.Program;
    image.Pid = static_cast<int>(writer.Pid);
    return ImageFailed(image);
}

// The image reached through QEMU's block layer, as format (qemu-img's name); why
// is the reason it cannot be done in place, kept for a refusal.
FileFailure OpenThroughQemu(const std::string& path, TransferMode mode, const ImageFailure& why,
                            OpenImage& image) {
    struct stat looked;
    if (FileStatName(path.c_str(), &looked) != 0) return ErrnoFailure();
    if (const FileFailure f = Refusal(looked, mode); Failed(f)) return f;
    image.File.Fd = FileOpen(path.c_str(), PeekFlags);
    if (image.File.Fd < 0) return OpenFailure(path, TransferMode::Peek);
    if (FileStat(image.File.Fd, &image.Info) != 0) return ErrnoFailure();
    if (!SameFile(image.Info, looked)) return {FileCause::Replaced, 0};
    if (mode == TransferMode::Write)
        if (const FileFailure f = OtherWriter(image.File.Fd); Failed(f)) return f;
    ImageFailure started =
        StartBlockLayer(path, why.Format, mode == TransferMode::Write, image.Disk);
    if (started.Cause == ImageCause::NeedsBlockLayer) {
        ImageFailure refused = why;
        refused.Missing = started.Missing;
        return ImageFailed(refused);
    }
    return ImageFailed(started);
}

// A flat VMDK's extent, named by its descriptor relative to the descriptor's directory.
std::string ExtentPath(const std::string& descriptor, const std::string& extent) {
    if (!extent.empty() && extent[0] == '/') return extent;
    const auto slash = descriptor.rfind('/');
    return slash == std::string::npos ? extent : descriptor.substr(0, slash + 1) + extent;
}

// Opens target's image: in place where the reader can, else through QEMU (also when
// qemu, a reason found later, says so); a flat VMDK by its extent.
FileFailure OpenImageOf(const TargetFile& target, TransferMode mode, const ImageFailure& qemu,
                        OpenImage& image) {
    image.Path = target.Path;
    if (Failed(qemu)) return OpenThroughQemu(target.Path, mode, qemu, image);
    if (const FileFailure f = OpenTarget(target, mode, image.File, image.Info); Failed(f)) return f;
    ImageFailure opened = OpenGuestDisk(image.File.Fd, image.Disk);
    if (opened.Cause == ImageCause::FlatExtent) {
        TargetFile extent = target;
        extent.Path = ExtentPath(target.Path, opened.Detail);
        image.Path = extent.Path;
        image.File.Close();
        if (const FileFailure f = OpenTarget(extent, mode, image.File, image.Info); Failed(f))
            return f;
        opened = OpenGuestDisk(image.File.Fd, image.Disk);
        if (opened.Cause == ImageCause::FlatExtent) {
            opened.Cause = ImageCause::Unsupported;
            opened.Detail = "its extent is a VMDK descriptor again";
        }
    }
    if (opened.Cause == ImageCause::NeedsBlockLayer) {
        image.File.Close();  // QEMU takes its own locks, which this one's would block
        image.Path = target.Path;
        return OpenThroughQemu(target.Path, mode, opened, image);
    }
    if (Failed(opened)) return ImageFailed(opened);
    if (mode == TransferMode::Write)
        if (const FileFailure f = OtherWriter(image.File.Fd); Failed(f)) return f;
    return {};
}

FileFailure TransferIn(const TargetFile& target, const std::uint8_t* pattern, std::uint8_t* block,
                       std::uint16_t count, TransferMode mode, const BlockEdit* edit,
                       const ImageFailure& qemu) {
    // The pattern may be the block itself; keep it steady while the block changes.
    std::uint8_t patternCopy[256];
    const std::uint16_t patternLength = static_cast<std::uint16_t>(pattern[0] + 1);
    std::memcpy(patternCopy, pattern, patternLength);

    OpenImage image;
    OpenFile& file = image.File;
    struct stat& info = image.Info;
    ImageFile imageFile;
    if (target.InImage) {
        if (const FileFailure f = OpenImageOf(target, mode, qemu, image); Failed(f)) return f;
        if (const FileFailure f = FindFileIn(image.Disk, target, imageFile); Failed(f)) return f;
    } else if (const FileFailure f = OpenTarget(target, mode, file, info); Failed(f)) {
        return f;
    }
    FileBytes bytes{file.Fd};
    if (target.InImage) {
        // DOS opens a file with the read-only attribute for reading only.
        // The failure then speaks of that file, not of the image.
        if (imageFile.ReadOnly && mode != TransferMode::Peek) {
            FileFailure readOnly{FileCause::ReadOnly, 0};
            readOnly.ImageName = target.Path + ":" + imageFile.Path;
            return readOnly;
        }
        bytes.Image = &imageFile;
        bytes.Disk = &image.Disk;
    }
    off_t at = 0;
    if (const FileFailure f = FindPattern(bytes, patternCopy, patternLength, at); Failed(f))
        return f;
    // In a container, only what can be written in place is: else nothing is written.
    if (target.InImage && mode == TransferMode::Write)
        if (const ImageFailure f =
                CheckImageFileWrite(image.Disk, imageFile, static_cast<std::uint64_t>(at), count);
            Failed(f))
            return ImageFailed(f);
    return mode == TransferMode::Write
               ? WriteBlock(file, bytes, target.InImage ? image.Path : target.Path, info, at, block,
                            count, edit)
               : ReadBlock(file, bytes, at, block, count);
}

// For a file inside a disk image, a failure speaks of the image.
// What the reader cannot do in place is done again through QEMU.
FileFailure Transfer(const TargetFile& target, const std::uint8_t* pattern, std::uint8_t* block,
                     std::uint16_t count, TransferMode mode, const BlockEdit* edit) {
    FileFailure failure = TransferIn(target, pattern, block, count, mode, edit, {});
    if (NeedsQemu(failure))
        failure = TransferIn(target, pattern, block, count, mode, edit, failure.Image);
    if (Failed(failure) && target.InImage && failure.ImageName.empty())
        failure.ImageName = target.Path;
    return failure;
}

}  // namespace

FileFailure TransferBlock(const TargetFile& target, const std::uint8_t* pattern,
                          std::uint8_t* block, std::uint16_t count, TransferMode mode) {
    return Transfer(target, pattern, block, count, mode, nullptr);
}

FileFailure TransferBlock(const std::string& fileName, const std::uint8_t* pattern,
                          std::uint8_t* block, std::uint16_t count, TransferMode mode) {
    return Transfer(TargetFile{fileName, "", 0, false}, pattern, block, count, mode, nullptr);
}

FileFailure EditBlock(const TargetFile& target, const std::uint8_t* pattern, std::uint8_t* block,
                      std::uint16_t count, const std::function<void(std::uint8_t* block)>& edit) {
    return Transfer(target, pattern, block, count, TransferMode::Write, &edit);
}

FileFailure EditBlock(const std::string& fileName, const std::uint8_t* pattern, std::uint8_t* block,
                      std::uint16_t count, const std::function<void(std::uint8_t* block)>& edit) {
    return EditBlock(TargetFile{fileName, "", 0, false}, pattern, block, count, edit);
}

namespace {

FileFailure FindIn(const TargetFile& target, const ImageFailure& qemu, ImageFile& file) {
    OpenImage image;
    FileFailure failure = OpenImageOf(target, TransferMode::Peek, qemu, image);
    if (!Failed(failure)) failure = FindFileIn(image.Disk, target, file);
    return failure;
}

}  // namespace

FileFailure FindInImage(const TargetFile& target, ImageFile& file) {
    FileFailure failure = FindIn(target, {}, file);
    if (NeedsQemu(failure)) failure = FindIn(target, failure.Image, file);
    if (Failed(failure)) failure.ImageName = target.Path;
    return failure;
}
