// A real DOS as the oracle: DOSBox 0.74, headless, its commands in [autoexec]. DOS
// copies out of the image what zolcfg patched there, and zolcfg patches in place a
// ZOL.EXE that DOS itself wrote; each copy that comes out is compared byte for byte.
// DOSBox takes no lock on an image it mounts: while it holds one open, zolcfg
// refuses to write it, naming DOSBox, and still reads it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "config/ConfigBlock.h"
#include "tests/e2e/ProgramFacts.h"
#include "tests/e2e/PtyScreen.h"
#include "tests/support/ImageTools.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

constexpr std::size_t BlockAt = 5060;

Bytes Exe() {
    return FillerWith(20000, BlockAt, Bytes(FactoryBlock.begin(), FactoryBlock.end()), 61);
}

Bytes Patched() {
    Bytes b = Exe();
    b[BlockAt + offsetof(ConfigBlockImage, MarkCol)] = 42;
    return b;
}

using Outcome = ScriptRun;

// A hard disk DOSBox mounts with -size 512,63,16,CYL: one FAT16 partition at sector 63.
constexpr int Cylinders = 40;
const std::string HardDiskSize = "512,63,16," + std::to_string(Cylinders);

struct Dos : testing::Test {
    TempDir Dir;
    EnvSetting SkipCheck{"MTOOLS_SKIP_CHECK", "1"};

    // Runs DOSBox on these commands, exit appended; D: is the directory out.
    void RunDos(const std::vector<std::string>& commands) {
        WriteConfig(commands, true);
        mkdir("out", 0755);
        const ToolResult ran =
            RunTool({"timeout", "60", "env", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                     "HOME=" + Dir.Path, "dosbox", "-conf", "dos.conf"});
        ASSERT_EQ(ran.Status, 0) << ran.Output;
    }

    void WriteConfig(const std::vector<std::string>& commands, bool exit) {
        std::string conf = "[mixer]\nnosound=true\n[dos]\nkeyboardlayout=none\n[autoexec]\n";
        conf += "mount d " + Dir.Path + "/out\n";
        for (const std::string& c : commands) conf += c + "\n";
        if (exit) conf += "exit\n";
        WriteBytes("dos.conf", Bytes(conf.begin(), conf.end()));
    }

    void MakeHardDisk() {
        TOOL("truncate", "-s", std::to_string(512ull * 63 * 16 * Cylinders), "hd.img");
        const std::string table = "label: dos\nstart=63, type=6\n";
        WriteBytes("layout", Bytes(table.begin(), table.end()));
        ASSERT_EQ(RunTool({"sfdisk", "-q", "hd.img"}, "layout").Status, 0);
        TOOL("mkfs.fat", "-F", "16", "--offset", "63", "hd.img",
             std::to_string((512ull * 63 * 16 * Cylinders - 63 * 512) / 1024));
    }
};

}  // namespace

TEST_F(Dos, DosReadsWhatZolcfgPatched) {
    REQUIRE_TOOLS("dosbox", "mkfs.fat", "mcopy", "mmd", "sfdisk", "timeout");
    TOOL("mkfs.fat", "-C", "fd.img", "1440");
    MakeHardDisk();
    WriteBytes("ZOL.EXE", Exe());
    TOOL("mmd", "-i", "fd.img", "::/ZOL");
    TOOL("mcopy", "-i", "fd.img", "ZOL.EXE", "::/ZOL/ZOL.EXE");
    TOOL("mmd", "-i", "hd.img@@32256", "::/UTILS");
    TOOL("mcopy", "-i", "hd.img@@32256", "ZOL.EXE", "::/UTILS/ZOL.EXE");
    for (const char* image : {"fd.img", "hd.img"}) {
        const Outcome r = RunScripted({"--set", "MarkCol=42", "--image", Dir.Path + "/" + image});
        EXPECT_EQ(r.Exit, 0) << r.Err;
    }
    RunDos({"imgmount a " + Dir.Path + "/fd.img -t floppy",
            "imgmount c " + Dir.Path + "/hd.img -size " + HardDiskSize,
            "copy a:\\zol\\zol.exe d:\\floppy.exe", "copy c:\\utils\\zol.exe d:\\hard.exe"});
    EXPECT_EQ(ReadBytes("out/FLOPPY.EXE"), Patched());
    EXPECT_EQ(ReadBytes("out/HARD.EXE"), Patched());
}

