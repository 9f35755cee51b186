// The words for each cause: a short form for the row of a Get or Save window, and a
// line for standard error. Both name the file; the window's form cuts a long name
// from the left, so that its last part (the file's own name) stays visible.
#include "config/FileCause.h"

#include <algorithm>
#include <cerrno>

#include "base/Text.h"
#include "files/Files.h"
#include "files/SystemNames.h"

FileFailure CauseOfErrno(int error) {
    switch (error) {
        case ENOENT:
            return {FileCause::NotFound, error};
        case ENOTDIR:
            return {FileCause::NotADirectory, error};
        case EACCES:
        case EPERM:
            return {FileCause::PermissionDenied, error};
        case EROFS:
            return {FileCause::ReadOnly, error};
        case EISDIR:
        case ENXIO:
        case ENODEV:
            return {FileCause::NotAFile, error};
        case ENOSPC:
        case EDQUOT:
            return {FileCause::DiskFull, error};
        default:
            return {FileCause::IoError, error};
    }
}

namespace {

bool IsDirectoryName(const std::string& name) { return name.empty() || name.back() == '/'; }

bool IsCurrentDirectory(const std::string& name) { return name.empty() || name == "./"; }

// A directory name as a sentence shows it: without its trailing '/', unless it is "/".
std::string DirectoryText(const std::string& dir) {
    return dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
}

// prefix + name + suffix within width: the name cut from the left as far as needed
// but to no fewer than MinNameShown characters, and what still does not fit cut at
// the end.
constexpr std::size_t MinNameShown = 12;
std::string Fit(const std::string& prefix, const std::string& name, const std::string& suffix,
                std::size_t width) {
    const std::size_t fixed = prefix.size() + suffix.size();
    const std::size_t room = std::max(width > fixed ? width - fixed : 0, MinNameShown);
    return (prefix + CutFromLeft(name, room) + suffix).substr(0, width);
}

// What is wrong with a disk image, in a few words for a window's row.
std::string ImageWords(const ImageFailure& image) {
    switch (image.Cause) {
        case ImageCause::None:
            return {};
        case ImageCause::Compressed:
            return " is compressed (" + image.Detail + ")";
        case ImageCause::NeedsBlockLayer:
            return image.Missing.empty() ? ": only QEMU can patch it" : ": needs " + image.Missing;
        case ImageCause::Unsupported:
            return " is not patched (" + image.Format + ")";
        case ImageCause::FlatExtent:
            return " is a VMDK descriptor";
        case ImageCause::OpenForWriting:
            return " is open in " + image.Detail;
        case ImageCause::InUse:
            return " is in use";
        case ImageCause::BlockLayerFailed:
            return ": QEMU cannot open it";
        case ImageCause::NoVolume:
            return ": no FAT volume in it";
        case ImageCause::SeveralVolumes:
            return " has several FAT volumes";
        case ImageCause::NoSuchPartition:
            return ": no FAT partition " + std::to_string(image.Partition);
        case ImageCause::Damaged:
            return ": damaged file system";
        case ImageCause::DamagedTable:
            return ": damaged partition table";
        case ImageCause::NotFound:
            if (image.Deeper)
                return ": no " + image.Detail + " " + std::to_string(MaxDirectoryDepth) + " deep";
            return ": no " + image.Detail + " in it";
        case ImageCause::TooLarge:
            return ": " + image.Detail + " too large";
        case ImageCause::Changed:
            return " changed meanwhile; try again";
        case ImageCause::NoSuchDrive:
            return ": no drive " + image.Detail;
        case ImageCause::SeveralFound:
            return " holds several " + image.Detail;
        case ImageCause::IoError:
            return ": " + ErrorWords(image.Error);
    }
    return {};
}

}  // namespace

