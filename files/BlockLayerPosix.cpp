#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/BlockLayer.h"
#include "files/Processes.h"

const char* NbdLibraryName = "libnbd.so.0";
const char* StorageDaemonName = "qemu-storage-daemon";

namespace {

constexpr int StartWaitMs = 15000;  // the daemon's start, a backing chain opened
constexpr int EndWaitMs = 15000;    // its flush and end
constexpr int PollMs = 5;

// libnbd's procedures, as its header declares them (libnbd.h): its API and ABI are
// stable, so these are looked up by name in whatever version is installed.
struct nbd_handle;
struct Nbd {
    void* Library = nullptr;
    nbd_handle* (*Create)() = nullptr;
    void (*Close)(nbd_handle*) = nullptr;
    const char* (*GetError)() = nullptr;
    int (*SetExportName)(nbd_handle*, const char*) = nullptr;
    int (*ConnectUnix)(nbd_handle*, const char*) = nullptr;
    std::int64_t (*GetSize)(nbd_handle*) = nullptr;
    int (*Pread)(nbd_handle*, void*, std::size_t, std::uint64_t, std::uint32_t) = nullptr;
    int (*Pwrite)(nbd_handle*, const void*, std::size_t, std::uint64_t, std::uint32_t) = nullptr;
    int (*Flush)(nbd_handle*, std::uint32_t) = nullptr;
    int (*Shutdown)(nbd_handle*, std::uint32_t) = nullptr;
    std::int64_t (*GetBlockSize)(nbd_handle*, int) = nullptr;
};
constexpr int SizeMinimum = 0;  // LIBNBD_SIZE_MINIMUM

template <class F>
bool Find(void* library, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(library, name));
    return f != nullptr;
}

// libnbd, opened once; nullptr where it is not installed.
const Nbd* Library() {
    static Nbd nbd;
    static const char* opened = nullptr;
    if (opened == NbdLibraryName) return nbd.Library ? &nbd : nullptr;
    opened = NbdLibraryName;
    nbd = Nbd{};
    void* lib = dlopen(NbdLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    if (!Find(lib, "nbd_create", nbd.Create) || !Find(lib, "nbd_close", nbd.Close) ||
        !Find(lib, "nbd_get_error", nbd.GetError) ||
        !Find(lib, "nbd_set_export_name", nbd.SetExportName) ||
        !Find(lib, "nbd_connect_unix", nbd.ConnectUnix) ||
        !Find(lib, "nbd_get_size", nbd.GetSize) || !Find(lib, "nbd_pread", nbd.Pread) ||
        !Find(lib, "nbd_pwrite", nbd.Pwrite) || !Find(lib, "nbd_flush", nbd.Flush) ||
        !Find(lib, "nbd_shutdown", nbd.Shutdown) ||
        !Find(lib, "nbd_get_block_size", nbd.GetBlockSize)) {
        dlclose(lib);
        return nullptr;
    }
    nbd.Library = lib;
    return &nbd;
}

// The daemon's full name along PATH; empty when it is not there.
std::string DaemonPath() {
    const std::string name = StorageDaemonName;
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(at, end - at);
        at = end + 1;
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + name;
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

void SleepMs(int ms) {
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// QEMU's option syntax: a comma inside a value is written twice.
std::string OptionValue(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == ',') out += ',';
    }
    return out;
}

ImageFailure Failure(ImageCause cause, std::string detail) {
    ImageFailure f;
    f.Cause = cause;
    f.Detail = std::move(detail);
    return f;
}

// The daemon's own words from its log: the first line, its program name taken off.
std::string DaemonWords(const std::string& log) {
    std::string text;
    const int fd = open(log.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buffer[1024];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
        close(fd);
    }
    text = text.substr(0, text.find('\n'));
    // "qemu-storage-daemon: --blockdev driver=...: Failed to get ..." -> the last part
    const std::size_t colon = text.rfind(": ");
    if (colon != std::string::npos) text = text.substr(colon + 2);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return text.empty() ? "it ended at once" : text;
}

}  // namespace

