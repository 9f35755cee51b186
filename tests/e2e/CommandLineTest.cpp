// The command line end to end: the real zolcfg run as a script runs it, with its
// standard output in a pipe, on synthetic ZOL.EXE files; and --file in the full
// screen. Every failure leaves the file as it was and says why in one line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "tests/e2e/ProgramFacts.h"
#include "tests/e2e/PtyScreen.h"
#include "tests/e2e/TargetFixture.h"
#include "tests/support/Lines.h"
#include "tests/support/ReservedBytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Original holds what the file is expected to contain, and most checks compare the file with it
// after a run. A test may edit Original directly, as those that put in a hot key name do, but the
// file follows only at the next SetBlockBytes or Write.
struct Fixture : TargetFixture {
    Fixture() : TargetFixture(70 * 1024, 41000, 8086) {}
    std::string Path() const { return Dir + "/ZOL.EXE"; }
    // Replaces bytes of the block in the file and in Original.
    void SetBlockBytes(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
        // Offsets count from the start of the settings block, so 109 means byte BlockAt + 109 of
        // the file. The whole of Original is then written, which also carries out edits made to it
        // beforehand.
        for (const auto& [at, value] : bytes) Original[BlockAt + at] = value;
        Write(Original);
    }
    // Moves ZOL.EXE, as name, into a directory bin beside an empty directory work.
    std::string Bin, Work;
    // The file is renamed, not copied, so afterwards Path() names nothing and a test has to read
    // Bin + "/" + name itself.
    void MoveIntoBin(const std::string& name) {
        Bin = Dir + "/bin";
        Work = Dir + "/work";
        std::filesystem::create_directory(Bin);
        std::filesystem::create_directory(Work);
        std::filesystem::rename(Path(), Bin + "/" + name);
    }
    // Truncating matters when the new content is shorter than the old, as in the cut file test.
    // The temporary stream is closed at the end of the statement, so a zolcfg started next sees
    // every byte. Original is not touched, so a test that writes a damaged copy must compare with
    // that copy.
    void Write(const Bytes& b) const {
        std::ofstream(Path(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
};

struct Result {
    // Stays -1 if the program could not be started, which no test expects, so a failed start shows
    // as a wrong exit code.
    int Exit = -1;
    std::string Out, Err;
    std::string Terminal;  // anything sent to the terminal
};

// Runs one command to its end and gathers its three outputs apart. The environment holds PATH
// alone unless the caller gives another. When program is given, args belong to that program, so a
// caller going through setpriv or a shell has to name zolcfg inside them.
Result RunZolcfg(const std::vector<std::string>& args, const std::string& dir,
                 std::vector<std::string> env = {"PATH=/usr/bin:/bin"}, std::string program = {},
                 long fileSizeLimit = 0) {
    PtySession s;
    PtyOptions o;
    o.Args = args;
    o.WorkDir = dir;
    o.Env = std::move(env);
    // With standard output in a pipe, whatever still arrives in Output was sent to the terminal
    // itself. The tests use this to show that script use draws nothing.
    o.StdoutToPipe = true;
    o.Program = std::move(program);
    o.FileSizeLimit = fileSizeLimit;
    Result r;
    if (!StartZolcfg(s, o)) return r;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so do not
    // compile in a function that returns a Result.
    EXPECT_TRUE(WaitForExit(s)) << "zolcfg did not end";
    r.Exit = ExitCode(s);
    r.Out = s.PipedStdout;
    r.Err = s.Stderr;
    r.Terminal = s.Output;
    return r;
}

// What --show prints of the factory block after its comment, as the settings' table
// gives the values: the hot key's name quoted for the shell, a colour by its name, a
// switch by its word, the others as numbers.
std::string FactoryTextOf() {
    std::string text;
    for (const Setting& s : SettingTable) {
        // The number is the default for kinds that no branch below names, as in MarkCol=5.
        // MarkBack, whose factory value is 7, becomes lightgrey. A switch gives its On word for 1
        // and its Off word otherwise, so SoundNotify gives window.
        std::string value = std::to_string(s.Factory);
        if (s.Kind == SettingKind::HotKeyName)
            value = "'" + std::string(FactoryHotKeyName) + "'";
        else if (s.Kind == SettingKind::Colour)
            value = ColourNames[s.Factory];
        else if (s.Kind == SettingKind::Switch)
            value = s.Factory == 1 ? s.On : s.Off;
        text += std::string(s.Name) + "=" + value + "\n";
    }
    return text;
}
// Taken from the same table as the program's settings, so it follows a changed factory value. The
// tests that spell out offsets and values, as 109 for MarkCol, do not follow and need changing by
// hand.
const std::string FactoryText = FactoryTextOf();

// The line of --show's output that names the setting, "" for none.
std::string LineOf(const std::vector<std::string>& lines, const std::string& name) {
    // The "=" belongs to the prefix: without it a search for HotKey would also accept the line
    // HotKeyScan=44.
    for (const std::string& line : lines)
        if (line.rfind(name + "=", 0) == 0) return line;
    return {};
}

// The settings' names in the table's order, joined by separator.
std::string NamesJoined(const std::string& before, const std::string& separator,
                        const std::string& after) {
    // The separator is left out while out is still empty, so none comes before the first name.
    // With a quote before and after and ", " between, the result starts 'HotKey', 'HotKeyScan',
    // which is the inside of a Python list.
    std::string out;
    for (const Setting& s : SettingTable)
        out += (out.empty() ? "" : separator) + before + std::string(s.Name) + after;
    return out;
}

}  // namespace

TEST(Script, ShowPrintsTheSettingsAsTheyAre) {
    Fixture f;
    Result r = RunZolcfg({"--show"}, f.Dir);
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "# settings read from ZOL.EXE\n" + FactoryText);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Terminal, "") << "the terminal was touched";

    // Values no dialog writes, and a name that is not its code's, come out unchanged;
    // a read-only file is read all the same.
    f.SetBlockBytes({{99, 18}, {101, 9}, {107, 2}, {117, 2}, {56 + 6, 'Q'}});
    // The mode changes after SetBlockBytes has written the file, since an ordinary user could not
    // open it for writing afterwards.
    chmod(f.Path().c_str(), 0444);
    r = RunZolcfg({"-s", "-f", f.Path()}, "/");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    const std::vector<std::string> lines = Lines(r.Out);
    // One line for the comment and one for each setting. It has to be an ASSERT, as lines[0] is
    // read next.
    ASSERT_EQ(lines.size(), 1 + std::size(SettingTable)) << r.Out;
    EXPECT_EQ(lines[0], "# settings read from " + f.Path());
    // The name is a length byte at 56 followed by its characters, so 56 + 6 is the sixth of
    // <Alt>Z, the Z. Its code at 97 stays 44, and --show prints both as stored without bringing
    // them into line.
    EXPECT_EQ(LineOf(lines, "HotKey"), "HotKey='<Alt>Q'");
    EXPECT_EQ(LineOf(lines, "HotKeyScan"), "HotKeyScan=44");
    EXPECT_EQ(LineOf(lines, "MarkFore"), "MarkFore=18");
    EXPECT_EQ(LineOf(lines, "MarkBack"), "MarkBack=9");
    EXPECT_EQ(LineOf(lines, "SwapMode"), "SwapMode=2");
    EXPECT_EQ(LineOf(lines, "SoundNotify"), "SoundNotify=2");
    EXPECT_EQ(f.File(), f.Original);
}

