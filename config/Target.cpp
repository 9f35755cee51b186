// Finding the target file. The name ZOL.EXE is matched without regard to case, as
// DOS matched it, in every directory looked at.
#include "config/Target.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "config/Patcher.h"
#include "files/DosPaths.h"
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

// The FAT volumes of the image by their numbers (as a look-up of a partition no disk
// has lists them); bare when the image is one volume without a partition table.
FileFailure FatVolumes(const std::string& image, std::vector<int>& numbers, bool& bare) {
    constexpr int NoSuchNumber = 255;
    ImageFile file;
    FileFailure failure = FindInImage(TargetFile{image, "", NoSuchNumber, true}, file);
    numbers.clear();
    bare = false;
    if (failure.Cause != FileCause::Image || failure.Image.Cause != ImageCause::NoSuchPartition)
        return Failed(failure) ? failure : FileFailure{};
    bare = failure.Image.Detail == NoPartitionTable;
    for (const std::string& n : failure.Image.Found) numbers.push_back(std::stoi(n));
    return {};
}

// "1 (C:)": a volume's number and the drive letter DOS gives it.
std::vector<std::string> Lettered(const std::vector<int>& shown, const std::vector<int>& all) {
    std::vector<std::string> out;
    for (const int n : shown) {
        const char drive = DriveOf(n, all);
        out.push_back(std::to_string(n) + (drive ? std::string(" (") + drive + ":)" : ""));
    }
    return out;
}

FileFailure ImageFailureOf(ImageCause cause, std::string detail, int partition = 0) {
    FileFailure f;
    f.Cause = FileCause::Image;
    f.Image.Cause = cause;
    f.Image.Detail = std::move(detail);
    f.Image.Partition = partition;
    f.ImageName = NamedImage;
    return f;
}

// A drive letter typed with the path: the volume DOS gives it, A: and B: a bare one.
FileFailure PickDrive(char drive, TargetFile& target) {
    std::vector<int> volumes;
    bool bare = false;
    if (const FileFailure f = FatVolumes(target.Path, volumes, bare); Failed(f)) return f;
    const std::string letter = std::string(1, drive) + ":";
    int partition = bare && (drive == 'A' || drive == 'B') ? 0
                    : bare                                 ? -1
                                                           : PartitionOf(drive, volumes);
    if (partition < 0) {
        FileFailure f = ImageFailureOf(ImageCause::NoSuchDrive, letter);
        f.Image.Found = Lettered(volumes, volumes);
        return f;
    }
    if (NamedPartition != 0 && NamedPartition != partition) {
        FileFailure f = ImageFailureOf(ImageCause::NoSuchDrive, letter, NamedPartition);
        f.Image.Found = {std::to_string(partition)};
        return f;
    }
    target.Partition = partition;
    return {};
}

// Every ZOL.EXE the image holds, with their volumes and drive letters where it has
// several; for a path not found, so that the message can say where one is.
std::vector<std::string> ZolExeFiles(const std::string& image) {
    std::vector<int> volumes;
    bool bare = false;
    FatVolumes(image, volumes, bare);
    const std::vector<int> where = volumes.empty() ? std::vector<int>{0} : volumes;
    std::vector<std::string> paths;
    for (const int n : where) {
        ImageFile file;
        const FileFailure f = FindInImage(TargetFile{image, "", n, true}, file);
        const std::string of =
            where.size() > 1 ? " of partition " + Lettered({n}, volumes).front() : "";
        if (!Failed(f)) paths.push_back(file.Path + of);
        if (f.Cause == FileCause::Image && f.Image.Cause == ImageCause::SeveralFound)
            for (const std::string& p : f.Image.Found) paths.push_back(p + of);
    }
    return paths;
}

// --image: the file in the image that --file names there (a DOS path: a drive letter,
// '\', any case, long names; a directory stands for the ZOL.EXE in it), else the one
// ZOL.EXE in it, looked up now so that windows and messages can name it. Without
// --partition, of several FAT volumes the one that holds a ZOL.EXE is taken.
FileFailure FindImageTarget(TargetFile& target) {
    const DosPath dos = ReadDosPath(NamedTarget);
    target = TargetFile{NamedImage, dos.Path, NamedPartition, true};
    if (dos.Drive != 0)
        if (const FileFailure f = PickDrive(dos.Drive, target); Failed(f)) return f;
    ImageFile file;
    FileFailure failure = FindInImage(target, file);
    const auto cause = [&] {
        return failure.Cause == FileCause::Image ? failure.Image.Cause : ImageCause::None;
    };
    if (cause() == ImageCause::SeveralVolumes && target.Partition == 0) {
        std::vector<int> volumes, holders;
        for (const std::string& n : failure.Image.Found) volumes.push_back(std::stoi(n));
        for (const int n : volumes) {
            TargetFile one = target;
            one.Partition = n;
            ImageFile found;
            const FileFailure f = FindInImage(one, found);
            if (!Failed(f) ||
                (f.Cause == FileCause::Image && f.Image.Cause == ImageCause::SeveralFound))
                holders.push_back(n);
        }
        if (holders.size() == 1) {
            target.Partition = holders.front();
            failure = FindInImage(target, file);
        } else if (holders.size() > 1) {
            failure.Image.Detail = target.Inside.empty() ? std::string(TargetName) : target.Inside;
            failure.Image.Found = Lettered(holders, volumes);
        } else if (!target.Inside.empty()) {
            failure = ImageFailureOf(ImageCause::NotFound, target.Inside);
        } else {
            failure.Image.Found = Lettered(volumes, volumes);
        }
    }
    // A directory stands for the ZOL.EXE in it, as on the host.
    if (cause() == ImageCause::NotFound && !target.Inside.empty()) {
        TargetFile inside = target;
        inside.Inside += "/" + std::string(TargetName);
        ImageFile found;
        if (!Failed(FindInImage(inside, found))) {
            target = inside;
            file = found;
            failure = {};
        }
    }
    // A path not found: which ZOL.EXE files the image does hold.
    if (cause() == ImageCause::NotFound && !target.Inside.empty()) {
        failure.Image.Detail = NamedTarget;  // as typed, its drive letter too
        failure.Image.Found = ZolExeFiles(target.Path);
        failure.Image.Holders = true;
    }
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