struct BlockLayerLink {
    const Nbd* Lib = nullptr;
    nbd_handle* Handle = nullptr;
    pid_t Daemon = -1;
    std::string Dir, Socket, PidFile, Log;
    std::uint64_t Align = 1;  // the export's smallest request: requests are whole ones
    std::uint64_t Size = 0;
};

std::string BlockLayerMissing() {
    if (DaemonPath().empty()) return "qemu-system-common";
    if (!Library()) return "libnbd0";
    return {};
}

namespace {

void RemoveFiles(const BlockLayerLink& link) {
    if (link.Dir.empty()) return;
    for (const std::string& f : {link.Socket, link.PidFile, link.Log}) unlink(f.c_str());
    rmdir(link.Dir.c_str());
}

// Ends the daemon: SIGTERM (it flushes and closes the image), then waits; SIGKILL
// when it does not end in time. True when it ended by itself with status 0.
bool EndDaemon(BlockLayerLink& link) {
    if (link.Daemon <= 0) return true;
    kill(link.Daemon, SIGTERM);
    int status = 0;
    for (int waited = 0;; waited += PollMs) {
        const pid_t r = waitpid(link.Daemon, &status, WNOHANG);
        if (r == link.Daemon) break;
        if (r < 0 && errno != EINTR) {
            link.Daemon = -1;
            return false;
        }
        if (waited >= EndWaitMs) {
            kill(link.Daemon, SIGKILL);
            while (waitpid(link.Daemon, &status, 0) < 0 && errno == EINTR) {
            }
            link.Daemon = -1;
            errno = ETIMEDOUT;
            return false;
        }
        SleepMs(PollMs);
    }
    link.Daemon = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    // QEMU ends by its own handler with status 0; a signal's end is the SIGTERM sent.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) return true;
    errno = EIO;
    return false;
}

void Discard(BlockLayerLink* link) {
    if (link->Handle) link->Lib->Close(link->Handle);
    link->Handle = nullptr;
    EndDaemon(*link);
    RemoveFiles(*link);
    delete link;
}

}  // namespace