TEST(Script, SetChangesOnlyTheNamedFieldsAndShowReadsBackUnchanged) {
    Fixture f;
    // Both spellings are mixed here: pairs following --set, a further --set=NAME=VALUE, and a pair
    // after that. All must take effect in one run.
    Result r = RunZolcfg({"--set", "HotKey=Ctrl+Alt+F1", "MarkFore=yellow", "MarkBack=blue",
                          "--set=SoundNotify=sound", "MarkCol=12"},
                         f.Dir);
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out + r.Err + r.Terminal, "") << "success prints nothing";
    Bytes expected = f.Original;
    const std::string name = "<Ctrl><Alt><F1>";
    // The length is 15: 6 for <Ctrl>, 5 for <Alt> and 4 for <F1>. There is no terminator, and the
    // bytes behind the 15 characters must stay as they were.
    expected[f.BlockAt + 56] = static_cast<std::uint8_t>(name.size());
    std::memcpy(&expected[f.BlockAt + 57], name.data(), name.size());
    // HotKey alone changes three fields: the name, the scan code 59 at 97 and the shift state at
    // 98, where 12 is 4 for Ctrl plus 8 for Alt. The colours are stored by number, yellow as 14
    // and blue as 1.
    for (const auto& [at, value] : {std::pair<std::size_t, std::uint8_t>{97, 59},
                                    {98, 12},
                                    {99, 14},
                                    {101, 1},
                                    {117, 1},
                                    {109, 12}})
        expected[f.BlockAt + at] = value;
    ASSERT_EQ(f.File(), expected) << "something else changed";

    // --show's lines, less the comment, given back to --set change no byte; a name
    // that does not match its code is refused, both pairs named, the file kept.
    f.Original = expected;
    // The first round gives back a block whose name and code agree. The second puts 16 at offset
    // 97 while the name still says F1, so --set must refuse what --show printed. The shift state
    // 12 still fits the name, which is why the message speaks of HotKeyScan alone.
    for (const bool matching : {true, false}) {
        if (!matching) f.SetBlockBytes({{97, 16}});
        r = RunZolcfg({"--show"}, f.Dir);
        ASSERT_EQ(r.Exit, 0) << r.Err;
        std::vector<std::string> args = {"--set"};
        // No shell lies between here, so the quotes around the hot key's name reach zolcfg as they
        // stand and --set has to take them off itself.
        for (const std::string& line : Lines(r.Out))
            if (line[0] != '#') args.push_back(line);
        EXPECT_EQ(args.size(), 1 + std::size(SettingTable));
        r = RunZolcfg(args, f.Dir);
        EXPECT_EQ(r.Exit, matching ? 0 : 2) << r.Err;
        EXPECT_EQ(r.Err, matching ? ""
                                  : "zolcfg: HotKey='<Ctrl><Alt><F1>' and HotKeyScan=16 disagree "
                                    "(that key has HotKeyScan=59)\n");
        EXPECT_EQ(f.File(), f.Original);
    }
}