std::string CauseLine(const FileFailure& failure, const std::string& fileName, std::size_t width) {
    // A failure of the image that holds ZOL.EXE speaks of the image.
    const std::string name = ScreenText(failure.ImageName.empty() ? fileName : failure.ImageName);
    if (!failure.ImageName.empty()) {
        if (failure.Cause == FileCause::Image)
            return Fit("", name, ScreenText(ImageWords(failure.Image)), width);
        if (failure.Cause == FileCause::InUse) return Fit("", name, " is in use", width);
    }
    switch (failure.Cause) {
        case FileCause::None:
            return {};
        case FileCause::NotFound:
            if (IsCurrentDirectory(name)) return Fit("no ZOL.EXE in this directory", "", "", width);
            if (IsDirectoryName(name)) return Fit("no ZOL.EXE in ", DirectoryText(name), "", width);
            return Fit("", name, ": no such file", width);
        case FileCause::NotFoundAnywhere:
            return Fit("no ZOL.EXE here or along PATH", "", "", width);
        case FileCause::OnlyElsewhere: {
            const auto slash = name.rfind('/');
            return Fit("not here, only in ",
                       slash == std::string::npos ? name : name.substr(0, slash + 1), "", width);
        }
        case FileCause::ReadOnly:
            return Fit("", name, " is read-only", width);
        case FileCause::PermissionDenied:
            return Fit("", name, ": permission denied", width);
        case FileCause::NotAFile:
            return Fit("", name,
                       failure.Error == EISDIR ? " is a directory" : " is not a regular file",
                       width);
        case FileCause::NoBlock:
            return Fit("no settings block in ", name, "", width);
        case FileCause::TooShort:
            return Fit("", name, " is too short for the block", width);
        case FileCause::DiskFull:
            return Fit("", name, ": disk full", width);
        case FileCause::NotADirectory:
            return Fit("", DirectoryText(name), " is not a directory", width);
        case FileCause::Replaced:
            return Fit("", name, " changed meanwhile; try again", width);
        case FileCause::InUse:
            return Fit("", name, " is in use", width);
        case FileCause::IoError:
        case FileCause::Image:
            return Fit("", name, ": " + ErrorWords(failure.Error), width);
    }
    return {};
}

std::string CauseMessage(const FileFailure& failure, const std::string& fileName) {
    if (!failure.ImageName.empty()) {
        if (failure.Cause == FileCause::Image)
            return TerminalText(ImageMessage(failure.Image, failure.ImageName));
        if (failure.Cause == FileCause::InUse)
            return TerminalText(failure.ImageName) + " is in use by another program; stop it first";
    }
    const std::string name = TerminalText(failure.ImageName.empty() ? fileName : failure.ImageName);
    switch (failure.Cause) {
        case FileCause::None:
            return {};
        case FileCause::NotFound:
            if (IsCurrentDirectory(name)) return "no ZOL.EXE in the current directory";
            if (IsDirectoryName(name)) return "no ZOL.EXE in " + DirectoryText(name);
            return name + ": no such file";
        case FileCause::NotFoundAnywhere: {
            const std::string own = TerminalText(ProgramDirectory());
            if (own.empty()) return "no ZOL.EXE in the current directory or along PATH";
            return "no ZOL.EXE in the current directory, in " + DirectoryText(own) +
                   " or along PATH";
        }
        case FileCause::OnlyElsewhere:
            return "no ZOL.EXE in the current directory, only " + name + " (name it with --file)";
        case FileCause::ReadOnly:
            return name + ": read-only";
        case FileCause::PermissionDenied:
            return name + ": permission denied";
        case FileCause::NotAFile:
            return name + (failure.Error == EISDIR ? ": is a directory" : ": not a regular file");
        case FileCause::NoBlock:
            return name + ": no settings block found (is it ZOL.EXE?)";
        case FileCause::TooShort:
            return name + ": too short for the settings block";
        case FileCause::DiskFull:
            return name + ": disk full";
        case FileCause::NotADirectory:
            return DirectoryText(name) + ": not a directory";
        case FileCause::Replaced:
            return name + " changed meanwhile; try again";
        case FileCause::InUse:
            return name + " is in use";
        case FileCause::IoError:
        case FileCause::Image:
            return name + ": " + ErrorWords(failure.Error);
    }
    return {};
}