ImageFailure StartBlockLayer(const std::string& image, const std::string& format, bool writable,
                             GuestDisk& disk) {
    const std::string daemon = DaemonPath();
    const Nbd* lib = Library();
    if (daemon.empty() || !lib) {
        ImageFailure f = Failure(ImageCause::NeedsBlockLayer, "");
        f.Missing = daemon.empty() ? "qemu-system-common" : "libnbd0";
        return f;
    }
    auto* link = new BlockLayerLink;
    link->Lib = lib;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zolcfg-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        const int error = errno;
        delete link;
        ImageFailure f = Failure(ImageCause::IoError, "");
        f.Error = error;
        return f;
    }
    link->Dir = name.data();
    link->Socket = link->Dir + "/nbd";
    link->PidFile = link->Dir + "/pid";
    link->Log = link->Dir + "/log";
    const std::string readOnly = writable ? "off" : "on";
    const std::vector<std::string> args = {
        daemon,
        "--blockdev",
        "driver=file,node-name=file,filename=" + OptionValue(image) + ",read-only=" + readOnly,
        "--blockdev",
        "driver=" + OptionValue(format) + ",node-name=disk,file=file,read-only=" + readOnly,
        "--nbd-server",
        "addr.type=unix,addr.path=" + OptionValue(link->Socket),
        "--export",
        std::string("type=nbd,id=export,node-name=disk,name=disk,writable=") +
            (writable ? "on" : "off"),
        "--pidfile",
        link->PidFile,
    };
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int log = open(link->Log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = getpid();
    const pid_t pid = log >= 0 && null >= 0 ? fork() : -1;
    if (pid == 0) {
        EndWithParent(parent);
        dup2(null, 0);
        dup2(null, 1);
        dup2(log, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    const int forkError = errno;
    if (log >= 0) close(log);
    if (null >= 0) close(null);
    if (pid < 0) {
        Discard(link);
        ImageFailure f = Failure(ImageCause::IoError, "");
        f.Error = forkError;
        return f;
    }
    link->Daemon = pid;
    // The daemon writes its pid file once its export listens.
    for (int waited = 0;; waited += PollMs) {
        struct stat info;
        if (stat(link->PidFile.c_str(), &info) == 0) break;
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid || waited >= StartWaitMs) {
            link->Daemon = waited >= StartWaitMs ? pid : -1;
            const std::string words =
                waited >= StartWaitMs ? "it did not start in time" : DaemonWords(link->Log);
            Discard(link);
            // QEMU's locks: "Failed to get "write" lock" while another holds the image.
            if (words.find("lock") != std::string::npos) return Failure(ImageCause::InUse, words);
            return Failure(ImageCause::BlockLayerFailed, words);
        }
        SleepMs(PollMs);
    }
    link->Handle = lib->Create();
    if (!link->Handle || lib->SetExportName(link->Handle, "disk") != 0 ||
        lib->ConnectUnix(link->Handle, link->Socket.c_str()) != 0) {
        const std::string words = lib->GetError() ? lib->GetError() : "no connection";
        Discard(link);
        return Failure(ImageCause::BlockLayerFailed, words);
    }
    const std::int64_t size = lib->GetSize(link->Handle);
    if (size < 0) {
        const std::string words = lib->GetError() ? lib->GetError() : "no size";
        Discard(link);
        return Failure(ImageCause::BlockLayerFailed, words);
    }
    const std::int64_t align = lib->GetBlockSize(link->Handle, SizeMinimum);
    link->Align = align > 1 && (align & (align - 1)) == 0 ? static_cast<std::uint64_t>(align) : 1;
    link->Size = static_cast<std::uint64_t>(size);
    disk = GuestDisk{};
    disk.Format = DiskFormat::BlockLayer;
    disk.Size = static_cast<std::uint64_t>(size);
    disk.FileSize = disk.Size;
    disk.Link = link;
    return {};
}

bool EndBlockLayer(GuestDisk& disk) {
    BlockLayerLink* link = disk.Link;
    disk.Link = nullptr;
    if (!link) return true;
    bool ok = true;
    if (link->Handle) {
        ok = link->Lib->Shutdown(link->Handle, 0) == 0;
        link->Lib->Close(link->Handle);
        link->Handle = nullptr;
    }
    const bool ended = EndDaemon(*link);
    const int error = errno;
    RemoveFiles(*link);
    delete link;
    if (!ended) errno = error;
    if (!ok && ended) errno = EIO;
    return ok && ended;
}

namespace {

// The whole requests around [offset, offset + count): from, and its length.
void Widen(const BlockLayerLink& link, std::uint64_t offset, std::size_t count, std::uint64_t& from,
           std::size_t& length) {
    from = offset / link.Align * link.Align;
    const std::uint64_t to =
        std::min(link.Size, (offset + count + link.Align - 1) / link.Align * link.Align);
    length = static_cast<std::size_t>(to - from);
}

}  // namespace

bool BlockLayerRead(BlockLayerLink& link, std::uint64_t offset, std::uint8_t* buffer,
                    std::size_t count) {
    std::uint64_t from;
    std::size_t length;
    Widen(link, offset, count, from, length);
    if (from == offset && length == count) {
        if (link.Lib->Pread(link.Handle, buffer, count, offset, 0) == 0) return true;
    } else {
        std::vector<std::uint8_t> whole(length);
        if (link.Lib->Pread(link.Handle, whole.data(), length, from, 0) == 0) {
            std::memcpy(buffer, whole.data() + (offset - from), count);
            return true;
        }
    }
    errno = EIO;
    return false;
}

bool BlockLayerWrite(BlockLayerLink& link, std::uint64_t offset, const std::uint8_t* buffer,
                     std::size_t count) {
    std::uint64_t from;
    std::size_t length;
    Widen(link, offset, count, from, length);
    std::vector<std::uint8_t> whole;
    const std::uint8_t* out = buffer;
    if (from != offset || length != count) {
        whole.resize(length);
        if (link.Lib->Pread(link.Handle, whole.data(), length, from, 0) != 0) {
            errno = EIO;
            return false;
        }
        std::memcpy(whole.data() + (offset - from), buffer, count);
        out = whole.data();
    }
    if (link.Lib->Pwrite(link.Handle, out, length, from, 0) == 0 &&
        link.Lib->Flush(link.Handle, 0) == 0)
        return true;
    errno = EIO;
    return false;
}