// Exit code 2 stands for a fault in the parameters and 1 for a file that cannot be used. Both come
// with one line on standard error and nothing on standard output.
TEST(Script, EachFailureSaysWhyAndLeavesTheFileAlone) {
    Fixture f;
    // The hint ends messages about options and names zolcfg cannot place. A known setting with a
    // bad value explains itself and goes without it.
    const std::string see = " (see zolcfg --help)";
    struct Case {
        const char* What;
        std::vector<std::string> Args;
        int Exit;
        std::string Err;
    };
    // clang-format off
    const Case usage[] = {
        {"one bad pair among good ones", {"--set", "MarkCol=3", "MarkRow=x", "MarkWidth=4"}, 2,
         "zolcfg: MarkRow=x: not a number from 0 to 99\n"},
        {"an unknown setting", {"--set", "Colour=red"}, 2, "zolcfg: Colour=red: no such setting" + see + "\n"},
        {"a hot key the dialog cannot capture", {"--set", "HotKey=Alt+F11"}, 2,
         "zolcfg: HotKey=Alt+F11: not a hot key the hot key dialog could capture (a key with Shift, Ctrl "
         "or Alt, as Alt+Z, Ctrl+F1 or <Ctrl><F1>)\n"},
        {"an unknown option", {"--bogus", "--set", "MarkCol=3"}, 2, "zolcfg: unknown option --bogus" + see + "\n"},
        {"a missing argument", {"--set"}, 2, "zolcfg: --set needs NAME=VALUE" + see + "\n"},
        {"a DOS parameter with --set", {"/M", "--set", "MarkCol=3"}, 2,
         "zolcfg: unexpected parameter /M with --set" + see + "\n"},
        {"a missing file", {"-f", "nowhere/ZOL.EXE", "--set", "MarkCol=3"}, 1,
         "zolcfg: nowhere/ZOL.EXE: no such file\n"},
        {"a directory without ZOL.EXE", {"-f", "/", "--show"}, 1, "zolcfg: no ZOL.EXE in /\n"},
        {"a device", {"-f", "/dev/null", "--show"}, 1, "zolcfg: /dev/null: not a regular file\n"},
        {"--get without a name", {"--get"}, 2, "zolcfg: --get needs a setting name" + see + "\n"},
        {"--get of no setting, before the file is looked at", {"--get", "MarkFore", "Nope", "-f", "nowhere"},
         2, "zolcfg: Nope: no such setting" + see + "\n"},
        {"--show of no setting", {"--show", "Nope"}, 2, "zolcfg: Nope: no such setting" + see + "\n"},
        {"--reset of no setting", {"--reset", "MarkFore", "Nope"}, 2, "zolcfg: Nope: no such setting" + see + "\n"},
        {"--describe of no setting", {"--describe", "Nope"}, 2, "zolcfg: Nope: no such setting" + see + "\n"},
        {"--get and a missing file", {"--get", "MarkFore", "-f", "nowhere"}, 1,
         "zolcfg: nowhere: no such file\n"},
        {"two verbs", {"--show", "--reset"}, 2, "zolcfg: --show and --reset cannot be used together" + see + "\n"},
        {"--json without its verbs", {"--json", "--reset"}, 2,
         "zolcfg: --json goes only with --show or --get" + see + "\n"},
        {"--dry-run without its verbs", {"-n", "--get", "HotKey"}, 2,
         "zolcfg: --dry-run goes only with --set or --reset" + see + "\n"},
        {"a bad pair in a dry run", {"--dry-run", "--set", "MarkCol=1", "MarkRow=100"}, 2,
         "zolcfg: MarkRow=100: not a number from 0 to 99\n"},
        {"a quote not closed", {"--set", "HotKey='<Alt>Z"}, 2,
         R"(zolcfg: HotKey='<Alt>Z: a quote is not closed (--show quotes as '...', a ' inside as '\''))" "\n"},
        {"a dry run of a missing file", {"-n", "--reset", "-f", "nowhere"}, 1, "zolcfg: nowhere: no such file\n"},
        {"a verb without its dashes", {"show"}, 2, "zolcfg: 'show' is not a parameter; did you mean --show?\n"},
        {"in any case, with its names", {"GET", "MarkCol"}, 2,
         "zolcfg: 'GET' is not a parameter; did you mean --get?\n"},
        {"with its pairs", {"set", "MarkCol=3"}, 2, "zolcfg: 'set' is not a parameter; did you mean --set?\n"},
        {"help too", {"Help"}, 2, "zolcfg: 'Help' is not a parameter; did you mean --help?\n"},
        {"a hot key name and a code that disagree", {"--set", "HotKey=Alt+Q", "HotKeyScan=30"}, 2,
         "zolcfg: HotKey=Alt+Q and HotKeyScan=30 disagree (that key has HotKeyScan=16)\n"},
        {"a shift key named twice", {"--set", "HotKey=Alt+Alt+Z"}, 2,
         "zolcfg: HotKey=Alt+Alt+Z: a shift key named twice (Alt)\n"},
        {"an unknown name of 125 KB, cut", {"--get", std::string(125000, 'N')}, 2,
         "zolcfg: " + std::string(57, 'N') + "...: no such setting" + see + "\n"},
    };
    // clang-format on
    for (const Case& c : usage) {
        // The cases share one fixture, as none may change the file. Where good pairs stand beside
        // a bad one, as MarkCol=3 beside MarkRow=x, an unchanged file shows that the good ones
        // were not applied either.
        SCOPED_TRACE(c.What);
        const Result r = RunZolcfg(c.Args, f.Dir);
        EXPECT_EQ(r.Exit, c.Exit);
        // The text must match in full, which also pins the cut: of 125000 letters N, 57 remain,
        // and with the three dots the name takes 60 characters.
        EXPECT_EQ(r.Err, c.Err);
        EXPECT_EQ(r.Out + r.Terminal, "");
        EXPECT_EQ(f.File(), f.Original);
    }

    // The file itself: what cannot be written is refused to --reset and to a dry run
    // as to --set; what changes nothing needs no write and succeeds.
    chmod(f.Path().c_str(), 0444);
    Result r;
    const struct {
        std::vector<std::string> Args;
        // Whether the command would alter the factory file. MarkCol is 5 there, so MarkCol=3 needs
        // a write and is refused, while MarkCol=5 and a reset need none and end with 0.
        bool Changes;
    } readOnly[] = {
        {{"--set", "MarkCol=3"}, true},        {{"--set", "MarkCol=3", "-n"}, true},
        {{"--set", "HotKey=Alt+Q"}, true},     {{"--set", "MarkCol=5"}, false},
        {{"--set", "MarkCol=5", "-n"}, false}, {{"--reset"}, false},
        {{"--reset", "--dry-run"}, false},
    };
    for (const auto& c : readOnly) {
        r = RunZolcfg(c.Args, f.Dir);
        EXPECT_EQ(r.Exit, c.Changes ? 1 : 0) << c.Args.back();
        // Root may open a file of mode 0444 for writing, so when the tests run as root this answer
        // cannot come from a failed open; the mode bits have to be looked at.
        EXPECT_EQ(r.Err, c.Changes ? "zolcfg: ZOL.EXE: read-only\n" : "");
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(f.File(), f.Original);
    }
    // Writable again, because the steps below replace the file's content through Write.
    chmod(f.Path().c_str(), 0644);

    Bytes noBlock = f.Original;
    noBlock[f.BlockAt + 20] ^= 1;  // the signature broken
    f.Write(noBlock);
    // Reading and writing must refuse alike. The run starts in / with an absolute path, so the
    // message has to show the path as it was given.
    for (const char* option : {"--show", "--set"}) {
        std::vector<std::string> args = {"--file", f.Path(), option};
        if (std::strcmp(option, "--set") == 0) args.push_back("MarkCol=3");
        r = RunZolcfg(args, "/");
        EXPECT_EQ(r.Exit, 1) << option;
        EXPECT_EQ(r.Err, "zolcfg: " + f.Path() + ": no settings block found (is it ZOL.EXE?)\n")
            << option;
        // Compared with the damaged copy, since that and not Original is what the file held before
        // the run.
        EXPECT_EQ(f.File(), noBlock);
    }

    // The first 100 bytes of the block remain, the signature among them, but later fields such as
    // MarkCol at 109 are gone. So the block is recognised and the message must say too short, not
    // that no block was found.
    const Bytes cut(f.Original.begin(),
                    f.Original.begin() + static_cast<std::ptrdiff_t>(f.BlockAt + 100));
    f.Write(cut);
    r = RunZolcfg({"--set", "MarkCol=3"}, f.Dir);
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err, "zolcfg: ZOL.EXE: too short for the settings block\n");
    EXPECT_EQ(f.File(), cut);

    // This comes last because it destroys the fixture's file. The directory in its place has the
    // right name, so zolcfg finds it and must then say what it is.
    std::filesystem::remove(f.Path());
    std::filesystem::create_directory(f.Path());
    r = RunZolcfg({"--set", "MarkCol=3"}, f.Dir);
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err, "zolcfg: ZOL.EXE: is a directory\n");
}

