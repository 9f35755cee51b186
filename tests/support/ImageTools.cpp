#include "tests/support/ImageTools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace {

// The tools and the packages that bring them, for the skip's reason.
struct Tool {
    const char* Name;
    const char* Package;
};
constexpr Tool Tools[] = {
    {"mkfs.fat", "dosfstools"},
    {"fsck.fat", "dosfstools"},
    {"mcopy", "mtools"},
    {"mmd", "mtools"},
    {"mdel", "mtools"},
    {"sfdisk", "fdisk"},
    {"qemu-img", "qemu-utils"},
    {"cmp", "diffutils"},
    {"qemu-system-x86_64", "qemu-system-x86"},
    {"qemu-io", "qemu-utils"},
    {"qemu-storage-daemon", "qemu-system-common"},
    {"dosbox", "dosbox"},
    {"gzip", "gzip"},
};

}  // namespace

// The tool's full name along PATH, and in the sbin directories, which a user's PATH
// often leaves out though mkfs.fat and sfdisk live there.
std::optional<std::string> FindTool(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";  // also when a test has no PATH
    std::stringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty()) continue;
        const std::string full = dir + "/" + name;
        if (access(full.c_str(), X_OK) == 0) return full;
    }
    return std::nullopt;
}

// Why a test that needs these tools cannot run; empty when it can.
std::string MissingTools(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (FindTool(name)) continue;
        for (const Tool& t : Tools)
            if (std::strcmp(t.Name, name) == 0)
                return std::string("needs ") + name + " (Debian package " + t.Package + ")";
        return std::string("needs ") + name;
    }
    return {};
}

// Runs a tool in the current directory (the test's own), its standard input read
// from the file input, and waits for it.
ToolResult RunTool(const std::vector<std::string>& args, const char* input) {
    ToolResult result;
    const std::optional<std::string> tool = FindTool(args.at(0));
    if (!tool) {
        result.Output = args[0] + ": not found";
        return result;
    }
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    const int spawned = posix_spawn(&pid, tool->c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        result.Output.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    if (spawned != 0) return result;
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.Status = WEXITSTATUS(status);
    return result;
}

// The file as mtools reads it: the oracle for every mapping.
Bytes ReadWithMtools(const std::string& image, const std::string& path) {
    const ToolResult ran = RunTool({"mcopy", "-n", "-o", "-i", image, "::" + path, "oracle.out"});
    EXPECT_EQ(ran.Status, 0) << ran.Output;
    Bytes bytes = ReadBytes("oracle.out");
    unlink("oracle.out");
    return bytes;
}

// The offsets (from 0) at which two files differ, as cmp -l lists them.
std::vector<std::uint64_t> ChangedBytes(const std::string& a, const std::string& b) {
    const ToolResult ran = RunTool({"cmp", "-l", a, b});
    EXPECT_TRUE(ran.Status == 0 || ran.Status == 1) << ran.Output;
    std::vector<std::uint64_t> offsets;
    std::istringstream lines(ran.Output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::uint64_t offset;
        if (fields >> offset) offsets.push_back(offset - 1);
    }
    return offsets;
}

void LeaveHoles(const std::string& image, int count) {
    TOOL("mmd", "-i", image, "::/FILL");
    std::vector<std::string> copy = {"mcopy", "-i", image}, remove = {"mdel", "-i", image};
    for (int i = 0; i < count; ++i) {
        const std::string name = "F" + std::to_string(i);
        WriteBytes(name, Filler(500, static_cast<std::uint32_t>(i + 1)));
        copy.push_back(name);
        if (i % 2 == 0) remove.push_back("::/FILL/" + name);
    }
    copy.push_back("::/FILL/");
    const ToolResult copied = RunTool(copy);
    ASSERT_EQ(copied.Status, 0) << copied.Output;
    const ToolResult removed = RunTool(remove);
    ASSERT_EQ(removed.Status, 0) << removed.Output;
}
