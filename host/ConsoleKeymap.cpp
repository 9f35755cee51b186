// The Linux console's keymap through its ioctls: KDGKBENT gives the key symbol of a
// key code in one keymap table, KDGKBSENT the string of a function key symbol.
#include "host/ConsoleKeymap.h"

#include <sys/ioctl.h>

#include <cstring>

#ifdef __linux__
#include <linux/kd.h>
#include <linux/keyboard.h>
#endif

namespace {

struct ConsoleKey {
    std::uint8_t Code;  // the kernel's key code
    PcKey Key;
};

// clang-format off
constexpr ConsoleKey FunctionKeys[] = {
    // code key
    {59,   PcKey::F1}, {60, PcKey::F2}, {61, PcKey::F3}, {62, PcKey::F4}, {63, PcKey::F5},
    {64,   PcKey::F6}, {65, PcKey::F7}, {66, PcKey::F8}, {67, PcKey::F9}, {68, PcKey::F10},
    {87,   PcKey::F11}, {88, PcKey::F12},
};
// clang-format on

// The keymap tables asked for: every combination of Shift, AltGr, Ctrl and Alt.
constexpr int Tables = 16;

}  // namespace

int ReadConsoleKeymap(int fd, ConsoleKeyString* out, int capacity) {
    int count = 0;
#ifdef __linux__
    for (const ConsoleKey& key : FunctionKeys) {
        for (int table = 0; table < Tables; ++table) {
            kbentry entry{};
            entry.kb_table = static_cast<unsigned char>(table);
            entry.kb_index = key.Code;
            if (ioctl(fd, KDGKBENT, &entry) != 0) return count == 0 ? 0 : count;
            if (KTYP(entry.kb_value) != KT_FN) continue;
            kbsentry text{};
            text.kb_func = static_cast<unsigned char>(KVAL(entry.kb_value));
            if (ioctl(fd, KDGKBSENT, &text) != 0) continue;
            const char* s = reinterpret_cast<const char*>(text.kb_string);
            const std::size_t n = strnlen(s, sizeof text.kb_string);
            if (n == 0 || n > static_cast<std::size_t>(ConsoleStringMax) || count == capacity)
                continue;
            ConsoleKeyString& k = out[count++];
            std::memcpy(k.Bytes, s, n);
            k.Length = static_cast<std::uint8_t>(n);
            k.Key = key.Key;
            k.Table = static_cast<std::uint8_t>(table);
        }
    }
#else
    (void)fd, (void)out, (void)capacity;
#endif
    return count;
}

bool ReadConsoleShift(int fd, std::uint8_t& state) {
#ifdef TIOCLINUX
    char arg = 6;  // subcode 6: the shift state
    if (ioctl(fd, TIOCLINUX, &arg) != 0) return false;
    state = static_cast<std::uint8_t>(arg);
    return true;
#else
    (void)fd, (void)state;
    return false;
#endif
}
