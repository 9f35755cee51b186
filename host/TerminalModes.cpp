#include "host/TerminalModes.h"

#include <cstring>

// clang-format off
const TermModeRow TermModeTable[TermModeCount] = {
    // mode                  on                          off                     reports
    {TermMode::AltScreen,    "\x1b[?1049h",              "\x1b[?1049l",          false},
    {TermMode::PasteOff,     "\x1b[?2004l",              "\x1b[?2004l",          false},
    // XTSAVE before the set, XTRESTORE after: put back as it was, not just off.
    {TermMode::MetaEscape,   "\x1b[?1036s\x1b[?1036h",   "\x1b[?1036r",          false},
    {TermMode::OtherKeys,    "\x1b[>4;1m",               "\x1b[>4m",             false},
    {TermMode::OtherKeysAll, "\x1b[>4;2m",               "\x1b[>4;1m",           false},
    // Popped, never set to 0: the flags below ours come back.
    {TermMode::Kitty,        "\x1b[>1u",                 "\x1b[<u",              true},
    // Flag 8 alone is no superset of 1 in every kitty.
    {TermMode::KittyExact,   "\x1b[>11u",                "\x1b[<u",              true},
    {TermMode::Mouse,        "\x1b[?1000h\x1b[?1006h",   "\x1b[?1006l\x1b[?1000l", true},
};
// clang-format on

const TermModeRow& RowOf(TermMode m) { return TermModeTable[static_cast<int>(m)]; }

void AddText(FixedText& out, const char* s) {
    const int n = static_cast<int>(std::strlen(s));
    if (out.Length + n > static_cast<int>(sizeof out.Text)) return;
    std::memcpy(out.Text + out.Length, s, static_cast<std::size_t>(n));
    out.Length += n;
}

void AddModeChange(ModeSet from, ModeSet to, FixedText& out) {
    for (int i = TermModeCount - 1; i >= 0; --i) {
        const TermModeRow& r = TermModeTable[i];
        if (HasMode(from, r.Mode) && !HasMode(to, r.Mode)) AddText(out, r.Off);
    }
    for (const TermModeRow& r : TermModeTable)
        if (!HasMode(from, r.Mode) && HasMode(to, r.Mode)) AddText(out, r.On);
}

std::string ModeChangeText(ModeSet from, ModeSet to) {
    FixedText t;
    AddModeChange(from, to, t);
    return std::string(t.Text, static_cast<std::size_t>(t.Length));
}

void BuildRestoreText(ModeSet on, const FrameOptions& frame, FixedText& out) {
    out.Length = 0;
    AddText(out, "\x18");
    AddText(out, LineDrawingOff(frame));
    for (int i = TermModeCount - 1; i >= 0; --i) {
        const TermModeRow& r = TermModeTable[i];
        if (r.Mode == TermMode::AltScreen) {
            // What frames set, on the screen they were drawn on.
            AddText(out, frame.LinuxCursor ? "\x1b[?0c" : "\x1b[0 q");
            AddText(out, "\x1b[?25h\x1b[0m");
        }
        if (HasMode(on, r.Mode)) AddText(out, r.Off);
    }
}

ModeSet ReportingModes(ModeSet on) {
    ModeSet out = 0;
    for (const TermModeRow& r : TermModeTable)
        if (r.Reports && HasMode(on, r.Mode)) out |= ModeBit(r.Mode);
    return out;
}

ModeSet StartModes(bool keyboardModes, bool mouse) {
    ModeSet m = ModeBit(TermMode::AltScreen) | ModeBit(TermMode::PasteOff);
    if (keyboardModes) m |= ModeBit(TermMode::MetaEscape) | ModeBit(TermMode::OtherKeys);
    if (mouse) m |= ModeBit(TermMode::Mouse);
    return m;
}

ModeSet WithKittyAnswer(ModeSet on, bool exact) {
    if (HasMode(on, TermMode::Kitty)) return on;
    on |= ModeBit(TermMode::Kitty);
    if (exact) on |= ModeBit(TermMode::KittyExact);
    return on;
}

ModeSet WithExactKeys(ModeSet on, bool exact, bool keyboardModes) {
    on &= ~(ModeBit(TermMode::KittyExact) | ModeBit(TermMode::OtherKeysAll));
    if (exact && HasMode(on, TermMode::Kitty))
        on |= ModeBit(TermMode::KittyExact);
    else if (exact && keyboardModes)
        on |= ModeBit(TermMode::OtherKeysAll);
    return on;
}

std::string ModesAgainText(ModeSet on) {
    constexpr ModeSet kitty = ModeBit(TermMode::Kitty) | ModeBit(TermMode::KittyExact);
    constexpr ModeSet again = ModeBit(TermMode::PasteOff) | ModeBit(TermMode::OtherKeys) |
                              ModeBit(TermMode::OtherKeysAll) | kitty | ModeBit(TermMode::Mouse);
    return ModeChangeText(on & kitty, 0) + ModeChangeText(0, on & again);
}