TEST(Script, SetWritesOnlyWhatItMustAndOnlyWhileItHoldsTheFile) {
    Fixture f;
    struct stat before, after;
    // Nothing to change: the file and its time stay.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    // The time is set far back, so a write would move it to the present and show up even within
    // the same second. The call itself updates the change time, hence before is taken after it.
    ASSERT_EQ(utimensat(AT_FDCWD, f.Path().c_str(), old, 0), 0);
    ASSERT_EQ(stat(f.Path().c_str(), &before), 0);
    // These are the values the factory block already holds, so the outcome must be that nothing
    // needs writing.
    Result r = RunZolcfg({"--set", "MarkCol=5", "HotKey=Alt+Z", "SoundNotify=window"}, f.Dir);
    EXPECT_EQ(r.Exit, 0) << r.Err;
    ASSERT_EQ(stat(f.Path().c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    // A program can set the modification time back but not the change time, so this also notices a
    // file that was written and had its old time restored.
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);

    // Past a file-size limit (ulimit -f): refused, taken back, said, not killed.
    for (const long limit :
         {static_cast<long>(f.BlockAt) + 60, static_cast<long>(f.BlockAt) - 1000}) {
        SCOPED_TRACE(limit);
        // The pairs touch fields from 56 to 117. With the limit at BlockAt + 60 the length byte
        // and three characters of the name could still be written before the limit is met, so a
        // partial change may have to be undone. With BlockAt - 1000 no byte of the block can be
        // written at all.
        r = RunZolcfg(
            {"--set", "HotKey=Ctrl+F1", "HelpFore=yellow", "MarkCol=9", "SoundNotify=sound"}, f.Dir,
            {"PATH=/usr/bin:/bin"}, {}, limit);
        EXPECT_EQ(r.Exit, 1);
        EXPECT_EQ(r.Err, "zolcfg: ZOL.EXE: file too large\n");
        EXPECT_EQ(f.File(), f.Original);
    }

    // Another program holds the file: --set waits a little, then gives up.
    const int other = open(f.Path().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // The zeros matter: start 0 with length 0 covers the file to its end, however long it is, and
    // l_pid must be 0 for the F_OFD commands.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(other, F_OFD_SETLK, &lock), 0);
    // A write lock shuts out readers as well, so --show has to give up too instead of printing
    // settings that may be half written.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--set", "MarkCol=9"}, std::vector<std::string>{"--show"}}) {
        r = RunZolcfg(args, f.Dir);
        EXPECT_EQ(r.Exit, 1) << args[0];
        EXPECT_EQ(r.Err, "zolcfg: ZOL.EXE is in use\n") << args[0];
        EXPECT_EQ(r.Out, "");
    }
    // This was the last descriptor of that open file, so closing it also drops the lock.
    close(other);
    EXPECT_EQ(f.File(), f.Original);
    // The same command now succeeds, which shows that the lock and nothing else had stopped it.
    r = RunZolcfg({"--set", "MarkCol=9"}, f.Dir);
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(f.File()[f.BlockAt + 109], 9);
}

// Names from the file system reach the terminal with their control bytes escaped, as
// eight-bit ones (C1: 80h-9Fh) and in UTF-8; a name's valid UTF-8 stays readable.
TEST(Script, NamesReachTheTerminalWithoutControls) {
    Fixture f;
    struct Case {
        const char* Dir;
        const char* Shown;
    };
    // The literals are split because a hex escape takes in every hex digit that follows: "\x9d0"
    // would be read as one character too large for a char. The pair C2 9B is valid UTF-8 but
    // encodes the control 9Bh, so both bytes are escaped, while C3 BC is a letter and passes
    // through.
    const Case cases[] = {
        {"dir\x9d"
         "0;PWNED\x9c",
         "dir\\x9D0;PWNED\\x9C"},
        {"x\x9b"
         "2Jy",
         "x\\x9B2Jy"},
        {"u\xc2\x9b"
         "2Jv",
         "u\\xC2\\x9B2Jv"},
        {"K\xc3\xbc"
         "che",
         "K\xc3\xbc"
         "che"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Shown);
        const std::string dir = f.Dir + "/" + c.Dir;
        ASSERT_TRUE(std::filesystem::create_directory(dir));
        std::filesystem::copy_file(f.Path(), dir + "/ZOL.EXE");
        // The same bytes reach the terminal by three ways: the comment line of --show, an error
        // about a path, and an error quoting a value from the command line. Each run of the loop
        // tries all three.
        Result r = RunZolcfg({"--show", "--file", c.Dir}, f.Dir);
        EXPECT_EQ(r.Exit, 0) << r.Err;
        // at() throws for an empty output, so a run that printed nothing fails the test instead of
        // reading past the end.
        EXPECT_EQ(Lines(r.Out).at(0), std::string("# settings read from ") + c.Shown + "/ZOL.EXE");
        r = RunZolcfg({"--set", "MarkCol=3", "--file", std::string(c.Dir) + "/nope"}, f.Dir);
        EXPECT_EQ(r.Exit, 1);
        EXPECT_EQ(r.Err, std::string("zolcfg: ") + c.Shown + "/nope: no such file\n");
        r = RunZolcfg({"--set", std::string("MarkCol=") + c.Dir}, f.Dir);
        EXPECT_EQ(r.Exit, 2);
        EXPECT_EQ(r.Err,
                  std::string("zolcfg: MarkCol=") + c.Shown + ": not a number from 0 to 99\n");
    }
    // A regular file named as a directory.
    const Result r = RunZolcfg({"--show", "--file", "ZOL.EXE/"}, f.Dir);
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err, "zolcfg: ZOL.EXE: not a directory\n");
}

// A ZOL.EXE that belongs to someone else, as after a system-wide install: --show
// reads it, --set is refused. Needs root, to run zolcfg as another user.
TEST(Script, AFileOfAnotherUserIsReadButNotWritten) {
    // Changing to another user id needs root, and setpriv does the changing, so without either the
    // test is skipped and not failed.
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run zolcfg as another user";
    Fixture f;
    // The other user must be able to enter the directory, or the refusals below would come from
    // there and not from the file's own mode.
    chmod(f.Dir.c_str(), 0755);
    // These are setpriv's own options, followed by the program it runs. Dropping the supplementary
    // groups matters, since a group kept from root could still grant access.
    const std::vector<std::string> asNobody = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                               ZOLCFG_EXE};
    // Appends zolcfg's parameters to those of setpriv. setpriv replaces itself with zolcfg, so the
    // exit code and messages that come back are zolcfg's.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = asNobody;
        args.insert(args.end(), more.begin(), more.end());
        return RunZolcfg(args, f.Dir, {"PATH=/usr/bin:/bin"}, "/usr/bin/setpriv");
    };
    Result r = with({"--show"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "# settings read from ZOL.EXE\n" + FactoryText);
    r = with({"--set", "MarkCol=3"});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err, "zolcfg: ZOL.EXE: permission denied\n");
    chmod(f.Path().c_str(), 0444);  // no write bit for anyone: that says more
    r = with({"--set", "MarkCol=3"});
    EXPECT_EQ(r.Err, "zolcfg: ZOL.EXE: read-only\n");
    // No right to read it at all: that is no read-only file.
    chmod(f.Path().c_str(), 0000);
    // With no read bit the same message is due from both commands. A mode of 0000 has no write bit
    // either, so a check of the write bits alone would wrongly call the file read-only.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--show"}, {"--set", "MarkCol=3"}}) {
        r = with(args);
        EXPECT_EQ(r.Exit, 1) << args[0];
        EXPECT_EQ(r.Err, "zolcfg: ZOL.EXE: permission denied\n") << args[0];
    }
    chmod(f.Path().c_str(), 0644);
    EXPECT_EQ(f.File(), f.Original);
}

