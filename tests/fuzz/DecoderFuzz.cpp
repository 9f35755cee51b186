// The terminal input decoder on any bytes, cut into any pieces: every byte is
// consumed, only deliverable key words and known shift bits come out, mouse reports
// only with a known action, button and modifiers at a real cell, what is left of a
// cut report stays within a report's length, a modifier key's report names one key,
// the sides the held modifier keys give a Shift change nothing else of a shift byte,
// and once the Esc wait has passed the decoder never asks for more.
#include <cstdint>
#include <iterator>
#include <vector>

#include "host/HostInput.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {
// Longest unfinished sequence the decoder may hold back waiting for more bytes.
constexpr int MaxPending = 64;

constexpr std::uint8_t AllHeld =
    HeldLeftShift | HeldRightShift | HeldLeftCtrl | HeldRightCtrl | HeldLeftAlt | HeldRightAlt;

// held: the modifier keys held as the events so far said, as the back-end keeps them.
void CheckEvent(const InputEvent& ev, const DecodeOptions& options, std::uint8_t& held) {
    if (ev.What == InputEvent::ModifierDown || ev.What == InputEvent::ModifierUp) {
        const int bit = ev.Value;
        FUZZ_CHECK(bit > 0 && (bit & ~AllHeld) == 0 && (bit & (bit - 1)) == 0);
        held = static_cast<std::uint8_t>(ev.What == InputEvent::ModifierDown ? held | bit
                                                                             : held & ~bit);
        return;
    }
    if (ev.What == InputEvent::Mouse) {
        // A press or release of one of three buttons (a release that names none is
        // of all), or a wheel step, at a real cell, with only the modifiers a report has.
        const MouseEvent& m = ev.Report;
        const bool wheel = m.Action == MouseAction::WheelUp || m.Action == MouseAction::WheelDown;
        const bool oneButton =
            m.Button == MouseLeft || m.Button == MouseMiddle || m.Button == MouseRight;
        FUZZ_CHECK(wheel ? m.Button == 0
                         : (m.Action == MouseAction::Press || m.Action == MouseAction::Release) &&
                               (oneButton ||
                                (m.Action == MouseAction::Release && m.Button == MouseAllButtons)));
        FUZZ_CHECK(m.Row >= 1 && m.Col >= 1);
        FUZZ_CHECK((m.Shift & ~(ShiftLeft | ShiftCtrl | ShiftAlt)) == 0);
        return;
    }
    if (ev.What != InputEvent::Key) return;
    // Function 0 delivers nothing above extended code 132 (Ctrl+PgUp).
    FUZZ_CHECK(ScanOf(ev.Stroke.Key) <= 132);
    FUZZ_CHECK((ev.Stroke.Shift & ~(0x0F | options.LockBits)) == 0);
    const std::uint8_t exact = ShiftWithHeldKeys(ev.Stroke.Shift, held);
    FUZZ_CHECK((exact & ~0x03) == (ev.Stroke.Shift & ~0x03));
    FUZZ_CHECK(((exact & 0x03) != 0) == ((ev.Stroke.Shift & 0x03) != 0));
}

// An X10 report has three bytes after ESC [ M (and st sends none); an SGR report's rest
// is shorter than the longest sequence.
void CheckTail(const MouseTail& tail, const DecodeOptions& options) {
    switch (tail.What) {
        case MouseTail::X10:
            FUZZ_CHECK(tail.Left >= 1 && tail.Left <= 3);
            FUZZ_CHECK(options.Dialect != KeyDialect::St);
            break;
        case MouseTail::Sgr:
            FUZZ_CHECK(tail.Left < MaxPending);
            break;
        case MouseTail::None:
        case MouseTail::AfterEsc:
        case MouseTail::AfterCsi:
            FUZZ_CHECK(tail.Left == 0);
            break;
        default:
            FUZZ_CHECK(false);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // First byte: options; second: how the rest is cut into reads (each piece's
    // length comes from a byte of the stream; a high bit means a pause follows).
    DecodeOptions options;
    options.Utf8 = (data[0] & 1) != 0;
    options.EraseChar = (data[0] & 2) ? 0x08 : 0x7F;
    options.LockBits = static_cast<std::uint8_t>(data[0] & 0xF0);
    const std::uint8_t cutSeed = data[1];
    options.LineFeedIsEnter = (cutSeed & 0x80) != 0;
    // Bits 2-3: the dialect; the console's with a keymap in which F11 and
    // Shift+F1 share a string, and a shift state from the cut seed.
    const int dialect = data[0] >> 2 & 3;
    constexpr KeyDialect Dialects[] = {KeyDialect::Xterm, KeyDialect::Rxvt, KeyDialect::St,
                                       KeyDialect::LinuxConsole};
    options.Dialect = Dialects[dialect];
    static const ConsoleKeyString Keymap[] = {
        {{0x1B, '[', '2', '3', '~'}, 5, PcKey::F11, 0},
        {{0x1B, '[', '2', '3', '~'}, 5, PcKey::F1, ConsoleShift},
        {{0x1B, '[', '[', 'A'}, 4, PcKey::F1, 0},
        {{0x1B, '[', '[', 'A'}, 4, PcKey::F1, ConsoleCtrl},
        {{0x1B, 'x', 'y', 'z', 'w'}, 5, PcKey::F2, ConsoleAlt},
    };
    if (dialect == 3) {
        options.ConsoleKeys = Keymap;
        options.ConsoleKeyCount = static_cast<int>(std::size(Keymap));
        options.ConsoleShiftState = cutSeed & 0x0F;
    }
    data += 2;
    size -= 2;

    std::vector<std::uint8_t> pending;
    MouseTail tail;  // kept across every call, as the back-end keeps it
    std::uint8_t held = 0;
    std::size_t at = 0;
    unsigned cut = cutSeed;
    while (at < size || !pending.empty()) {
        // The next read brings a piece of 1..16 bytes; some reads are followed by a
        // pause longer than the Esc wait.
        cut = cut * 1103515245u + 12345u;
        const std::size_t piece = 1 + (cut >> 16) % 16;
        const bool pauseAfter = ((cut >> 8) & 3) == 0 || at + piece >= size;
        for (std::size_t i = 0; i < piece && at < size; ++i) pending.push_back(data[at++]);

        bool timedOut = false;
        while (!pending.empty()) {
            InputEvent ev;
            const int n = DecodeInput(pending.data(), static_cast<int>(pending.size()), timedOut,
                                      options, tail, ev);
            FUZZ_CHECK(n >= 0 && n <= static_cast<int>(pending.size()));
            CheckTail(tail, options);
            if (n == 0) {
                FUZZ_CHECK(!timedOut);
                FUZZ_CHECK(static_cast<int>(pending.size()) <= MaxPending);
                if (!pauseAfter) break;  // more bytes are on their way
                timedOut = true;         // the Esc wait passes with nothing new
                continue;
            }
            CheckEvent(ev, options, held);
            pending.erase(pending.begin(), pending.begin() + n);
        }
    }
    return 0;
}
