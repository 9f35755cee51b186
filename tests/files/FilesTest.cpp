/*
 * Exercises byte search, file-name matching, the search for a file along directories, and file
 * calls with injected faults, mostly on real files in a temporary directory. A TempDir comes first
 * in such a test because relative names then resolve inside it; some tests move on into a
 * subdirectory to get an empty current directory. The candidate order is checked on plain strings
 * and then on disk, with PATH passed as an argument or set in the environment. The fault setting
 * and call counts outlive a single test, so the tests using them call ResetFileIo before setting a
 * fault and again at the end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "files/FileIo.h"
#include "files/Files.h"
#include "tests/support/TempDir.h"

namespace {

// Takes just the characters the view covers, so no terminating zero gets into a buffer or pattern;
// an empty text gives an empty vector.
Bytes Of(std::string_view text) { return Bytes(text.begin(), text.end()); }

void Touch(const std::string& path) { WriteBytes(path, Of("x")); }

}  // namespace

TEST(SearchBytes, FindsTheFirstPlaceWithinTheGivenLength) {
    struct Case {
        const char* What;
        std::string Buffer;
        std::uint16_t Length;  // how much of Buffer is searched
        std::string Pattern;
        // A hit at offset 0 is a success, so a result has to be compared with NoMatch, not tested
        // for zero.
        std::uint16_t Expected;
    };
    // After a failed start the search must go on one place further, not behind the bytes it
    // compared. For "aab" in "aaaab", start 0 fails on its third byte; jumping to 3 would miss the
    // match at 2.
    const Case cases[] = {
        {"at the start", "abcdef", 6, "abc", 0},
        {"in the middle", "xxabcx", 6, "abc", 2},
        {"at the very end", "xxxabc", 6, "abc", 3},
        {"the whole buffer", "abc", 3, "abc", 0},
        {"first of two", "abcabc", 6, "abc", 0},
        {"after false starts", "aaaab", 5, "aab", 2},
        {"first byte found, rest differs", "abxabd", 6, "abd", 3},
        {"one byte", "xyz", 3, "z", 2},
        {"absent", "abcdef", 6, "xyz", NoMatch},
        {"only a prefix at the end", "xxxab", 5, "abc", NoMatch},
        {"behind the length", "xxxabc", 5, "abc", NoMatch},
        {"pattern length 0", "abc", 3, "", NoMatch},
        {"buffer shorter than pattern", "ab", 2, "abc", NoMatch},
        {"empty buffer", "", 0, "a", NoMatch},
    };
    for (const Case& c : cases) {
        const Bytes buffer = Of(c.Buffer), pattern = Of(c.Pattern);
        // The length passed is the case's own, not the buffer's size. In "behind the length" the
        // match at 3 needs byte 5, but with length 5 the last byte searched is byte 4.
        EXPECT_EQ(SearchBytes(buffer.data(), c.Length, pattern.data(),
                              static_cast<std::uint16_t>(pattern.size())),
                  c.Expected)
            << c.What;
    }
}

// 65535 is the largest length a 16-bit count can hold. The pattern has 1 + 22 = 23 bytes, so its
// last possible start is 65535 - 23 = 65512.
TEST(SearchBytes, ReachesTheLastPlaceOfAFullSizeBuffer) {
    Bytes buffer = Filler(65535);
    const Bytes pattern = Of("\x37pattern-of-some-length");
    const auto size = static_cast<std::uint16_t>(pattern.size());
    const auto last = static_cast<std::uint16_t>(buffer.size() - size);
    // Shows that the filler does not contain the pattern by itself, so the hit below can come only
    // from the copy.
    EXPECT_EQ(SearchBytes(buffer.data(), 65535, pattern.data(), size), NoMatch);
    std::copy(pattern.begin(), pattern.end(), buffer.begin() + last);
    EXPECT_EQ(SearchBytes(buffer.data(), 65535, pattern.data(), size), last);
    // One byte less moves the last possible start to 65511, and the copy's final byte lies outside
    // the searched length.
    EXPECT_EQ(SearchBytes(buffer.data(), 65534, pattern.data(), size), NoMatch);
}

TEST(FileExists, OnlyRegularFilesAfterFollowingLinks) {
    TempDir dir;
    Touch("file");
    MakeDir("dir");
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    ASSERT_EQ(symlink("file", "linkToFile"), 0);
    ASSERT_EQ(symlink("dir", "linkToDir"), 0);
    ASSERT_EQ(symlink("nothing", "dangling"), 0);
    ASSERT_EQ(symlink("/dev/null", "device"), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The relative name fits the small fixed array in sockaddr_un; a full path below the temporary
    // directory might not.
    std::strcpy(addr.sun_path, "socket");
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Closing the descriptor does not remove the name that bind made, so "socket" is still there
    // to be checked.
    close(sock);

    const std::pair<const char*, bool> cases[] = {
        {"file", true},      {"linkToFile", true}, {dir.Path.c_str(), false}, {"", false},
        {"missing", false},  {"dir", false},       {"fifo", false},           {"linkToDir", false},
        {"dangling", false}, {"device", false},    {"socket", false},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(FileExists(name), expected) << name;
}

TEST(MatchFileName, ExactNameWinsThenTheFirstCaseVariantByBytes) {
    struct Case {
        std::vector<std::string> Files;  // regular files to make
        std::vector<std::string> Dirs;   // directories to make
        std::string Name;
        std::optional<std::string> Expected;
    };
    // Where the exact name is no regular file, variants compete in byte order: 'Z' (0x5A) sorts
    // before 'z' (0x7A), so "Zol.Exe" beats both "zOL.EXE" and "zol.exe". A directory is passed
    // over even if it sorts first or has the exact name.
    const Case cases[] = {
        {{"ZOL.EXE", "zol.exe"}, {}, "ZOL.EXE", "ZOL.EXE"},
        {{"zol.exe"}, {}, "ZOL.EXE", "zol.exe"},
        {{"zol.exe", "Zol.Exe", "zOL.EXE"}, {}, "ZOL.EXE", "Zol.Exe"},
        {{"zol.exe"}, {"Zol.exe"}, "ZOL.EXE", "zol.exe"},  // a directory is no match
        {{"zol.exe"}, {"ZOL.EXE"}, "ZOL.EXE", "zol.exe"},
        {{"sub/zol.exe"}, {"sub"}, "sub/ZOL.EXE", "sub/zol.exe"},
        {{"zol.ex"}, {}, "ZOL.EXE", std::nullopt},
        {{"zol.exe"}, {}, "missing/ZOL.EXE", std::nullopt},
        {{}, {}, "", std::nullopt},
    };
    for (const Case& c : cases) {
        TempDir inner;
        // Directories come before files because "sub/zol.exe" needs its directory to exist.
        for (const auto& d : c.Dirs) MakeDir(d);
        for (const auto& f : c.Files) Touch(f);
        // The marker proves that a failed match leaves the output alone. LocateFileAlong differs:
        // on failure it stores the name asked for.
        std::string found = "untouched";
        EXPECT_EQ(MatchFileName(c.Name, found), c.Expected.has_value()) << c.Name;
        EXPECT_EQ(found, c.Expected.value_or("untouched")) << c.Name;
    }
}

TEST(MatchFileName, SaysWhyNothingWasFound) {
    struct Case {
        const char* What;
        // The lambdas capture nothing, so they convert to a plain function pointer. An ASSERT
        // failing inside one leaves just that lambda, and the checks after the call still run.
        void (*Make)();
        const char* Name;
        int Error;
    };
    const Case cases[] = {
        {"a file", [] { Touch("ZOL.EXE"); }, "ZOL.EXE", 0},
        {"nothing", [] {}, "ZOL.EXE", ENOENT},
        {"a directory", [] { MakeDir("ZOL.EXE"); }, "ZOL.EXE", EISDIR},
        {"a directory in another case", [] { MakeDir("zol.exe"); }, "ZOL.EXE", EISDIR},
        {"a FIFO", [] { ASSERT_EQ(mkfifo("Zol.Exe", 0644), 0); }, "ZOL.EXE", ENXIO},
        {"a device", [] { ASSERT_EQ(symlink("/dev/null", "ZOL.EXE"), 0); }, "ZOL.EXE", ENXIO},
        {"a dangling link", [] { ASSERT_EQ(symlink("nothing", "ZOL.EXE"), 0); }, "ZOL.EXE", ENOENT},
        {"a file in another case beside a directory",
         [] {
             MakeDir("ZOL.EXE");
             Touch("zol.exe");
         },
         "ZOL.EXE", 0},
        {"a missing directory", [] {}, "missing/ZOL.EXE", ENOENT},
        {"a file taken for a directory", [] { Touch("file"); }, "file/ZOL.EXE", ENOTDIR},
    };
    for (const Case& c : cases) {
        TempDir dir;
        c.Make();
        std::string found;
        // No case expects -1, so a lookup that forgot to set the error would fail here.
        int error = -1;
        EXPECT_EQ(MatchFileName(c.Name, found, error), c.Error == 0) << c.What;
        EXPECT_EQ(error, c.Error) << c.What;
    }
    // The lookup tells the error of the name here, not of the PATH entries after it.
    TempDir dir;
    MakeDir("ZOL.EXE");
    MakeDir("p");
    // Gives the PATH entry a different error, ENXIO, from the EISDIR of the current directory, so
    // the check can tell which one was reported.
    ASSERT_EQ(mkfifo("p/ZOL.EXE", 0644), 0);
    const EnvSetting path("PATH", (dir.Path + "/p").c_str());
    std::string fullName;
    int error = -1;
    EXPECT_FALSE(LocateFile("ZOL.EXE", fullName, error));
    EXPECT_EQ(error, EISDIR);
    // The FIFO still holds the exact name in p, so the match is the variant beside it. Success
    // must also replace the earlier EISDIR with 0.
    Touch("p/zol.exe");
    EXPECT_TRUE(LocateFile("ZOL.EXE", fullName, error));
    EXPECT_EQ(fullName, dir.Path + "/p/zol.exe");
    EXPECT_EQ(error, 0);
}

TEST(LocateFile, CandidatesComeFromTheOwnDirectoryAndPathEntriesInOrder) {
    struct Case {
        std::string OwnDir;
        const char* Path;
        std::vector<std::string> Expected;
    };
    // The bare name comes first, then the own directory, which is prefixed as given and so must
    // end in '/'. Path entries get a '/' only where they lack one: "/usr/dos::/util/" yields two
    // candidates, the empty entry between the colons yields none.
    const Case cases[] = {
        {"/opt/zol/",
         "/usr/dos::/util/",
         {"ZOL.EXE", "/opt/zol/ZOL.EXE", "/usr/dos/ZOL.EXE", "/util/ZOL.EXE"}},
        {"", ":a:", {"ZOL.EXE", "a/ZOL.EXE"}},
        {"/x/", "::", {"ZOL.EXE", "/x/ZOL.EXE"}},
        {"/x/", "", {"ZOL.EXE", "/x/ZOL.EXE"}},
        {"/x/", nullptr, {"ZOL.EXE", "/x/ZOL.EXE"}},
        {"", "/a;b", {"ZOL.EXE", "/a;b/ZOL.EXE"}},  // ';' is no separator here
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocateCandidates("ZOL.EXE", c.OwnDir, c.Path), c.Expected)
            << c.OwnDir << " " << (c.Path ? c.Path : "(no PATH)");
    EXPECT_TRUE(LocateCandidates("", "/x/", "/a").empty());
}

TEST(LocateFile, TriesCurrentThenOwnDirectoryThenPathInOrder) {
    TempDir dir;
    const std::string own = dir.Path + "/own/", p1 = dir.Path + "/p1", p2 = dir.Path + "/p2";
    for (const auto& d : {own, p1, p2}) MakeDir(d);
    MakeDir("cwd");
    // Moves away from the directory that holds own, p1 and p2, so the bare "ZOL.EXE" names a
    // separate place. The other names are absolute and still hold after the move.
    ASSERT_EQ(chdir("cwd"), 0);
    struct Case {
        const char* What;
        std::vector<std::string> Files;
        std::string OwnDir;
        const char* Path;
        std::optional<std::string> Expected;
    };
    // These strings must outlive the table, which keeps just their c_str() pointers.
    const std::string path12 = p1 + ":" + p2, pathEmpties = ":" + p1 + "::" + p2 + ":",
                      pathSlash = p1 + "/";
    const Case cases[] = {
        {"current first",
         {"ZOL.EXE", own + "ZOL.EXE", p1 + "/ZOL.EXE"},
         own,
         path12.c_str(),
         "ZOL.EXE"},
        {"own before PATH",
         {own + "ZOL.EXE", p1 + "/ZOL.EXE"},
         own,
         path12.c_str(),
         own + "ZOL.EXE"},
        {"PATH in order", {p1 + "/ZOL.EXE", p2 + "/ZOL.EXE"}, own, path12.c_str(), p1 + "/ZOL.EXE"},
        {"later PATH entry", {p2 + "/ZOL.EXE"}, own, path12.c_str(), p2 + "/ZOL.EXE"},
        {"empty entries skipped", {p2 + "/ZOL.EXE"}, own, pathEmpties.c_str(), p2 + "/ZOL.EXE"},
        {"entry ending in /", {p1 + "/ZOL.EXE"}, own, pathSlash.c_str(), p1 + "/ZOL.EXE"},
        {"case variant on PATH", {p2 + "/Zol.exe"}, own, path12.c_str(), p2 + "/Zol.exe"},
        {"case variant in own",
         {own + "zol.exe", p1 + "/ZOL.EXE"},
         own,
         path12.c_str(),
         own + "zol.exe"},
        {"no own directory",
         {own + "ZOL.EXE", p2 + "/ZOL.EXE"},
         "",
         path12.c_str(),
         p2 + "/ZOL.EXE"},
        {"no PATH", {p1 + "/ZOL.EXE"}, own, nullptr, std::nullopt},
        {"nowhere", {}, own, path12.c_str(), std::nullopt},
        {"only empty entries", {}, own, "::", std::nullopt},
    };
    for (const Case& c : cases) {
        for (const auto& f : c.Files) Touch(f);
        // The old value must be replaced in either outcome: by the path found, or by the bare name
        // when nothing is found.
        std::string fullName = "stale";
        EXPECT_EQ(LocateFileAlong("ZOL.EXE", c.OwnDir, c.Path, fullName), c.Expected.has_value())
            << c.What;
        EXPECT_EQ(fullName, c.Expected.value_or("ZOL.EXE")) << c.What;
        // The cases share one set of directories, so a file left behind could win in a later case.
        for (const auto& f : c.Files) unlink(f.c_str());
    }
}

// Each directory is read once whatever names lead to it (a symbolic link, the own
// directory on PATH, an entry twice), and none after the first that holds the file.
TEST(LocateFile, ReadsEachDirectoryOnceAndStopsAtTheFirstMatch) {
    TempDir dir;
    for (const char* d : {"cwd", "own", "a", "b", "c"}) MakeDir(d);
    ASSERT_EQ(symlink("a", "to-a"), 0);
    ASSERT_EQ(chdir("cwd"), 0);
    const std::string own = dir.Path + "/own/", a = dir.Path + "/a", b = dir.Path + "/b",
                      c = dir.Path + "/c";
    // Holds a four times over: plainly, through the link, and with a closing slash, plus own
    // without its slash and the current directory again at the end. Comparing the spellings alone
    // would not reveal the link as a repeat.
    const std::string path = a + ":" + dir.Path + "/to-a:" + dir.Path + "/own:" + a + "/:" + b +
                             ":" + c + ":" + dir.Path + "/cwd";
    // The miss has to run first, because the file made for the hit is not removed afterwards.
    for (const bool found : {false, true}) {
        SCOPED_TRACE(found ? "found in b" : "found nowhere");
        if (found) Touch(b + "/Zol.Exe");  // a case variant: b's entries are read
        DirectoryOpens opens({dir.Path + "/cwd", own, a, b, c});
        std::string fullName;
        int error = -1;
        EXPECT_EQ(LocateFileAlong("ZOL.EXE", own, path.c_str(), fullName, &error), found);
        EXPECT_EQ(fullName, found ? b + "/Zol.Exe" : "ZOL.EXE");
        EXPECT_EQ(error, ENOENT) << "the first candidate's error";
        // On a hit in b, c stays unread because it comes later in PATH; the four directories up to
        // b are read once in both rounds.
        EXPECT_EQ(opens.Counts(), (std::vector<int>{1, 1, 1, 1, found ? 0 : 1}));
    }
}

TEST(LocateFile, EmptyNameAndDirectoriesAreNeverFound) {
    TempDir dir;
    MakeDir("p/ZOL.EXE");
    MakeDir("ZOL.EXE");
    const std::string path = dir.Path + "/p";
    std::string fullName = "stale";
    EXPECT_FALSE(LocateFileAlong("", "", path.c_str(), fullName));
    EXPECT_EQ(fullName, "");
    // Own and current directory are the same place here, and there as well as in p the exact name
    // belongs to a directory, so the search ends with the bare name.
    EXPECT_FALSE(LocateFileAlong("ZOL.EXE", dir.Path + "/", path.c_str(), fullName));
    EXPECT_EQ(fullName, "ZOL.EXE");
}

TEST(LocateFile, TakesOnlyTheVariableNamedPathExactly) {
    TempDir dir;
    MakeDir("inPath");
    MakeDir("inXPath");
    MakeDir("inLower");
    MakeDir("cwd");
    Touch("inXPath/ZOL.EXE");
    Touch("inLower/ZOL.EXE");
    ASSERT_EQ(chdir("cwd"), 0);
    // Both decoy variables lead to a real ZOL.EXE, so matching PATH by its ending or without
    // regard to case would find a file where none is expected.
    const EnvSetting xpath("XPATH", (dir.Path + "/inXPath").c_str());
    const EnvSetting lower("path", (dir.Path + "/inLower").c_str());
    const EnvSetting path("PATH", (dir.Path + "/inPath").c_str());
    std::string fullName;
    EXPECT_FALSE(LocateFile("ZOL.EXE", fullName));
    Touch(dir.Path + "/inPath/ZOL.EXE");
    EXPECT_TRUE(LocateFile("ZOL.EXE", fullName));
    EXPECT_EQ(fullName, dir.Path + "/inPath/ZOL.EXE");
}

TEST(ProgramDirectory, IsTheRunningExecutablesDirectory) {
    const std::string own = ProgramDirectory();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.back(), '/');
    // Depends on the test program being called kit_tests; renaming it breaks this check.
    EXPECT_TRUE(FileExists(own + "kit_tests")) << own;
}

TEST(ProgramDirectory, FromArgv0IsItsDirectoryOrTheFirstAlongPathWithSuchAProgram) {
    TempDir dir;
    MakeDir(dir.Path + "/plain");
    MakeDir(dir.Path + "/bin");
    Touch(dir.Path + "/plain/zolcfg");  // not executable: a shell passes it by
    Touch(dir.Path + "/bin/zolcfg");
    ASSERT_EQ(chmod((dir.Path + "/bin/zolcfg").c_str(), 0755), 0);
    Touch(dir.Path + "/zolcfg");  // the current directory: not searched for a bare name
    ASSERT_EQ(chmod((dir.Path + "/zolcfg").c_str(), 0755), 0);
    // Starts with an empty entry, then a directory that does not exist, then one whose zolcfg is
    // not executable, so all three must be passed over to reach bin.
    const std::string path = ":" + dir.Path + "/none:" + dir.Path + "/plain:" + dir.Path + "/bin";
    const std::string plainOnly = dir.Path + "/plain";
    struct Case {
        const char* Argv0;
        const char* Path;
        std::string Want;
    };
    // A name with a slash is just cut after the last one: the test creates neither "/opt/zol/bin"
    // nor "tools", yet both are returned. A bare name without a suitable PATH entry gives an empty
    // string.
    const Case cases[] = {
        {"/opt/zol/bin/zolcfg", path.c_str(), "/opt/zol/bin/"},
        {"tools/zolcfg", path.c_str(), "tools/"},
        {"zolcfg", path.c_str(), dir.Path + "/bin/"},
        {"zolcfg", plainOnly.c_str(), ""},
        {"zolcfg", nullptr, ""},
        {"", path.c_str(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Argv0 << " along " << (c.Path ? c.Path : "no PATH"));
        EXPECT_EQ(DirectoryFromArgv0(c.Argv0, c.Path), c.Want);
    }
}

TEST(FileIo, ReadsAndWritesCompleteThroughShortCountsAndInterruptions) {
    TempDir dir;
    const Bytes data = Filler(1000);
    WriteBytes("f", data);
    // With at most 300 bytes a call, 1000 bytes move as 300, 300, 300 and 100, so the interruption
    // falls before each of the four pieces in turn.
    for (int nth = 1; nth <= 4; ++nth) {
        ResetFileIo();
        FileFault = FileFaultSetting{FileCall::Read, nth, EINTR, 300};
        const int fd = FileOpen("f", O_RDWR);
        ASSERT_GE(fd, 0);
        // Larger than the file, so reading must run into its end; that counts as success, with the
        // true size in got.
        Bytes in(1200);
        std::size_t got = 0;
        EXPECT_TRUE(ReadFully(fd, in.data(), in.size(), got));
        EXPECT_EQ(got, 1000u);
        in.resize(got);
        EXPECT_EQ(in, data);

        FileFault = FileFaultSetting{FileCall::Write, nth, EINTR, 300};
        // Reading left the position at the end of the file. The new data has the same length, so
        // writing from 0 replaces all of the old.
        ASSERT_EQ(FileSeek(fd, 0, SEEK_SET), 0);
        const Bytes out = Filler(1000, 7u + static_cast<unsigned>(nth));
        std::size_t written = 0;
        EXPECT_TRUE(WriteFully(fd, out.data(), out.size(), written));
        EXPECT_EQ(written, 1000u);
        EXPECT_EQ(FileClose(fd), 0);
        EXPECT_EQ(ReadBytes("f"), out);
        // Restores the contents that the next round expects to read.
        WriteBytes("f", data);
    }
    ResetFileIo();
}

TEST(FileIo, AnInjectedFaultFailsThatCallOnlyAndCloseStillReleases) {
    TempDir dir;
    WriteBytes("f", Filler(1000));
    ResetFileIo();
    FileFault = FileFaultSetting{FileCall::Read, 2, EIO, 100};
    const int before = OpenDescriptors();
    const int fd = FileOpen("f", O_RDWR);
    ASSERT_GE(fd, 0);
    Bytes in(1000);
    std::size_t got = 0;
    // Cleared so that the EIO below must come from this read.
    errno = 0;
    EXPECT_FALSE(ReadFully(fd, in.data(), in.size(), got));
    EXPECT_EQ(errno, EIO);
    // The first call delivered 100 bytes before the second failed; got keeps that partial count.
    EXPECT_EQ(got, 100u);
    EXPECT_TRUE(ReadFully(fd, in.data(), 100, got));  // the third read goes through
    EXPECT_EQ(got, 100u);
    // The failed call counts too: one short read, one failure, one that goes through. The last
    // asks for 100 bytes, which a single capped call can deliver.
    EXPECT_EQ(FileCallCounts[static_cast<int>(FileCall::Read)], 3);

    FileFault = FileFaultSetting{FileCall::Close, 1, EIO, 0};
    EXPECT_EQ(FileClose(fd), -1);
    EXPECT_EQ(errno, EIO);
    // Although FileClose returned -1, the descriptor is gone, so a caller must not close it again.
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(FileOpen("new", O_RDWR | O_CREAT), -1);  // never creates
    EXPECT_FALSE(FileExists("new"));
    ResetFileIo();
}