TEST(Script, WithoutFileShowReadsAsGetAndSetWritesOnlyHere) {
    Fixture f;
    f.MoveIntoBin("zol.exe");
    const std::string &bin = f.Bin, &work = f.Work;
    // With bin on PATH the file can be found from work. Runs below that leave env out do not have
    // it there, which gives the second form of each message.
    const std::vector<std::string> env = {"PATH=/usr/bin:" + bin};

    Result r = RunZolcfg({"--show"}, work, env);
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "# settings read from " + bin + "/zol.exe\n" + FactoryText);
    // Reading may go to a file found along PATH, but writing there takes an explicit --file. The
    // message therefore names the file found and the option to use.
    r = RunZolcfg({"--set", "MarkCol=3"}, work, env);
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err, "zolcfg: no ZOL.EXE in the current directory, only " + bin +
                         "/zol.exe (name it with --file)\n");
    r = RunZolcfg({"--set", "MarkCol=3"}, work);
    EXPECT_EQ(r.Err, "zolcfg: no ZOL.EXE in the current directory\n");
    r = RunZolcfg({"--show"}, work);
    EXPECT_EQ(r.Exit, 1);
    // The directory of the program itself is one of the places searched, and the message must name
    // it, so its path is worked out from the program under test.
    const std::string own = std::filesystem::path(ZOLCFG_EXE).parent_path().string();
    EXPECT_EQ(r.Err, "zolcfg: no ZOL.EXE in the current directory, in " + own + " or along PATH\n");

    // Named as a directory, a case variant is found and written.
    r = RunZolcfg({"--file", "../bin", "--set", "MarkCol=3"}, work);
    EXPECT_EQ(r.Exit, 0) << r.Err;
    // Read by its own name, as the file no longer lies at Path().
    std::ifstream in(bin + "/zol.exe", std::ios::binary);
    // The extra parentheses around the first iterator keep the compiler from taking this line for
    // a function declaration.
    const Bytes now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(now.size(), f.Original.size());
    EXPECT_EQ(now[f.BlockAt + 109], 3);
}

TEST(Script, OutputThatCannotBeWrittenIsAnError) {
    Fixture f;
    // The commands here print something on success, the dry run of --set included. Each string
    // starts with a blank because it is joined to the program's path.
    for (const char* command : {" --help", " --version", " --show", " --get MarkFore",
                                " --show --json", " --describe", " --set MarkCol=9 --dry-run"}) {
        // A shell is needed for the redirection, and its exit code is that of zolcfg. Writes to
        // /dev/full fail with "no space left", possibly not before buffered output is flushed, so
        // the result of the last flush counts too.
        const Result r = RunZolcfg({"-c", std::string(ZOLCFG_EXE) + command + " > /dev/full"},
                                   f.Dir, {"PATH=/usr/bin:/bin"}, "/bin/sh");
        EXPECT_EQ(r.Exit, 1) << command;
        EXPECT_EQ(r.Err, "zolcfg: standard output: disk full\n") << command;
    }
    // The shell closes descriptor 1 before zolcfg starts. The next file opened would be given that
    // free number, so the error expected here also requires that no other file took the place of
    // standard output.
    const Result closed = RunZolcfg({"-c", std::string(ZOLCFG_EXE) + " --show >&-"}, f.Dir,
                                    {"PATH=/usr/bin:/bin"}, "/bin/sh");
    EXPECT_EQ(closed.Exit, 1);
    EXPECT_EQ(closed.Err, "zolcfg: standard output: bad file descriptor\n");
}

namespace {

// A ZOL.EXE whose settings differ from the factory's, the name's tail and the reserved
// bytes included, so that a reset shows what it changes and what it keeps.
void Customise(Fixture& f) {
    // At 16 characters this is longer than the factory's <Alt>Z with 6, so after a reset ten of
    // its characters remain behind the new name as the tail.
    const std::string name = "<Ctrl><Alt><F10>";
    f.Original[f.BlockAt + 56] = static_cast<std::uint8_t>(name.size());
    std::memcpy(&f.Original[f.BlockAt + 57], name.data(), name.size());
    // Scan code 68 and shift state 12 belong to the name above, so the block is consistent. This
    // call also writes the name, which so far was in Original alone.
    f.SetBlockBytes({{97, 68},
                     {98, 12},
                     {99, 14},
                     {101, 4},
                     {103, 3},
                     {105, 2},
                     {107, 0},
                     {108, 0},
                     {109, 40},
                     {111, 3},
                     {115, 12},
                     {117, 1}});
    for (const std::size_t at : ReservedOffsets()) f.SetBlockBytes({{at, 0x5A}});
}

// A script run by a shell, with the zolcfg under test first along PATH.
Result InShell(const std::string& shell, const std::string& script, const std::string& dir) {
    // A script's plain "zolcfg" thus finds the program under test ahead of an installed one, while
    // tools such as xargs and grep still come from the system directories.
    const std::string bin = std::filesystem::path(ZOLCFG_EXE).parent_path().string();
    return RunZolcfg({"-c", script}, dir, {"PATH=" + bin + ":/usr/bin:/bin"}, shell);
}

// The text must hold no single quote, as none is escaped here. It is used for the fixtures' paths.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

TEST(Script, GetPrintsTheBareValuesAndShowOnlyTheNamedOnes) {
    Fixture f;
    f.SetBlockBytes({{101, 9}, {117, 1}});  // a background no dialog keeps; sound
    // Names count in any case, and the values come in the order asked for, a repeated name printed
    // again. MarkBack holds 9 and prints as a number.
    Result r =
        RunZolcfg({"--get", "HotKey", "markback", "SoundNotify", "HotKey", "MarkFore"}, f.Dir);
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "<Alt>Z\n9\nsound\n<Alt>Z\nblack\n");
    EXPECT_EQ(r.Err + r.Terminal, "");
    // Unlike --get, --show keeps the table's order: MarkFore was asked for first, yet HotKey comes
    // first.
    r = RunZolcfg({"--show", "MarkFore", "HotKey", "-f", f.Path()}, "/");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "# settings read from " + f.Path() + "\nHotKey='<Alt>Z'\nMarkFore=black\n");

    // A value --get prints is one --set takes: the hot key from one file into another.
    Fixture other;
    // The other file starts with Alt+Z, is set to Ctrl+F1, and its name is then handed to the
    // first file. The shell drops the newline after the value, and the double quotes keep it one
    // word. The && stops at the first command that fails, so the last line proves the copy.
    r = InShell("/bin/sh",
                "zolcfg -f " + Quoted(other.Path()) + " --set HotKey=Ctrl+F1 && zolcfg -f " +
                    Quoted(f.Path()) + " --set HotKey=\"$(zolcfg -f " + Quoted(other.Path()) +
                    " --get HotKey)\" && zolcfg -f " + Quoted(f.Path()) + " --get HotKey",
                f.Dir);
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "<Ctrl><F1>\n");
}