// DOS's own writing: a chain fragmented around files it deleted, deleted entries,
// DOS's dates; zolcfg patches it where it lies, and DOS reads the change back.
TEST_F(Dos, ZolcfgPatchesWhatDosWrote) {
    REQUIRE_TOOLS("dosbox", "mkfs.fat", "sfdisk", "timeout", "cmp");
    MakeHardDisk();
    mkdir("out", 0755);
    WriteBytes("out/ZOL.EXE", Exe());
    WriteBytes("out/SMALL.TXT", Bytes(3000, 'x'));
    std::vector<std::string> commands = {"imgmount c " + Dir.Path + "/hd.img -size " + HardDiskSize,
                                         "md c:\\utils"};
    for (int i = 0; i < 6; ++i) commands.push_back("copy d:\\small.txt c:\\f" + std::to_string(i));
    for (int i = 0; i < 6; i += 2) commands.push_back("del c:\\f" + std::to_string(i));
    commands.push_back("copy d:\\zol.exe c:\\utils\\zol.exe");
    RunDos(commands);
    TOOL("cp", "hd.img", "before.img");
    const Outcome r = RunScripted({"--set", "MarkCol=42", "--image", Dir.Path + "/hd.img"});
    ASSERT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(ChangedBytes("before.img", "hd.img").size(), 1u);
    RunDos({"imgmount c " + Dir.Path + "/hd.img -size " + HardDiskSize,
            "copy c:\\utils\\zol.exe d:\\back.exe"});
    EXPECT_EQ(ReadBytes("out/BACK.EXE"), Patched());
}

TEST_F(Dos, AnImageDosHoldsOpenIsNotWritten) {
    REQUIRE_TOOLS("dosbox", "mkfs.fat", "mcopy", "cmp");
    TOOL("mkfs.fat", "-C", "db.img", "1440");
    WriteBytes("ZOL.EXE", Exe());
    TOOL("mcopy", "-i", "db.img", "ZOL.EXE", "::/ZOL.EXE");
    mkdir("out", 0755);
    WriteConfig({"imgmount a " + Dir.Path + "/db.img -t floppy", "pause"}, false);
    const std::string home = "HOME=" + Dir.Path;
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", home,
                                    "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string conf = Dir.Path + "/dos.conf";
    const char* argv[] = {"dosbox", "-conf", conf.c_str(), nullptr};
    const std::optional<std::string> dosbox = FindTool("dosbox");
    pid_t pid = -1;
    ASSERT_EQ(
        posix_spawn(&pid, dosbox->c_str(), nullptr, nullptr, const_cast<char**>(argv), envp.data()),
        0);
    const struct Ended {
        pid_t Pid;
        ~Ended() {
            kill(Pid, SIGKILL);
            int status;
            while (waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    } ended{pid};
    // Until DOSBox holds the image open (its descriptors name it).
    const std::string image = Dir.Path + "/db.img";
    bool open = false;
    for (int i = 0; i < 200 && !open; ++i) {
        const ToolResult fds =
            RunTool({"sh", "-c", "ls -l /proc/" + std::to_string(pid) + "/fd 2>/dev/null"});
        open = fds.Output.find(image) != std::string::npos;
        if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(open) << "DOSBox did not mount the image";
    TOOL("cp", "db.img", "before.img");
    Outcome r = RunScripted({"--set", "MarkCol=42", "--image", image});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err, "zolcfg: " + image + " is open in dosbox (pid " + std::to_string(pid) +
                         "); close it first\n");
    EXPECT_TRUE(ChangedBytes("before.img", "db.img").empty());
    r = RunScripted({"--get", "MarkCol", "--image", image});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "5\n");
}
