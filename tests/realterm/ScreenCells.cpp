// The emulated screen zolcfg holds after given keys, for the real-terminal tests to
// compare a terminal's screen with: the whole program headless against the fake host
// in the current directory, run until it waits for a key after the last one.
//
//     zolcfg_screen [KEY...] [-- PARAMETER...]
//
// A KEY is one printable character, typed as on a US keyboard, or one of the names
// Esc, Enter, Up, Down, Left, Right, Ctrl+F3. Prints 25 lines of 80 cells, each the character
// and attribute bytes in hex ("CCAA"), then "cursor ROW COL SHAPE". Exit code 0; 1
// when the program ended instead of waiting; 2 for a key it cannot name.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kit/Keys.h"
#include "kit/Video.h"
#include "shell/Program.h"
#include "tests/support/FakeHost.h"

namespace {

struct NamedKey {
    const char* Name;
    KeyWord Key;
    std::uint8_t Shift;  // the shift keys held
};

// clang-format off
constexpr NamedKey NamedKeys[] = {
    {"Esc", KeyEsc, 0}, {"Enter", KeyEnter, 0}, {"Up", KeyUp, 0}, {"Down", KeyDown, 0},
    {"Left", KeyLeft, 0}, {"Right", KeyRight, 0}, {"Ctrl+F3", 0x6000, ShiftCtrl},
};
// clang-format on

bool QueueNamed(const char* arg) {
    if (std::strlen(arg) == 1 && arg[0] > ' ' && arg[0] < 127) {
        TypeText(arg);
        return true;
    }
    for (const NamedKey& k : NamedKeys) {
        if (std::strcmp(arg, k.Name) != 0) continue;
        QueueKey(k.Key, k.Shift);
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    ResetFakeHost();
    KeepTimeline = false;
    std::vector<std::string> args{"zolcfg"};
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (!QueueNamed(argv[i])) {
            std::fprintf(stderr, "zolcfg_screen: no key named %s\n", argv[i]);
            return 2;
        }
    }
    for (++i; i < argc; ++i) args.emplace_back(argv[i]);
    std::vector<char*> programArgv;
    for (std::string& a : args) programArgv.push_back(a.data());
    programArgv.push_back(nullptr);

    StopWhenKeysRunOut = true;
    try {
        RunProgram(static_cast<int>(args.size()), programArgv.data());
        std::fprintf(stderr, "zolcfg_screen: the program ended instead of waiting for a key\n");
        return 1;
    } catch (const KeysRanOut&) {
    }
    for (const auto& row : Video.Cells) {
        for (int c = 0; c < ScreenCols; ++c)
            std::printf("%s%02x%02x", c ? " " : "", row[c].Char, row[c].Attr);
        std::printf("\n");
    }
    std::printf("cursor %d %d %d\n", Video.CursorRow, Video.CursorCol,
                static_cast<int>(Video.Shape));
    return 0;
}