// eval "$(zolcfg --show)" sets one variable per setting in every shell, whatever the
// hot key's name holds, and runs nothing of it; and --show's lines go back through
// xargs into --set, which leaves the file as it was, byte for byte.
TEST(Script, ShowIsSafeForEvalAndReadsBackThroughXargs) {
    Fixture f;
    // Holds both forms of command substitution, then a single quote, a backslash and a double
    // quote, the characters most likely to break out of a quoted value. With 30 characters it fits
    // the 40 bytes between the length byte and the scan code at 97.
    const std::string hostile = "$(touch pwned)`touch pwned`'\\\"";
    f.Original[f.BlockAt + 56] = static_cast<std::uint8_t>(hostile.size());
    std::memcpy(&f.Original[f.BlockAt + 57], hostile.data(), hostile.size());
    f.SetBlockBytes({{99, 18}});  // a colour no dialog writes: a number
    std::vector<std::string> shells = {"/bin/sh", "/bin/bash"};
    // zsh joins if it is installed; sh and bash are taken as present.
    if (access("/usr/bin/zsh", X_OK) == 0) shells.push_back("/usr/bin/zsh");
    for (const std::string& shell : shells) {
        SCOPED_TRACE(shell);
        // printf uses its format again for each argument, so every value comes out followed by a
        // bar and an empty or split one would show.
        const Result r = InShell(shell,
                                 "eval \"$(zolcfg --show)\" && printf '%s|' \"$HotKey\" "
                                 "\"$MarkFore\" \"$MarkBack\" \"$SwapMode\" \"$SoundNotify\"",
                                 f.Dir);
        EXPECT_EQ(r.Exit, 0) << r.Err;
        EXPECT_EQ(r.Out, hostile + "|18|lightgrey|yes|window|");
        // touch would have made the file in the script's working directory, which is f.Dir.
        EXPECT_FALSE(std::filesystem::exists(f.Dir + "/pwned")) << "the name was run";
    }

    // Names a shell must be given quoted, each with its code; with and without xargs'
    // own reading of quotes.
    const struct {
        const char* Name;
        // Name, scan code and shift state must belong together, or --set would refuse the lines
        // that --show prints.
        std::uint8_t Scan, Shift;
    } keys[] = {{"<LShift>'", 40, 2}, {"<Alt>Q", 16, 8}};
    for (const auto& [name, scan, shift] : keys) {
        SCOPED_TRACE(name);
        const std::string n = name;
        f.Original[f.BlockAt + 56] = static_cast<std::uint8_t>(n.size());
        std::memcpy(&f.Original[f.BlockAt + 57], n.data(), n.size());
        f.SetBlockBytes({{99, 14}, {97, scan}, {98, shift}});
        // With -d xargs passes each line on untouched, so --set has to undo the quotes. Plain
        // xargs undoes them itself: '<LShift>'\''' becomes <LShift>' and --set must take that last
        // quote as the key, not as an opened quote.
        for (const char* xargs : {"xargs -d '\\n'", "xargs"}) {
            // The same file is read and written in one pipeline. xargs starts zolcfg --set after
            // its input has ended, as so few lines fit one command, so the reader is done before
            // the writer begins.
            const Result r = InShell("/bin/sh",
                                     "zolcfg --show | grep -v '^#' | " + std::string(xargs) +
                                         " zolcfg --set && zolcfg --get HotKey",
                                     f.Dir);
            EXPECT_EQ(r.Exit, 0) << xargs << r.Err;
            EXPECT_EQ(r.Out, n + "\n") << xargs;
            EXPECT_EQ(f.File(), f.Original) << xargs;
        }
    }
}

TEST(Script, JsonIsOneObjectThatJsonToolsRead) {
    Fixture f;
    // A name with what JSON must escape and what a terminal must not get.
    const std::string name = "\"<A\\\x1b\xc3\xbc\xe9\x01";
    // The name has 9 bytes: a double quote, <, A, a backslash, ESC, the two bytes of a letter in
    // UTF-8, E9, which is no valid UTF-8 here, and 01.
    f.Original[f.BlockAt + 56] = static_cast<std::uint8_t>(name.size());
    std::memcpy(&f.Original[f.BlockAt + 57], name.data(), name.size());
    // SwapMode gets 2, which is neither of a switch's two values, and AllowEms a plain 0. HelpFore
    // takes two bytes, low byte first: 0x10 and 0x01 make 0x0110, or 272.
    f.SetBlockBytes({{107, 2}, {108, 0}, {117, 1}, {103, 0x10}, {104, 1}});
    Result r = RunZolcfg({"--show", "--json"}, f.Dir);
    ASSERT_EQ(r.Exit, 0) << r.Err;
    for (const char c : r.Out)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "not printable ASCII: " << int(c);
    EXPECT_EQ(Lines(r.Out).at(1), "  \"HotKey\": \"\\\"<A\\\\\\\\x1B\\u00fc\\\\xE9\\\\x01\",");
    // Python's reading of it: every key in the block's order, typed.
    const std::string check = "import json, sys; d = json.load(sys.stdin); print(list(d) == [" +
                              NamesJoined("'", ", ", "'") +
                              "], d['HotKey'], d['HelpFore'], d['SwapMode'], d['AllowEms'], "
                              "d['SoundNotify'], d['MarkFore'])";
    // The Python text stands in double quotes for the shell, so it uses single quotes throughout.
    // The pipeline's exit code is Python's, and json.load fails on anything that is not JSON.
    r = InShell("/bin/sh", "zolcfg --show --json | /usr/bin/python3 -c \"" + check + "\"", f.Dir);
    EXPECT_EQ(r.Exit, 0) << r.Err;
    // Colours stay numbers, as MarkFore shows with 0, and an ordinary switch becomes a boolean,
    // but the 2 in SwapMode is kept as a number. SoundNotify, whose values are words, stays a
    // word.
    EXPECT_EQ(r.Out, "True \"<A\\\\x1B\xc3\xbc\\xE9\\x01 272 2 False sound 0\n");
    r = InShell("/bin/sh",
                "zolcfg --get --json MarkBack HotKeyScan MarkBack | /usr/bin/python3 -m json.tool",
                f.Dir);
    EXPECT_EQ(r.Exit, 0) << r.Err;
    // MarkBack was asked for twice but appears once, at its first place, since an object has one
    // entry per name.
    EXPECT_EQ(r.Out, "{\n    \"MarkBack\": 7,\n    \"HotKeyScan\": 44\n}\n");
}

TEST(Script, JqReadsTheJsonAsGetPrintsTheValues) {
    if (access("/usr/bin/jq", X_OK) != 0) GTEST_SKIP() << "needs jq (/usr/bin/jq)";
    Fixture f;
    const std::string name = "<A\x1b\xc3\xbc\xe9";
    f.Original[f.BlockAt + 56] = static_cast<std::uint8_t>(name.size());
    std::memcpy(&f.Original[f.BlockAt + 57], name.data(), name.size());
    f.SetBlockBytes({{117, 1}});
    // keys_unsorted keeps the order of the text, where jq's keys would sort the names. -r prints
    // strings without quotes, so they can be compared with what --get prints.
    Result r = InShell("/bin/sh",
                       "zolcfg --show --json | jq -r 'keys_unsorted | join(\",\")' && "
                       "zolcfg --show --json | jq -r '.HotKey, .SoundNotify, .AllowEms' && "
                       "zolcfg --get HotKey SoundNotify AllowEms",
                       f.Dir);
    EXPECT_EQ(r.Exit, 0) << r.Err;
    const std::string values = "<A\\x1B\xc3\xbc\\xE9\nsound\n";
    // Both ways escape the name's control and invalid bytes alike. AllowEms is the difference:
    // true in JSON, yes from --get.
    EXPECT_EQ(r.Out, NamesJoined("", ",", "") + "\n" + values + "true\n" + values + "yes\n");
}

