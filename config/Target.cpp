// Finding the target file. The name ZOL.EXE is matched without regard to case, as
// DOS matched it, in every directory looked at.
#include "config/Target.h"

#include <sys/stat.h>

#include <cerrno>

#include "config/Patcher.h"
#include "files/Files.h"
#include "files/SystemNames.h"

std::string NamedTarget;
std::string NamedImage;
int NamedPartition = 0;

namespace {

// The first part of path (up to a '/') that exists but is no directory: what a
// failure with ENOTDIR speaks of ("ZOL.EXE/" names the file ZOL.EXE as a directory).
std::string FirstNonDirectory(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        struct stat info;
        if (stat(part.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) return part;
    }
    return path;
}

// --file: a directory means the ZOL.EXE in it; anything else is the file itself.
FileFailure FindNamedTarget(std::string& name) {
    struct stat info;
    std::string wanted = NamedTarget;
    std::string dir;
    if (stat(NamedTarget.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        dir = NamedTarget.back() == '/' ? NamedTarget : NamedTarget + "/";
        wanted = dir + std::string(TargetName);
    }
    int error;
    if (MatchFileName(wanted, name, error)) return {};
    if (error == ENOENT) {
        name = dir.empty() ? wanted : dir;
        return {FileCause::NotFound, error};
    }
    name = error == ENOTDIR ? FirstNonDirectory(wanted) : wanted;
    return CauseOfErrno(error);
}

// --image: the file in the image that --file names there, else the one ZOL.EXE in it,
// looked up now so that windows and messages can name it.
FileFailure FindImageTarget(TargetFile& target) {
    target = TargetFile{NamedImage, NamedTarget, NamedPartition, true};
    ImageFile file;
    const FileFailure failure = FindInImage(target, file);
    if (!Failed(failure)) target.Inside = file.Path;
    return failure;
}

}  // namespace

FileFailure FindReadTarget(TargetFile& target) {
    if (!NamedImage.empty()) return FindImageTarget(target);
    target = TargetFile{"", "", 0, false};
    std::string& name = target.Path;
    if (!NamedTarget.empty()) return FindNamedTarget(name);
    int error;
    if (LocateFile(std::string(TargetName), name, error)) return {};
    name = std::string(TargetName);
    if (error == ENOENT) return {FileCause::NotFoundAnywhere, error};
    return CauseOfErrno(error);
}

FileFailure FindWriteTarget(TargetFile& target) {
    if (!NamedImage.empty()) return FindImageTarget(target);
    target = TargetFile{"", "", 0, false};
    std::string& name = target.Path;
    if (!NamedTarget.empty()) return FindNamedTarget(name);
    int error;
    if (MatchFileName(std::string(TargetName), name, error)) return {};
    if (error == ENOENT) {
        // None here: say so, and where Get would have read one.
        if (LocateFile(std::string(TargetName), name)) return {FileCause::OnlyElsewhere, error};
        name.clear();
        return {FileCause::NotFound, error};
    }
    name = std::string(TargetName);
    return CauseOfErrno(error);
}

FileFailure PeekReadTarget(TargetFile& target, ConfigBlockImage& block) {
    const FileFailure failure = FindReadTarget(target);
    if (Failed(failure)) return failure;
    return TransferBlock(target, FactoryBlock.data(), reinterpret_cast<std::uint8_t*>(&block),
                         ConfigBlockSize, TransferMode::Peek);
}

bool InCurrentDirectory(const TargetFile& target) {
    if (target.InImage) return false;
    const std::string& name = target.Path;
    std::size_t dirEnd = name.size();
    while (dirEnd > 0 && !EndsDirectoryPart(name[dirEnd - 1])) --dirEnd;
    if (dirEnd == 0) return true;
    struct stat here, there;
    return stat(".", &here) == 0 && stat(name.substr(0, dirEnd).c_str(), &there) == 0 &&
           here.st_dev == there.st_dev && here.st_ino == there.st_ino;
}
