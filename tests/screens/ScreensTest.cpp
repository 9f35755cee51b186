// The pictures in docs/screens: the real program driven headless to each main state,
// its screen rendered to SVG and compared byte for byte with the committed file.
// With ZOLCFG_UPDATE_SCREENS=1 (make screens) the files are written instead.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "kit/Keys.h"
#include "shell/Program.h"
#include "tests/support/FakeHost.h"
#include "tests/support/ScreenSvg.h"
#include "tests/support/TempDir.h"

namespace {

const std::string ScreensDir = ZOLCFG_SCREENS_DIR;

constexpr KeyWord Letter(char c) {
    return MakeKeyWord(ScanOf(CtrlKey(c)), static_cast<std::uint8_t>(c));
}
constexpr KeyWord AltQ = 0x1000;

enum class Moment {
    KeyWait,    // the screen when the program waits for the next key
    LastPause,  // the screen shown during the last pause of the given length (the start-up
                // read of ZOL.EXE pauses too)
};

// Whether ZOL.EXE is in the current directory, and whether it may be written.
enum class Target { None, Present, ReadOnly };

struct Shot {
    const char* Name;   // docs/screens/NAME.svg
    const char* Title;  // the picture's text alternative
    std::vector<std::string> Params;
    std::vector<KeyStroke> Keys;
    Moment When;
    int PauseMs;  // for LastPause
    Target File;
    const char* Shows;  // text the screen must hold, so a wrong path cannot be committed
};

constexpr KeyStroke Key(char c) { return KeyStroke{Letter(c), 0}; }

const std::vector<Shot>& Shots() {
    using enum Moment;
    using enum Target;
    // clang-format off
    static const std::vector<Shot> shots = {
        // name, title, parameters
        //     keys; moment, pause; ZOL.EXE; text on the screen
        {"menu", "The main menu", {},
            {}, KeyWait, 0, None, "Define your special Hot Key that pops up ZOL"},
        {"menu-tsr", "The Tsr handling pull-down", {},
            {Key('t')}, KeyWait, 0, None, "Swap memory or full TSR?"},
        {"menu-files", "The Files pull-down", {},
            {Key('f')}, KeyWait, 0, None, "Exit to DOS"},
        {"menu-mono", "The Files pull-down in monochrome colours", {"/M"},
            {Key('f')}, KeyWait, 0, None, "Exit to DOS"},
        {"hotkey", "The hot key dialog after Alt+Q", {},
            {Key('h'), KeyStroke{AltQ, ShiftAlt}}, KeyWait, 0, None, "Your choice is <Alt>Q"},
        {"colours", "The colour dialog", {},
            {Key('c')}, KeyWait, 0, None, "This is a sample of the marking block"},
        {"sound", "The sound or window question", {},
            {Key('s')}, KeyWait, 0, None, "Want to display results on screen?"},
        {"marker", "The marker block dialog", {},
            {Key('m')}, KeyWait, 0, None, "[ Marker Block Defaults ]"},
        {"swap", "The swap mode question", {},
            {Key('t'), Key('s')}, KeyWait, 0, None, "Do you want to use Swap mode?"},
        {"disk-swap", "The disk swap question", {},
            {Key('t'), Key('f')}, KeyWait, 0, None, "Use Disk Swapping Only Mode?"},
        {"get", "Get reading the file", {},
            {Key('f'), Key('g')}, LastPause, 1000, Present, "Reading the ZOL.EXE defaults"},
        {"save", "Save patching the file", {},
            {Key('f'), Key('s')}, LastPause, 1000, Present, "Patching the ZOL.EXE file"},
        {"get-failed", "Get without a ZOL.EXE to read", {},
            {Key('f'), Key('g')}, LastPause, 2000, None, "no ZOL.EXE here or along PATH"},
        {"save-read-only", "Save into a read-only ZOL.EXE", {},
            {Key('f'), Key('s')}, LastPause, 2000, ReadOnly, "ZOL.EXE is read-only"},
    };
    // clang-format on
    return shots;
}

bool ScreenHolds(const VideoMemory& screen, const std::string& text) {
    for (int row = 1; row <= ScreenRows; ++row)
        if (RowText(screen, row).find(text) != std::string::npos) return true;
    return false;
}

// Runs the program with the shot's parameters and keys in a fresh directory, and
// returns the screen of the shot's moment.
VideoMemory Take(const Shot& shot) {
    TempDir dir;
    const EnvSetting path("PATH", "");  // Get finds only what the shot puts here
    if (shot.File != Target::None) {
        Bytes image = Filler(4000);
        std::copy(FactoryBlock.begin(), FactoryBlock.end(), image.begin() + 1234);
        WriteBytes(dir.Path + "/ZOL.EXE", image);
        if (shot.File == Target::ReadOnly) chmod((dir.Path + "/ZOL.EXE").c_str(), 0444);
    }

    ResetFakeHost();
    for (const KeyStroke& k : shot.Keys) QueueKey(k.Key, k.Shift);
    std::vector<std::string> args{"zolcfg"};
    args.insert(args.end(), shot.Params.begin(), shot.Params.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    StopWhenKeysRunOut = true;
    bool waited = false;
    try {
        RunProgram(static_cast<int>(args.size()), argv.data());
    } catch (const KeysRanOut&) {
        waited = true;
    }
    EXPECT_TRUE(waited) << shot.Name << ": the program ended instead of waiting for a key";
    if (shot.When == Moment::KeyWait) return Video;
    for (auto e = Timeline.rbegin(); e != Timeline.rend(); ++e)
        if (e->What == TimelineEvent::PauseEvent && e->Ms == shot.PauseMs) return e->Screen;
    ADD_FAILURE() << shot.Name << ": no pause of " << shot.PauseMs << " ms";
    return Video;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first line where the two texts differ, for a readable failure.
std::string FirstDifference(const std::string& want, const std::string& got) {
    std::istringstream a(want), b(got);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool ma = static_cast<bool>(std::getline(a, la));
        const bool mb = static_cast<bool>(std::getline(b, lb));
        if (!ma && !mb) return "the files differ only in their final newline";
        if (!ma || !mb || la != lb)
            return "line " + std::to_string(line) + ": committed \"" + (ma ? la : "<end>") +
                   "\", rendered \"" + (mb ? lb : "<end>") + "\"";
    }
}

bool Updating() {
    const char* v = std::getenv("ZOLCFG_UPDATE_SCREENS");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

}  // namespace

TEST(Screens, CommittedPicturesMatchTheProgram) {
    for (const Shot& shot : Shots()) {
        SCOPED_TRACE(shot.Name);
        const VideoMemory screen = Take(shot);
        ASSERT_TRUE(ScreenHolds(screen, shot.Shows))
            << "the screen does not show \"" << shot.Shows << "\"";
        const std::string svg = ScreenSvg(screen, shot.Title);
        const std::string file = ScreensDir + "/" + shot.Name + ".svg";
        if (Updating()) {
            std::ofstream(file, std::ios::binary) << svg;
            ASSERT_EQ(ReadText(file), svg) << "cannot write " << file;
            continue;
        }
        const std::string committed = ReadText(file);
        ASSERT_FALSE(committed.empty()) << file << " is missing; run make screens";
        EXPECT_TRUE(committed == svg)
            << file << " is stale (run make screens): " << FirstDifference(committed, svg);
    }
}

// A picture no shot renders would go stale unnoticed.
TEST(Screens, EveryCommittedPictureHasAShot) {
    std::set<std::string> names;
    for (const Shot& shot : Shots()) EXPECT_TRUE(names.insert(shot.Name).second) << shot.Name;
    for (const auto& entry : std::filesystem::directory_iterator(ScreensDir)) {
        if (entry.path().extension() != ".svg") continue;
        EXPECT_TRUE(names.count(entry.path().stem().string()))
            << entry.path() << " is rendered by no shot";
    }
}