TEST(Script, ResetPutsBackTheFactoryValuesAsSetWouldWriteThem) {
    Fixture f;
    Customise(f);
    const Bytes custom = f.Original;
    // Two of them: the rest stay; the hot key's name and code go back together.
    Result r = RunZolcfg({"--reset", "MarkBack", "hotkey"}, f.Dir);
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out + r.Err + r.Terminal, "");
    Bytes expected = custom;
    // 56 is the name's length and 57 to 62 the six characters of <Alt>Z; 97 and 98 are its scan
    // code and shift state, 101 and 102 the two bytes of MarkBack. The old name's characters from
    // 63 on must remain.
    for (const std::size_t at : {56u, 57u, 58u, 59u, 60u, 61u, 62u, 97u, 98u, 101u, 102u})
        expected[f.BlockAt + at] = FactoryBlock[at];
    EXPECT_EQ(f.File(), expected);

    // All of them: every setting's field is the factory's; the name's tail and the
    // reserved bytes, which no setting holds, stay as --set leaves them.
    r = RunZolcfg({"--reset"}, f.Dir);
    EXPECT_EQ(r.Exit, 0) << r.Err;
    expected = f.Original;
    // The whole factory block is laid down first and then the bytes a reset must not touch are put
    // back over it, so the order of these steps matters. The tail runs from 56 + 7 = 63 to 96,
    // just before the scan code.
    std::memcpy(&expected[f.BlockAt], FactoryBlock.data(), ConfigBlockSize);
    for (std::size_t at = 56 + 7; at < 97; ++at) expected[f.BlockAt + at] = custom[f.BlockAt + at];
    for (const std::size_t at : ReservedOffsets()) expected[f.BlockAt + at] = 0x5A;
    EXPECT_EQ(f.File(), expected);
    r = RunZolcfg({"--show"}, f.Dir);
    EXPECT_EQ(r.Out, "# settings read from ZOL.EXE\n" + FactoryText);

    // Nothing to change: nothing written, the file's time kept.
    struct stat before, after;
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, f.Path().c_str(), old, 0), 0);
    ASSERT_EQ(stat(f.Path().c_str(), &before), 0);
    // The reset above already brought every field to its factory value, so this second one has
    // nothing to write.
    r = RunZolcfg({"--reset"}, f.Dir);
    EXPECT_EQ(r.Exit, 0) << r.Err;
    ASSERT_EQ(stat(f.Path().c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
}

TEST(Script, DryRunSaysWhatWouldChangeAndWritesNothing) {
    Fixture f;
    Customise(f);
    struct stat before, after;
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    // Set once before the loop, so the single comparison after it covers all the dry runs.
    ASSERT_EQ(utimensat(AT_FDCWD, f.Path().c_str(), old, 0), 0);
    ASSERT_EQ(stat(f.Path().c_str(), &before), 0);
    struct Case {
        std::vector<std::string> Args;
        std::string Out;
    };
    // In the first case scan code 59 joins the stored Ctrl+Alt, so the name changes along with it,
    // while SoundNotify is sound already and gets no line. Lines follow the table's order, not
    // that of the parameters, and names appear without shell quotes.
    const Case cases[] = {
        {{"--set", "MarkCol=12", "HotKeyScan=59", "SoundNotify=sound", "--dry-run"},
         "HotKey: <Ctrl><Alt><F10> -> <Ctrl><Alt><F1>\nHotKeyScan: 68 -> 59\nMarkCol: 40 -> 12\n"},
        {{"-n", "--reset", "MarkFore", "SwapMode", "MarkRow"},
         "MarkFore: yellow -> black\nSwapMode: no -> yes\nMarkRow: 3 -> 15\n"},
        {{"--reset", "-n"},
         "HotKey: <Ctrl><Alt><F10> -> <Alt>Z\nHotKeyScan: 68 -> 44\nHotKeyShift: 12 -> 8\n"
         "MarkFore: yellow -> black\nMarkBack: red -> lightgrey\nHelpFore: cyan -> white\n"
         "HelpBack: green -> blue\nSwapMode: no -> yes\nAllowEms: no -> yes\nMarkCol: 40 -> 5\n"
         "MarkRow: 3 -> 15\nMarkWidth: 12 -> 26\nSoundNotify: sound -> window\n"},
        {{"--set", "MarkCol=40", "-n"}, ""},  // nothing would change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args[0] + " " + c.Args[1]);
        const Result r = RunZolcfg(c.Args, f.Dir);
        EXPECT_EQ(r.Exit, 0) << r.Err;
        EXPECT_EQ(r.Out, c.Out);
        EXPECT_EQ(r.Err + r.Terminal, "");
        EXPECT_EQ(f.File(), f.Original);
    }
    ASSERT_EQ(stat(f.Path().c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
}

TEST(Script, TheHotKeyStaysOneKey) {
    Fixture f;
    // Reads the file afresh at each call, so it shows what the last run wrote. The length byte at
    // 56 says how many characters from 57 on count.
    const auto name = [&] {
        const Bytes b = f.File();
        return std::string(reinterpret_cast<const char*>(&b[f.BlockAt + 57]), b[f.BlockAt + 56]);
    };
    // The scan code alone is given; the shift state 8 stays in the file, and the name has to be
    // worked out anew from the two.
    Result r = RunZolcfg({"--set", "HotKeyScan=30"}, f.Dir);
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(name(), "<Alt>A");
    // The two numbers count as one key, whichever comes first: 4 is Ctrl and 59 is F1.
    r = RunZolcfg({"--set", "HotKeyShift=4", "HotKeyScan=59"}, f.Dir);
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(name(), "<Ctrl><F1>");
    // Given with HotKey, the numbers must be its key's.
    r = RunZolcfg({"--set", "HotKeyScan=16", "HotKey=<Alt>Q"}, f.Dir);
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(name(), "<Alt>Q");
    EXPECT_EQ(f.File()[f.BlockAt + 97], 16);
    const Bytes before = f.File();
    // Alt+Z has shift state 8, so the 4 contradicts it. Neither pair wins over the other; the
    // command is refused and the file keeps Alt+Q.
    r = RunZolcfg({"--set", "HotKey=<Alt>Z", "HotKeyShift=4"}, f.Dir);
    EXPECT_EQ(r.Exit, 2);
    EXPECT_EQ(r.Err,
              "zolcfg: HotKey=<Alt>Z and HotKeyShift=4 disagree (that key has HotKeyShift=8)\n");
    EXPECT_EQ(f.File(), before);
}

TEST(Script, DescribeNeedsNoFile) {
    Fixture f;
    // Without the file the descriptions must still come, as they depend on the settings' table and
    // not on a block.
    std::filesystem::remove(f.Path());
    const Result r = RunZolcfg({"--describe", "AllowEms", "SoundNotify"}, f.Dir);
    EXPECT_EQ(r.Exit, 0) << r.Err;
    const std::vector<std::string> lines = Lines(r.Out);
    ASSERT_EQ(lines.size(), 15u) << r.Out;
    EXPECT_EQ(lines[0], "AllowEms");
    // The word yes goes with the answer N, because the dialog asks the opposite question: no to
    // swapping only means that EMS is allowed.
    EXPECT_EQ(lines[5], "  yes      Use Disk Swapping Only Mode? N");
    EXPECT_EQ(lines[8], "SoundNotify");
    EXPECT_EQ(lines[13], "  sound    Want to display results on screen? N");
}

namespace {

// Standard output is left on the terminal here, unlike in RunZolcfg, so the program draws its
// screen and the tests read it. The session stays open, and the caller has to bring it to its end.
bool StartScreen(PtySession& s, const std::string& dir, std::vector<std::string> args,
                 std::vector<std::string> env = {"PATH=/usr/bin:/bin"}) {
    PtyOptions o;
    o.WorkDir = dir;
    o.Args = std::move(args);
    o.Env = std::move(env);
    return StartZolcfg(s, o);
}

// The menu, with no Get or Save window left over it.
void WaitForMenu(PtySession& s) { ASSERT_TRUE(WaitForMenuAlone(s, 8000)) << ScreenDump(s); }

// The keys reach the exit command from the menu alone, so a caller first waits until no window
// lies over it. A failed ASSERT here leaves this helper but not the test that called it.
void Leave(PtySession& s) {
    SendBytes(s, "fe");
    ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
    EXPECT_EQ(ExitCode(s), 0);
}

}  // namespace

TEST(Script, TheFullScreenReadsTheNamedFileAtStartAndSavesOnlyThere) {
    // Both directories hold a ZOL.EXE. The program runs in the first and is given the second, so a
    // mix-up would show in one of the two files.
    Fixture here, there;
    there.SetBlockBytes({{109, 33}});  // MarkCol 33
    PtySession s;
    ASSERT_TRUE(StartScreen(s, here.Dir, {"--file", there.Dir}));
    ASSERT_TRUE(WaitForText(s, 17, 27, "Reading the ZOL.EXE defaults")) << ScreenDump(s);
    // A path this long starts left of the text, ending one blank inside the frame.
    const std::string from = "from " + there.Path(), into = "into " + there.Path();
    // The text has the 36 columns from 22 to 57, with a blank at 58 and the frame at 59. It ends
    // at 57, so it starts at 58 less its length: 30 characters would start at 28. A longer one
    // would be cut and not match.
    ASSERT_LE(from.size(), 36u);
    EXPECT_EQ(
        ScreenText(s, 18, 58 - static_cast<int>(from.size()), static_cast<int>(from.size()) + 2),
        from + " ║")
        << ScreenDump(s);
    WaitForMenu(s);
    SendBytes(s, "m");
    ASSERT_TRUE(WaitForText(s, 12, 21, "Column: 33")) << ScreenDump(s);
    // Typing replaces the 33, and Esc goes back to the menu with the 44 kept in memory. The file
    // gets it with the save that follows.
    SendBytes(s, "44\x1b");
    WaitForMenu(s);
    SendBytes(s, "fs");
    ASSERT_TRUE(WaitForFrame(s, {{17, 27, "Patching the ZOL.EXE file"},
                                 {18, 58 - static_cast<int>(into.size()), into + " ║"}}))
        << ScreenDump(s);
    WaitForMenu(s);
    Leave(s);
    EXPECT_EQ(there.File()[there.BlockAt + 109], 44);
    EXPECT_EQ(here.File(), here.Original);

    // A named file that cannot be read: one line, exit 1, and the terminal untouched,
    // before anything could be edited that could not be saved.
    for (const char* named : {"-fnowhere", "--file=/nope/ZOL.EXE"}) {
        SCOPED_TRACE(named);
        PtySession missing;
        ASSERT_TRUE(StartScreen(missing, here.Dir, {named}));
        ASSERT_TRUE(WaitForExit(missing)) << ScreenDump(missing);
        EXPECT_EQ(ExitCode(missing), 1);
        // The second character tells the two spellings apart: f in -fnowhere, a dash in --file=.
        EXPECT_EQ(missing.Stderr, std::string("zolcfg: ") +
                                      (named[1] == 'f' ? "nowhere" : "/nope/ZOL.EXE") +
                                      ": no such file\n");
        EXPECT_EQ(missing.Output, "") << "the terminal was touched";
    }
}

TEST(Script, GetAndSaveWindowsSayWhereAndWhy) {
    Fixture f;
    f.MoveIntoBin("ZOL.EXE");
    const std::string &bin = f.Bin, &work = f.Work;
    PtySession s;
    // The file lies along PATH and not in the working directory, so it can be read from there but
    // not saved.
    ASSERT_TRUE(StartScreen(s, work, {}, {"PATH=/usr/bin:" + bin}));
    WaitForMenu(s);
    SendBytes(s, "fg");
    // The place ends one blank inside the frame, cut from the left if it is too long.
    ASSERT_TRUE(
        WaitForFrame(s, {{17, 27, "Reading the ZOL.EXE defaults"}, {18, 46, "/bin/ZOL.EXE"}}))
        << ScreenDump(s);
    // Takes the 36 columns of text without the blank and the frame, so the last character is the
    // last of the path.
    const std::string from = ScreenText(s, 18, 22, 36);
    ASSERT_NE(from.find("from "), std::string::npos) << from;
    std::string place = from.substr(from.find("from ") + 5);
    // A place that was cut begins with three dots. Without them the rest must be the end of the
    // full path, whatever the length of the temporary directory's name.
    if (place.rfind("...", 0) == 0) place.erase(0, 3);
    const std::string full = bin + "/ZOL.EXE";
    // The sizes are compared first, since the subtraction after it would wrap round if the place
    // were longer than the path.
    EXPECT_TRUE(full.size() >= place.size() &&
                full.compare(full.size() - place.size(), place.size(), place) == 0)
        << from;
    WaitForMenu(s);
    SendBytes(s, "fs");
    ASSERT_TRUE(WaitForFrame(
        s, {{17, 27, "Cannot patch ZOL.EXE file"}, {18, 22, "not here, only in ..."}}, 8000))
        << ScreenDump(s);
    WaitForMenu(s);

    // One here now, read-only, then one without a settings block.
    std::filesystem::copy_file(bin + "/ZOL.EXE", work + "/ZOL.EXE");
    chmod((work + "/ZOL.EXE").c_str(), 0444);
    SendBytes(s, "fs");
    ASSERT_TRUE(WaitForFrame(
        s, {{17, 27, "Cannot patch ZOL.EXE file"}, {18, 27, "ZOL.EXE is read-only "}}, 8000))
        << ScreenDump(s);
    WaitForMenu(s);
    // The copy is read-only, so an ordinary user could not overwrite it; removing it needs no more
    // than rights to the directory.
    std::filesystem::remove(work + "/ZOL.EXE");
    std::ofstream(work + "/ZOL.EXE") << std::string(5000, 'x');
    SendBytes(s, "fg");
    ASSERT_TRUE(WaitForFrame(
        s, {{17, 27, "Cannot read ZOL.EXE file"}, {18, 27, "no settings block in ZOL.EXE "}}, 8000))
        << ScreenDump(s);
    WaitForMenu(s);
    Leave(s);
    // One bell for each window that reported a failure: two saves and one read. The read that
    // succeeded rang none.
    EXPECT_EQ(s.Bells, 3);
}
