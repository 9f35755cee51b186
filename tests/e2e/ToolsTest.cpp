// The tools beside the program, run as a user runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "config/ConfigBlock.h"
#include "tests/support/TempDir.h"

namespace {

struct ToolRun {
    int Exit = -1;
    std::string Out;
};

// The command through the shell in dir, its standard output read and its standard
// error dropped.
ToolRun InDir(const std::string& dir, const std::string& command) {
    ToolRun r;
    FILE* p = popen(("cd '" + dir + "' && " + command + " 2>/dev/null").c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.Out.append(buffer, n);
    const int status = pclose(p);
    r.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace

// makedemoexe takes --help as help, never as the name of the file to write, and
// writes a new file only, with the factory block inside.
TEST(Tools, TheDemoFileMakerTakesHelpAsHelp) {
    const TempDir dir(nullptr, false);
    const std::string exe = ZOLCFG_MAKEDEMO_EXE;
    for (const char* help : {"--help", "-h"}) {
        const ToolRun r = InDir(dir.Path, exe + " " + help);
        EXPECT_EQ(r.Exit, 0) << help;
        EXPECT_EQ(r.Out.rfind("usage: makedemoexe FILE\n", 0), 0u) << r.Out;
    }
    for (const char* wrong : {"", "--bogus", "-x", "a b"})
        EXPECT_EQ(InDir(dir.Path, exe + " " + wrong).Exit, 2) << wrong;
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path)) << "an option was taken for a file name";

    ASSERT_EQ(InDir(dir.Path, exe + " ZOL.EXE").Exit, 0);
    const Bytes made = ReadBytes(dir.Path + "/ZOL.EXE");
    EXPECT_NE(std::search(made.begin(), made.end(), FactoryBlock.begin(), FactoryBlock.end()),
              made.end());
    EXPECT_EQ(InDir(dir.Path, exe + " ZOL.EXE").Exit, 1) << "an existing file was written over";
    EXPECT_EQ(ReadBytes(dir.Path + "/ZOL.EXE"), made);
}
