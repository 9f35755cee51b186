// Finding the target file. The name ZOL.EXE is matched without regard to case, as
// DOS matched it, in every directory looked at.
#include "config/Target.h"

#include <sys/stat.h>

#include <cerrno>

#include "config/Patcher.h"
#include "kit/Files.h"

std::string NamedTarget;

namespace {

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
    name = wanted;
    return CauseOfErrno(error);
}

}  // namespace

FileFailure FindReadTarget(std::string& name) {
    if (!NamedTarget.empty()) return FindNamedTarget(name);
    int error;
    if (LocateFile(std::string(TargetName), name, error)) return {};
    name = std::string(TargetName);
    if (error == ENOENT) return {FileCause::NotFoundAnywhere, error};
    return CauseOfErrno(error);
}

FileFailure FindWriteTarget(std::string& name) {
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

bool InCurrentDirectory(const std::string& name) {
    const auto slash = name.rfind('/');
    if (slash == std::string::npos) return true;
    struct stat here, there;
    return stat(".", &here) == 0 && stat(name.substr(0, slash + 1).c_str(), &there) == 0 &&
           here.st_dev == there.st_dev && here.st_ino == there.st_ino;
}
