// The real tools that make and check disk images in the tests (mkfs.fat, mtools,
// sfdisk, fsck.fat, qemu-img, cmp): found along PATH and in the sbin directories, run
// with their output caught, and a test that lacks one skips naming it and its package.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

// The tool's full name along PATH, and in the sbin directories, which a user's PATH
// often leaves out though mkfs.fat and sfdisk live there.
std::optional<std::string> FindTool(const std::string& name);

// Why a test that needs these tools cannot run; empty when it can.
std::string MissingTools(std::initializer_list<const char*> names);

#define REQUIRE_TOOLS(...)                                       \
    do {                                                         \
        const std::string missing = MissingTools({__VA_ARGS__}); \
        if (!missing.empty()) GTEST_SKIP() << missing;           \
    } while (0)

struct ToolResult {
    int Status = -1;     // the exit status; -1 when it did not exit normally
    std::string Output;  // standard output and error
};

// Runs a tool in the current directory (the test's own), its standard input read
// from the file input, and waits for it.
ToolResult RunTool(const std::vector<std::string>& args, const char* input = "/dev/null");

// Runs a tool that must succeed.
#define TOOL(...)                                      \
    do {                                               \
        const ToolResult ran = RunTool({__VA_ARGS__}); \
        ASSERT_EQ(ran.Status, 0) << ran.Output;        \
    } while (0)

// The file as mtools reads it: the oracle for every mapping. MTOOLS_SKIP_CHECK must
// be set (mtools then skips its geometry checks).
Bytes ReadWithMtools(const std::string& image, const std::string& path);

// Fills the directory /FILL of the image (made here) with count small files of one
// cluster and deletes every other one, so that a file copied in next is fragmented.
void LeaveHoles(const std::string& image, int count);

// The offsets (from 0) at which two files differ, as cmp -l lists them.
std::vector<std::uint64_t> ChangedBytes(const std::string& a, const std::string& b);
