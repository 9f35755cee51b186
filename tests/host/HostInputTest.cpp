// The input decoder: terminal bytes in, BIOS key words and shift bytes out. Each
// family of inputs is a table of {bytes, key word, shift byte}; "\033" is ESC (octal,
// so a following digit or letter cannot join the escape).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/HostInput.h"

using namespace std::literals;

namespace {

// Options without lock bits, so the expected shift bytes show only the modifiers.
DecodeOptions NoLocks() {
    DecodeOptions o;
    o.LockBits = 0;
    return o;
}

std::string Hex(unsigned v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

// The bytes as a reader would write them: ESC [ 1 ; 5 P, controls and high bytes in hex.
std::string Show(std::string_view bytes) {
    std::string s;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (!s.empty()) s += ' ';
        if (c == 0x1B)
            s += "ESC";
        else if (c > 32 && c < 127)
            s += static_cast<char>(c);
        else
            s += "x" + Hex(c, 2);
    }
    return "input: " + s;
}

int Decode(std::string_view bytes, bool timedOut, const DecodeOptions& o, InputEvent& ev) {
    return DecodeInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                       static_cast<int>(bytes.size()), timedOut, o, ev);
}

struct KeyCase {
    std::string_view Bytes;
    KeyWord Key;
    std::uint8_t Shift;
};

// The whole input is one keystroke, decoded without waiting for the timeout.
void ExpectKeys(const std::vector<KeyCase>& cases, const DecodeOptions& o = NoLocks()) {
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(Show(c.Bytes));
        InputEvent ev;
        EXPECT_EQ(Decode(c.Bytes, false, o, ev), static_cast<int>(c.Bytes.size()));
        EXPECT_EQ(ev.What, InputEvent::Key);
        EXPECT_EQ(Hex(ev.Stroke.Key, 4), Hex(c.Key, 4));
        EXPECT_EQ(Hex(ev.Stroke.Shift, 2), Hex(c.Shift, 2));
    }
}

// The whole input is consumed and gives nothing.
void ExpectNothing(const std::vector<std::string_view>& cases, const DecodeOptions& o = NoLocks()) {
    for (const std::string_view bytes : cases) {
        SCOPED_TRACE(Show(bytes));
        InputEvent ev;
        EXPECT_EQ(Decode(bytes, false, o, ev), static_cast<int>(bytes.size()));
        EXPECT_EQ(ev.What, InputEvent::Nothing) << "key " << Hex(ev.Stroke.Key, 4);
    }
}

// The keystrokes of bytes through the back-end's decode loop, as if the Esc wait had
// passed after them.
std::vector<KeyStroke> KeysOf(std::string_view bytes, const DecodeOptions& o = NoLocks()) {
    std::vector<KeyStroke> keys;
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const int len = static_cast<int>(bytes.size());
    MouseTail tail;
    const int used = DecodeBytes(b, len, len, true, o, tail, [&](const InputEvent& ev, int) {
        if (ev.What == InputEvent::Key) keys.push_back(ev.Stroke);
    });
    EXPECT_EQ(used, len) << "bytes left undecoded";
    return keys;
}

TEST(HostInput, PrintableAsciiAsTheUsKeyboardTypesIt) {
    // clang-format off
    ExpectKeys({
        {"a", 0x1E61, 0x00},  {"A", 0x1E41, 0x02},  {"z", 0x2C7A, 0x00}, {"Z", 0x2C5A, 0x02},
        {"q", 0x1071, 0x00},  {"m", 0x326D, 0x00},  {"1", 0x0231, 0x00}, {"!", 0x0221, 0x02},
        {"0", 0x0B30, 0x00},  {")", 0x0B29, 0x02},  {"@", 0x0340, 0x02}, {"^", 0x075E, 0x02},
        {" ", 0x3920, 0x00},  {"-", 0x0C2D, 0x00},  {"_", 0x0C5F, 0x02}, {"=", 0x0D3D, 0x00},
        {"+", 0x0D2B, 0x02},  {"[", 0x1A5B, 0x00},  {"}", 0x1B7D, 0x02}, {";", 0x273B, 0x00},
        {":", 0x273A, 0x02},  {"'", 0x2827, 0x00},  {"\"", 0x2822, 0x02}, {"`", 0x2960, 0x00},
        {"~", 0x297E, 0x02},  {"\\", 0x2B5C, 0x00}, {"|", 0x2B7C, 0x02}, {",", 0x332C, 0x00},
        {">", 0x343E, 0x02},  {"/", 0x352F, 0x00},  {"?", 0x353F, 0x02}, {"*", 0x092A, 0x02},
    });
    // clang-format on
}

TEST(HostInput, NonAsciiCharactersBecomeTheirCodePageCode) {
    // U+00E9, U+00FC, U+00BD, U+2588, U+03B1, no-break space: scan 0 + CP437 code.
    // clang-format off
    ExpectKeys({
        {"\xC3\xA9", 0x0082, 0x00},     {"\xC3\xBC", 0x0081, 0x00},
        {"\xC2\xBD", 0x00AB, 0x00},     {"\xE2\x96\x88", 0x00DB, 0x00},
        {"\xCE\xB1", 0x00E0, 0x00},     {"\xC2\xA0", 0x00FF, 0x00},
    });
    // clang-format on
    // Euro sign, smiley (its CP437 glyph is a control code), emoji: not in the code page.
    ExpectNothing({"\xE2\x82\xAC", "\xE2\x98\xBA", "\xF0\x9F\x98\x80"});

    DecodeOptions latin1 = NoLocks();
    latin1.Utf8 = false;
    ExpectKeys({{"\xE9", 0x0082, 0x00}, {"\xA0", 0x00FF, 0x00}}, latin1);
    ExpectNothing({"\x80", "\x9B"}, latin1);
}

TEST(HostInput, InvalidUtf8IsDroppedWithoutTakingTheNextKey) {
    // Stray continuation, overlong 'A', surrogate, past U+10FFFF, bad lead, a lead
    // cut short by a plain letter or by ESC.
    // clang-format off
    const struct {
        std::string_view Bytes;
        std::vector<KeyWord> Keys;
    // clang-format off
    } cases[] = {
        {"\x80" "a", {0x1E61}},         {"\xC1\x81" "b", {0x3062}},
        {"\xE0\x81\x81" "b", {0x3062}}, {"\xF0\x80\x81\x81", {}},
        {"\xED\xA0\x80", {}},           {"\xF4\x90\x80\x80", {}},
        {"\xFF\xFE", {}},               {"\xC3" "a", {0x1E61}},
        {"\xE2\x82" "\033[A", {0x4800}},
    };
    // clang-format on
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.Bytes));
        std::vector<KeyWord> got;
        for (const KeyStroke k : KeysOf(c.Bytes)) got.push_back(k.Key);
        EXPECT_EQ(got, c.Keys);
    }
}

TEST(HostInput, ControlBytesAreCtrlWithTheirKey) {
    // clang-format off
    ExpectKeys({
        {"\r", 0x1C0D, 0x00},   {"\t", 0x0F09, 0x00},   {"\x7F", 0x0E08, 0x00},
        {"\x08", 0x2308, 0x04}, {"\n", 0x240A, 0x04},   {"\0"sv, 0x0300, 0x04},
        {"\x01", 0x1E01, 0x04}, {"\x03", 0x2E03, 0x04}, {"\x11", 0x1011, 0x04},
        {"\x1A", 0x2C1A, 0x04}, {"\x1C", 0x2B1C, 0x04}, {"\x1D", 0x1B1D, 0x04},
        {"\x1E", 0x071E, 0x04}, {"\x1F", 0x0C1F, 0x04},
    });
    // clang-format on
    // A terminal whose erase character is BS: BS is Backspace, DEL Ctrl+Backspace.
    DecodeOptions bs = NoLocks();
    bs.EraseChar = 0x08;
    ExpectKeys({{"\x08", 0x0E08, 0x00}, {"\x7F", 0x0E7F, 0x04}}, bs);
}

TEST(HostInput, BareLineFeedIsEnterWhereAsked) {
    // tmux and Alacritty send LF for the keypad's Enter. Only the bare byte is Enter: a
    // Ctrl+J the terminal reports as one, and Alt with LF, stay what they are.
    DecodeOptions lf = NoLocks();
    lf.LineFeedIsEnter = true;
    // clang-format off
    ExpectKeys({
        {"\n", 0x1C0D, 0x00},            {"\r", 0x1C0D, 0x00},
        {"\033[106;5u", 0x240A, 0x04},   {"\033[27;5;106~", 0x240A, 0x04},
        {"\033\n", 0x2400, 0x0C},        {"\x0B", 0x250B, 0x04},
    }, lf);
    // clang-format on
    DecodeOptions locks = lf;
    locks.LockBits = ShiftNumLock;
    ExpectKeys({{"\n", 0x1C0D, ShiftNumLock}}, locks);
    EXPECT_EQ(KeysOf("a\n\nb", lf),
              (std::vector<KeyStroke>{{0x1E61, 0}, {0x1C0D, 0}, {0x1C0D, 0}, {0x3062, 0}}));
}

TEST(HostInput, EscPrefixIsAlt) {
    // clang-format off
    ExpectKeys({
        {"\033a", 0x1E00, 0x08},   {"\033A", 0x1E00, 0x0A},   {"\033z", 0x2C00, 0x08},
        {"\033p", 0x1900, 0x08},   {"\0331", 0x7800, 0x08},   {"\0339", 0x8000, 0x08},
        {"\0330", 0x8100, 0x08},   {"\033-", 0x8200, 0x08},   {"\033=", 0x8300, 0x08},
        {"\033!", 0x7800, 0x0A},   {"\033_", 0x8200, 0x0A},   {"\033 ", 0x3920, 0x08},
        // Ctrl+Alt: Alt wins.
        {"\033\x01", 0x1E00, 0x0C}, {"\033\x1A", 0x2C00, 0x0C}, {"\033\n", 0x2400, 0x0C},
        {"\033\0"sv, 0x7900, 0x0C}, {"\033\x1F", 0x8200, 0x0C},
    });
    // clang-format on
    // Alt with punctuation, Enter, Backspace, Tab, a foreign character: function 10h only.
    ExpectNothing({"\033;", "\033,", "\033.", "\033/", "\033'", "\033`", "\033\\", "\033{",
                   "\033\r", "\033\x7F", "\033\t", "\033\x1C", "\033\xC3\xA9"});
}

TEST(HostInput, LoneEscWaitsForTheTimeout) {
    const DecodeOptions o = NoLocks();
    InputEvent ev;
    EXPECT_EQ(Decode("\033", false, o, ev), 0);
    ASSERT_EQ(Decode("\033", true, o, ev), 1);
    EXPECT_EQ(ev.What, InputEvent::Key);
    EXPECT_EQ(ev.Stroke, (KeyStroke{0x011B, 0}));

    // ESC with the rest of a sequence right behind it is that sequence.
    ASSERT_EQ(Decode("\033[A", false, o, ev), 3);
    EXPECT_EQ(ev.Stroke, (KeyStroke{0x4800, 0}));

    // Prefixes that may still grow wait too; after the timeout they are what they say.
    const struct {
        std::string_view Bytes;
        InputEvent::Kind What;
        KeyStroke Stroke;
        // clang-format off
    } cases[] = {
        {"\033\033", InputEvent::Key, {0x011B, 0x00}},  // one Esc for the pair
        {"\033O", InputEvent::Key, {0x1800, 0x0A}},     // Alt+O
        {"\033P", InputEvent::Key, {0x1900, 0x0A}},     // Alt+P
        {"\033[", InputEvent::Nothing, {}},             // Alt+[
        {"\033]", InputEvent::Nothing, {}},             // Alt+]
        {"\033[1;5", InputEvent::Nothing, {}},          // a sequence cut off
        {"\033\xC3", InputEvent::Nothing, {}},          // Alt with half a character
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.Bytes));
        EXPECT_EQ(Decode(c.Bytes, false, o, ev), 0);
        EXPECT_EQ(Decode(c.Bytes, true, o, ev), static_cast<int>(c.Bytes.size()));
        EXPECT_EQ(ev.What, c.What);
        if (c.What == InputEvent::Key) {
            EXPECT_EQ(ev.Stroke, c.Stroke);
        }
    }
}

TEST(HostInput, CursorAndEditKeysWithModifiers) {
    // clang-format off
    ExpectKeys({
        // Plain, in the forms of xterm, cursor key mode, the Linux console and rxvt.
        {"\033[A", 0x4800, 0x00},   {"\033[B", 0x5000, 0x00},   {"\033[C", 0x4D00, 0x00},
        {"\033[D", 0x4B00, 0x00},   {"\033OA", 0x4800, 0x00},   {"\033OD", 0x4B00, 0x00},
        {"\033[H", 0x4700, 0x00},   {"\033[F", 0x4F00, 0x00},   {"\033OH", 0x4700, 0x00},
        {"\033OF", 0x4F00, 0x00},   {"\033[1~", 0x4700, 0x00},  {"\033[4~", 0x4F00, 0x00},
        {"\033[7~", 0x4700, 0x00},  {"\033[8~", 0x4F00, 0x00},  {"\033[2~", 0x5200, 0x00},
        {"\033[3~", 0x5300, 0x00},  {"\033[5~", 0x4900, 0x00},  {"\033[6~", 0x5100, 0x00},
        // Shift with a gray key gives the unshifted word, but the shift byte has Shift.
        {"\033[1;2A", 0x4800, 0x02}, {"\033[1;2H", 0x4700, 0x02}, {"\033[2;2~", 0x5200, 0x02},
        // Ctrl words.
        {"\033[1;5D", 0x7300, 0x04}, {"\033[1;5C", 0x7400, 0x04}, {"\033[1;5H", 0x7700, 0x04},
        {"\033[1;5F", 0x7500, 0x04}, {"\033[5;5~", 0x8400, 0x04}, {"\033[6;5~", 0x7600, 0x04},
        {"\033[1;6D", 0x7300, 0x06},  // Ctrl before Shift
        // rxvt's modified keys: $ Shift, ^ Ctrl, @ Ctrl+Shift.
        {"\033[2$", 0x5200, 0x02},  {"\033[5^", 0x8400, 0x04},  {"\033[7@", 0x7700, 0x06},
        // Shift+Tab.
        {"\033[Z", 0x0F00, 0x02},
    });
    // clang-format on
}

TEST(HostInput, FunctionKeysWithModifiers) {
    // clang-format off
    ExpectKeys({
        {"\033OP", 0x3B00, 0x00},    {"\033OQ", 0x3C00, 0x00},    {"\033OR", 0x3D00, 0x00},
        {"\033OS", 0x3E00, 0x00},    {"\033[11~", 0x3B00, 0x00},  {"\033[14~", 0x3E00, 0x00},
        {"\033[[A", 0x3B00, 0x00},   {"\033[[C", 0x3D00, 0x00},   {"\033[[E", 0x3F00, 0x00},
        {"\033[15~", 0x3F00, 0x00},  {"\033[17~", 0x4000, 0x00},  {"\033[18~", 0x4100, 0x00},
        {"\033[19~", 0x4200, 0x00},  {"\033[20~", 0x4300, 0x00},  {"\033[21~", 0x4400, 0x00},
        {"\033[13~", 0x3D00, 0x00},  // kitty's F3
        {"\033[1;2P", 0x5400, 0x02}, {"\033[1;5P", 0x5E00, 0x04}, {"\033[1;3P", 0x6800, 0x08},
        {"\033[1;6P", 0x5E00, 0x06}, {"\033[1;7P", 0x6800, 0x0C}, {"\033[1;8S", 0x6B00, 0x0E},
        {"\033[1;2R", 0x5600, 0x02}, {"\033[1;5R", 0x6000, 0x04}, {"\033[13;5~", 0x6000, 0x04},
        {"\033[15;2~", 0x5800, 0x02}, {"\033[21;3~", 0x7100, 0x08}, {"\033[21;5~", 0x6700, 0x04},
        {"\033O2P", 0x5400, 0x02},   // modifier inside SS3
        {"\033[25~", 0x5400, 0x02},  {"\033[34~", 0x5B00, 0x02},  // Linux console F13, F20
    });
    // clang-format on
}

TEST(HostInput, CodedKeyReports) {
    // clang-format off
    ExpectKeys({
        // Enter, Tab, Backspace, Esc, Space as kitty and tmux report them.
        {"\033[13;5u", 0x1C0A, 0x04},    {"\033[27;5;13~", 0x1C0A, 0x04},
        {"\033[13;2u", 0x1C0D, 0x02},    {"\033[13u", 0x1C0D, 0x00},
        {"\033[9u", 0x0F09, 0x00},       {"\033[9;2u", 0x0F00, 0x02},
        {"\033[127;5u", 0x0E7F, 0x04},   {"\033[127u", 0x0E08, 0x00},
        {"\033[27u", 0x011B, 0x00},      {"\033[27;5u", 0x011B, 0x04},
        {"\033[32;5u", 0x3920, 0x04},    {"\033[50;5u", 0x0300, 0x04},
        // Letters: kitty gives the unshifted key, xterm and tmux the typed character.
        {"\033[97;5u", 0x1E01, 0x04},    {"\033[97;3u", 0x1E00, 0x08},
        {"\033[97;6u", 0x1E01, 0x06},    {"\033[65;6u", 0x1E01, 0x06},
        {"\033[27;6;65~", 0x1E01, 0x06}, {"\033[27;3;97~", 0x1E00, 0x08},
        {"\033[97;2u", 0x1E41, 0x02},    {"\033[27;2;33~", 0x0221, 0x02},
        // Event types 1 and 2 (press, repeat), alternate keys and text are ignored.
        {"\033[97;5:1u", 0x1E01, 0x04},  {"\033[97;5:2u", 0x1E01, 0x04},
        {"\033[97:65;2u", 0x1E41, 0x02}, {"\033[97;2;65u", 0x1E41, 0x02},
        {"\033[1;5:2P", 0x5E00, 0x04},
        // kitty's Caps Lock bit: a capital without Shift, lower case with it.
        {"\033[97;65u", 0x1E41, 0x00},   {"\033[97;66u", 0x1E61, 0x02},
        // Keypad: kitty names the legend (KP_7 the digit, KP_HOME the cursor key).
        {"\033[57406u", 0x4737, 0x00},   {"\033[57423u", 0x4700, 0x00},
        {"\033[57423;2u", 0x4700, 0x02}, {"\033[57406;2u", 0x4737, 0x02},
        {"\033[57423;5u", 0x7700, 0x04}, {"\033[57400;5u", 0x7500, 0x04},
        {"\033[57399u", 0x5230, 0x00},
        {"\033[57409u", 0x532E, 0x00},   {"\033[57404u", 0x4C35, 0x00},
        {"\033[57410u", 0x352F, 0x00},   {"\033[57411u", 0x372A, 0x00},
        {"\033[57414u", 0x1C0D, 0x00},   {"\033[57414;5u", 0x1C0A, 0x04},
        // Pause and Print Screen with Ctrl.
        {"\033[57362;5u", 0x0000, 0x04}, {"\033[57361;5u", 0x7200, 0x04},
        // Another layout's character.
        {"\033[233u", 0x0082, 0x00},
    });
    // clang-format on
}

TEST(HostInput, KeysThatFunctionZeroDoesNotDeliverAreDropped) {
    // clang-format off
    ExpectNothing({
        "\033[23~", "\033[24~", "\033[23;2~", "\033[24;5~", "\033[23;3~",  // F11, F12
        "\033[9;5u", "\033[27;5;9~",                                       // Ctrl+Tab
        "\033[1;5A", "\033[1;5B", "\033[2;5~", "\033[3;5~",                // Ctrl+Up/Down/Ins/Del
        "\033[1;3A", "\033[1;3H", "\033[5;3~", "\033[3;7~", "\033[1;4D",   // Alt with gray keys
        "\033\033[A",                                                      // rxvt Alt+Up
        "\033[27;3u", "\033[127;3u", "\033[13;3u", "\033[9;3u",            // Alt+Esc/BkSp/Enter/Tab
        "\033[59;3u", "\033[27;3;59~", "\033[49;5u", "\033[51;5u",         // Alt+;, Ctrl+1, Ctrl+3
        "\033[E", "\033[G", "\033[1;5E", "\033[57427u", "\033[57427~",     // keypad 5, no Num Lock
        "\033[57421;3u", "\033[57408;3u", "\033[57412;3u", "\033[57401;5u", // Alt/Ctrl with keypad
        "\033[57444u", "\033[57450;9:3u", "\033[57358u", "\033[57360u",   // Super and lock keys
        "\033[57363u", "\033[57376u", "\033[57361u", "\033[57362u",        // Menu, F13, PrtSc, Pause
        "\033[233;5u", "\033[0u", "\033[1u",                               // Ctrl+foreign, no key
        // Releases.
        "\033[97;5:3u", "\033[1;1:3A", "\033[5;5:3~", "\033[27;1:3u",
    });
    // clang-format on
}

TEST(HostInput, ModifierKeysReportTheirKeyGoingDownAndUp) {
    // kitty's report of all keys (flag 8): down or up by the event type alone. kitty
    // sends a modifier's press without its own bit and its release with it, others
    // the other way round; neither counts.
    const struct {
        std::string_view Bytes;
        InputEvent::Kind What;
        int Key;
    } cases[] = {
        {"\033[57441u", InputEvent::ModifierDown, HeldLeftShift},
        {"\033[57441;2u", InputEvent::ModifierDown, HeldLeftShift},
        {"\033[57441;2:3u", InputEvent::ModifierUp, HeldLeftShift},
        {"\033[57441;1:3u", InputEvent::ModifierUp, HeldLeftShift},
        {"\033[57447;1:1u", InputEvent::ModifierDown, HeldRightShift},
        {"\033[57447;2:2u", InputEvent::ModifierDown, HeldRightShift},  // repeat
        {"\033[57447;2:3u", InputEvent::ModifierUp, HeldRightShift},
        {"\033[57442;5u", InputEvent::ModifierDown, HeldLeftCtrl},
        {"\033[57448;1:3u", InputEvent::ModifierUp, HeldRightCtrl},
        {"\033[57443;3u", InputEvent::ModifierDown, HeldLeftAlt},
        {"\033[57449u", InputEvent::ModifierDown, HeldRightAlt},
        {"\033[57449;67:3u", InputEvent::ModifierUp, HeldRightAlt},  // with Caps Lock
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.Bytes));
        InputEvent ev;
        EXPECT_EQ(Decode(c.Bytes, false, NoLocks(), ev), static_cast<int>(c.Bytes.size()));
        EXPECT_EQ(ev.What, c.What);
        EXPECT_EQ(ev.Value, c.Key);
    }
}

TEST(HostInput, HeldModifierKeysGiveShiftItsSide) {
    const struct {
        std::uint8_t Shift, Held, Exact;
    } cases[] = {
        {ShiftLeft, HeldRightShift, ShiftRight},
        {ShiftLeft, HeldLeftShift, ShiftLeft},
        {ShiftLeft, HeldLeftShift | HeldRightShift, ShiftLeft | ShiftRight},
        {ShiftLeft | ShiftCtrl, HeldRightShift | HeldLeftCtrl, ShiftRight | ShiftCtrl},
        {ShiftLeft | ShiftAlt | ShiftNumLock, HeldRightShift, ShiftRight | ShiftAlt | ShiftNumLock},
        // A Shift no held key explains stays the left one; held keys the key's report
        // does not have add nothing (their release went unseen).
        {ShiftLeft, 0, ShiftLeft},
        {ShiftLeft, HeldRightCtrl, ShiftLeft},
        {ShiftCtrl, HeldRightShift, ShiftCtrl},
        {0, HeldRightShift | HeldLeftAlt, 0},
        {ShiftCapsLock, HeldLeftShift, ShiftCapsLock},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(ShiftWithHeldKeys(c.Shift, c.Held), 2), Hex(c.Exact, 2))
            << "shift " << Hex(c.Shift, 2) << " held " << Hex(c.Held, 2);

    // Right Shift with Z, then Ctrl+Shift+A, as kitty reports them with flags 1, 2 and
    // 8: the modifier keys by themselves, every key as CSI u, releases too.
    const std::string_view typed =
        "\033[57447u\033[122;2u\033[122;2:3u\033[57447;2:3u"
        "\033[57442u\033[57441;5u\033[97;6u\033[97;6:3u\033[57441;6:3u\033[57442;5:3u"
        "\033[97u";
    std::uint8_t held = 0;
    std::vector<KeyStroke> keys;
    for (std::string_view rest = typed; !rest.empty();) {
        InputEvent ev;
        const int n = Decode(rest, false, NoLocks(), ev);
        ASSERT_GT(n, 0) << Show(rest);
        if (ev.What == InputEvent::ModifierDown) held |= static_cast<std::uint8_t>(ev.Value);
        if (ev.What == InputEvent::ModifierUp) held &= static_cast<std::uint8_t>(~ev.Value);
        if (ev.What == InputEvent::Key)
            keys.push_back({ev.Stroke.Key, ShiftWithHeldKeys(ev.Stroke.Shift, held)});
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    EXPECT_EQ(keys, (std::vector<KeyStroke>{
                        {0x2C5A, ShiftRight}, {0x1E01, ShiftLeft | ShiftCtrl}, {0x1E61, 0}}));
    EXPECT_EQ(held, 0);
}

TEST(HostInput, TerminalRepliesAreSwallowed) {
    // clang-format off
    const struct {
        std::string_view Bytes;
        InputEvent::Kind What;
        int Value;
    // clang-format off
    } cases[] = {
        {"\033[?1u", InputEvent::KittyFlags, 1},
        {"\033[?31u", InputEvent::KittyFlags, 31},
        {"\033[?0u", InputEvent::KittyFlags, 0},
        {"\033[?62;22c", InputEvent::DeviceAttrs, 0},
        {"\033[?1;2c", InputEvent::DeviceAttrs, 0},
        {"\033[12;40R", InputEvent::Nothing, 0},   // cursor position reports
        {"\033[1;1R", InputEvent::Nothing, 0},
        {"\033[1;9R", InputEvent::Nothing, 0},
        {"\033[2;5R", InputEvent::Nothing, 0},
        {"\033[>1;10;0c", InputEvent::SecondaryAttrs, 1},  // secondary attributes:
        {"\033[>83;40900;0c", InputEvent::SecondaryAttrs, 83},  // GNU screen's
        {"\033[>84;0;0c", InputEvent::SecondaryAttrs, 84},      // tmux's
        {"\033[?1036;1$y", InputEvent::Nothing, 0}, // mode reports
        {"\033[4;1$y", InputEvent::Nothing, 0},
        {"\033[>4;1m", InputEvent::Nothing, 0},     // modifyOtherKeys query reply
        {"\033P1$r2 q\033\\", InputEvent::Nothing, 0},   // DECRQSS
        {"\033P>|XTerm(390)\033\\", InputEvent::Nothing, 0},
        {"\033]11;rgb:0000/0000/0000\a", InputEvent::Nothing, 0},
        {"\033]11;rgb:ffff/ffff/ffff\033\\", InputEvent::Nothing, 0},
        {"\033[200~", InputEvent::Nothing, 0},      // bracketed paste markers
        {"\033[201~", InputEvent::Nothing, 0},
        {"\033[I", InputEvent::Nothing, 0},         // focus
        {"\033[99x", InputEvent::Nothing, 0},       // anything else
        {"\033[1;2;3;4;5;6;7;8;9;10A", InputEvent::Nothing, 0},
    };
    // clang-format on
    // clang-format on
    const DecodeOptions o = NoLocks();
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.Bytes));
        InputEvent ev;
        EXPECT_EQ(Decode(c.Bytes, false, o, ev), static_cast<int>(c.Bytes.size()));
        EXPECT_EQ(ev.What, c.What);
        EXPECT_EQ(ev.Value, c.Value);
    }
}

TEST(HostInput, ReplyBetweenKeysLeavesTheKeysAlone) {
    const std::vector<KeyStroke> keys =
        KeysOf("a\033[?1u\033[12;40R\033P1$r2 q\033\\\033]11;x\a\033[1;5Pb");
    const std::vector<KeyStroke> want = {{0x1E61, 0}, {0x5E00, 0x04}, {0x3062, 0}};
    EXPECT_EQ(keys, want);
}

TEST(HostInput, SequenceSplitAcrossReads) {
    // Every proper prefix waits; the whole sequence then decodes as one key.
    const DecodeOptions o = NoLocks();
    for (const std::string_view whole : {"\033[1;5P"sv, "\033[27;5;13~"sv, "\033OP"sv, "\033[[A"sv,
                                         "\xE2\x96\x88"sv, "\033P1$r0 q\033\\"sv}) {
        SCOPED_TRACE(Show(whole));
        for (std::size_t n = 1; n < whole.size(); ++n) {
            InputEvent ev;
            EXPECT_EQ(Decode(whole.substr(0, n), false, o, ev), 0) << "prefix of " << n;
        }
    }
    InputEvent ev;
    ASSERT_EQ(Decode("\033[1;5", false, o, ev), 0);
    ASSERT_EQ(Decode("\033[1;5Pa", false, o, ev), 6);
    EXPECT_EQ(ev.Stroke, (KeyStroke{0x5E00, 0x04}));
}

TEST(HostInput, GarbageIsConsumedWhole) {
    const DecodeOptions o = NoLocks();
    InputEvent ev;
    // An overlong sequence with its final byte: one event, nothing typed.
    const std::string longCsi = "\033[" + std::string(100, '1') + "A";
    EXPECT_EQ(Decode(longCsi, false, o, ev), static_cast<int>(longCsi.size()));
    EXPECT_EQ(ev.What, InputEvent::Nothing);
    EXPECT_EQ(KeysOf(longCsi + "x"), (std::vector<KeyStroke>{{0x2D78, 0}}));  // only the x
    // Even when its parameters would read as a key (Ctrl+F1 padded with zeros).
    const std::string padded = "\033[1;" + std::string(70, '0') + "5P";
    EXPECT_EQ(Decode(padded, false, o, ev), static_cast<int>(padded.size()));
    EXPECT_EQ(ev.What, InputEvent::Nothing);

    // No final byte yet: waits up to the limit, then gives the bytes up.
    EXPECT_EQ(Decode("\033[" + std::string(20, '1'), false, o, ev), 0);
    const std::string open = "\033[" + std::string(70, '1');
    EXPECT_EQ(Decode(open, false, o, ev), static_cast<int>(open.size()));
    EXPECT_EQ(ev.What, InputEvent::Nothing);
    EXPECT_EQ(Decode("\033P1" + std::string(40, 'x'), false, o, ev), 0);
    const std::string openString = "\033P1" + std::string(70, 'x');
    EXPECT_EQ(Decode(openString, false, o, ev), static_cast<int>(openString.size()));
    EXPECT_EQ(ev.What, InputEvent::Nothing);

    // A byte that cannot be in a sequence ends it; the byte is a key again.
    EXPECT_EQ(KeysOf("\033[1;\x01"), (std::vector<KeyStroke>{{0x1E01, 0x04}}));
    EXPECT_EQ(KeysOf("\033[\033[B"), (std::vector<KeyStroke>{{0x5000, 0}}));
    EXPECT_EQ(KeysOf("\033]11;x\033[C"), (std::vector<KeyStroke>{{0x4D00, 0}}));

    // Huge numbers and fields out of any report's range: no overflow, and the whole
    // sequence gives nothing, not some other key made of what the field's low bits say.
    for (const std::string_view huge :
         {"\033[99999999999999999999;5~"sv, "\033[1;99999999999999999999P"sv,
          "\033[99999999999999999999u"sv, "\033[?99999999999999999999u"sv,
          "\033[27;5;99999999999999999999~"sv, "\033[122;99999999999999u"sv, "\033[122;257u"sv,
          "\033[122;5:4u"sv, "\033[122;5:0u"sv, "\033[1114112;5u"sv, "\033[27;99999999;122~"sv,
          "\033[1;300A"sv, "\033O1;99999999999P"sv, "\033[<0;99999999999;5M"sv}) {
        SCOPED_TRACE(Show(huge));
        EXPECT_EQ(Decode(huge, false, o, ev), static_cast<int>(huge.size()));
        EXPECT_EQ(ev.What, InputEvent::Nothing) << "key " << Hex(ev.Stroke.Key, 4);
    }
    // Their neighbours in range are keys: Ctrl+Z, kitty's every modifier bit with it
    // (Alt wins), a repeat.
    ExpectKeys({{"\033[122;5u", 0x2C1A, 0x04},
                {"\033[122;256u", 0x2C00, 0x0E},
                {"\033[122;5:2u", 0x2C1A, 0x04}});
}

TEST(HostInput, AnyBytesGiveOnlyValidResults) {
    // Pseudo-random strings heavy in ESC, '[', digits and separators: each call
    // consumes what it says, and no keystroke carries an impossible word or shift bit.
    constexpr char alphabet[] = "\033\033\033[[O;:?u~$^0123456789ABPRZ\x01\x7F\xC3\xA9\xE2\x80";
    std::uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        const int length = 1 + round % 40;
        for (int i = 0; i < length; ++i) {
            seed = seed * 1664525u + 1013904223u;
            bytes += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
        }
        SCOPED_TRACE(Show(bytes));
        for (const KeyStroke k : KeysOf(bytes)) {
            EXPECT_NE(k.Key, 0xFFFF);
            EXPECT_EQ(k.Shift & 0xF1, 0);  // no lock bits asked for, never right Shift
        }
        if (HasFailure()) break;
    }
}

TEST(HostInput, LockBitsJoinTheShiftByte) {
    DecodeOptions o;  // Num Lock on, as the default
    ExpectKeys({{"a", 0x1E61, 0x20}, {"\033[1;2P", 0x5400, 0x22}, {"\033[27;5u", 0x011B, 0x24}}, o);
    // Only the lock bits are taken; the modifier bits come from the keystroke alone.
    o.LockBits = 0x7F;
    ExpectKeys({{"a", 0x1E61, 0x70}}, o);
}

// A keystroke, or Dropped when the input gives nothing.
constexpr KeyWord Dropped = 0xFFFF;

struct StateCase {
    std::string_view Bytes;
    int ConsoleState;  // the console's shift state, -1 unknown
    KeyWord Key;
    std::uint8_t Shift;
};

void ExpectWithStates(const std::vector<StateCase>& cases, DecodeOptions o) {
    for (const StateCase& c : cases) {
        SCOPED_TRACE(Show(c.Bytes) + " console state " + std::to_string(c.ConsoleState));
        o.ConsoleShiftState = c.ConsoleState;
        InputEvent ev;
        EXPECT_EQ(Decode(c.Bytes, false, o, ev), static_cast<int>(c.Bytes.size()));
        if (c.Key == Dropped) {
            EXPECT_EQ(ev.What, InputEvent::Nothing) << "key " << Hex(ev.Stroke.Key, 4);
            continue;
        }
        EXPECT_EQ(ev.What, InputEvent::Key);
        EXPECT_EQ(Hex(ev.Stroke.Key, 4), Hex(c.Key, 4));
        EXPECT_EQ(Hex(ev.Stroke.Shift, 2), Hex(c.Shift, 2));
    }
}

DecodeOptions ConsoleOptions() {
    DecodeOptions o = NoLocks();
    o.Dialect = KeyDialect::LinuxConsole;
    return o;
}

TEST(HostInput, ConsoleShiftStateGivesTheModifiers) {
    constexpr int Shift = ConsoleShift, Ctrl = ConsoleCtrl, Alt = ConsoleAlt;
    // clang-format off
    ExpectWithStates({
        {"a", Shift, 0x1E41, 0x02},        {"\x01", Ctrl | Shift, 0x1E01, 0x06},
        {"\033z", Alt, 0x2C00, 0x08},      {"\033z", Alt | Shift, 0x2C00, 0x0A},
        {"\033z", 0, 0x2C00, 0x08},        // Esc typed just before z
        {"\t", Shift, 0x0F00, 0x02},       {"\033\t", Shift, 0x0F00, 0x02},  // kbd: Meta_Tab
        {"\033\t", Alt, Dropped, 0},      {"\r", Ctrl, 0x1C0A, 0x04},
        {"\033[D", Ctrl, 0x7300, 0x04},    {"\033[C", Ctrl, 0x7400, 0x04},
        {"\033[1~", Ctrl, 0x7700, 0x04},   {"\033[4~", Ctrl, 0x7500, 0x04},
        {"\033[5~", Ctrl, 0x8400, 0x04},   {"\033[A", Shift, 0x4800, 0x02},
        {"\033[A", Ctrl, Dropped, 0},      {"\033[[A", Ctrl, 0x5E00, 0x04},
        {"\033[[E", Alt, 0x6C00, 0x08},    {"\033[24~", Shift, Dropped, 0},
        {"1", Ctrl, 0x0231, 0x00},          // digits keep what the bytes say
        {"\033[D", -1, 0x4B00, 0x00},      // state unknown: the bytes alone
    }, ConsoleOptions());
    // clang-format on
}

// The strings of F1 to F12 as the console's keymap gives them, per keymap table.
struct ConsoleMap {
    std::vector<ConsoleKeyString> Keys;
    void Add(std::string_view bytes, PcKey key, std::uint8_t table) {
        ConsoleKeyString k{};
        std::memcpy(k.Bytes, bytes.data(), bytes.size());
        k.Length = static_cast<std::uint8_t>(bytes.size());
        k.Key = key;
        k.Table = table;
        Keys.push_back(k);
    }
    DecodeOptions Options() const {
        DecodeOptions o = ConsoleOptions();
        o.ConsoleKeys = Keys.data();
        o.ConsoleKeyCount = static_cast<int>(Keys.size());
        return o;
    }
};

// F1-F5 as ESC [ [ A..E, F6-F12 as the VT220 numbers; shifted as sent by the map.
ConsoleMap MakeConsoleMap(const std::vector<std::string_view>& shifted, bool ctrlAsPlain) {
    static constexpr std::string_view Plain[] = {"\033[[A",  "\033[[B",  "\033[[C",  "\033[[D",
                                                 "\033[[E",  "\033[17~", "\033[18~", "\033[19~",
                                                 "\033[20~", "\033[21~", "\033[23~", "\033[24~"};
    ConsoleMap map;
    for (int i = 0; i < 12; ++i) {
        const PcKey key = i < 10 ? static_cast<PcKey>(static_cast<int>(PcKey::F1) + i)
                                 : (i == 10 ? PcKey::F11 : PcKey::F12);
        map.Add(Plain[i], key, 0);
        if (i < static_cast<int>(shifted.size()))
            map.Add(shifted[static_cast<std::size_t>(i)], key, ConsoleShift);
        if (ctrlAsPlain) map.Add(Plain[i], key, ConsoleCtrl);
    }
    return map;
}

TEST(HostInput, ConsoleKeymapDecidesWhichKeySentAString) {
    constexpr int Shift = ConsoleShift, Ctrl = ConsoleCtrl;
    // The kernel's built-in keymap: Shift+F1-F10 are F11-F20, Ctrl+Fn is Fn.
    // clang-format off
    const ConsoleMap builtIn = MakeConsoleMap(
        {"\033[23~", "\033[24~", "\033[25~", "\033[26~", "\033[28~", "\033[29~", "\033[31~",
         "\033[32~", "\033[33~", "\033[34~"},
        true);
    ExpectWithStates({
        {"\033[23~", Shift, 0x5400, 0x02},  {"\033[24~", Shift, 0x5500, 0x02},
        {"\033[25~", Shift, 0x5600, 0x02},  {"\033[28~", Shift, 0x5800, 0x02},
        {"\033[34~", Shift, 0x5D00, 0x02},  {"\033[23~", 0, Dropped, 0},  // F11
        {"\033[24~", 0, Dropped, 0},        {"\033[[A", Ctrl, 0x5E00, 0x04},
        {"\033[17~", Ctrl, 0x6300, 0x04},   {"\033[[A", 0, 0x3B00, 0x00},
        {"\033[23~", -1, Dropped, 0},       // state unknown: the plainest key, F11
        {"\033[25~", -1, 0x5600, 0x02},     // only Shift+F3 sends it
        {"\033[A", Shift, 0x4800, 0x02},    // other keys as without the map
    }, builtIn.Options());
    // clang-format on
    // The kbd keymaps: Shift+F1-F8 are F13-F20; Ctrl+Fn sends nothing.
    // clang-format off
    const ConsoleMap kbd = MakeConsoleMap(
        {"\033[25~", "\033[26~", "\033[28~", "\033[29~", "\033[31~", "\033[32~", "\033[33~",
         "\033[34~"},
        false);
    ExpectWithStates({
        {"\033[25~", Shift, 0x5400, 0x02},  {"\033[26~", Shift, 0x5500, 0x02},
        {"\033[28~", Shift, 0x5600, 0x02},  {"\033[34~", Shift, 0x5B00, 0x02},
        {"\033[23~", 0, Dropped, 0},        {"\033[25~", -1, 0x5400, 0x02},
    }, kbd.Options());
    // clang-format on
    // A string of the map cut by the end of the bytes waits for the rest.
    InputEvent ev;
    const DecodeOptions o = builtIn.Options();
    EXPECT_EQ(DecodeInput(reinterpret_cast<const std::uint8_t*>("\033[2"), 3, false, o, ev), 0);
}

TEST(HostInput, EachDialectReadsItsOwnFunctionKeyNumbers) {
    DecodeOptions rxvt = NoLocks();
    rxvt.Dialect = KeyDialect::Rxvt;
    // clang-format off
    ExpectWithStates({
        {"\033[25~", -1, 0x5600, 0x02},  {"\033[26~", -1, 0x5700, 0x02},
        {"\033[28~", -1, 0x5800, 0x02},  {"\033[29~", -1, 0x5900, 0x02},
        {"\033[31~", -1, 0x5A00, 0x02},  {"\033[32~", -1, 0x5B00, 0x02},
        {"\033[33~", -1, 0x5C00, 0x02},  {"\033[34~", -1, 0x5D00, 0x02},
        {"\033[23~", -1, Dropped, 0},    {"\033[24~", -1, Dropped, 0},  // F11/F12 = Shift+F1/F2
        {"\033[23$", -1, Dropped, 0},    {"\033[25^", -1, 0x6000, 0x06},
        {"\033[11^", -1, 0x5E00, 0x04},  {"\033\033[11~", -1, 0x6800, 0x08},
    }, rxvt);
    // clang-format on
    // The same numbers from an xterm-like or the console without its keymap: the kbd
    // keymaps' F13-F20.
    for (const KeyDialect d : {KeyDialect::Xterm, KeyDialect::LinuxConsole}) {
        DecodeOptions o = NoLocks();
        o.Dialect = d;
        // clang-format off
        ExpectWithStates({
            {"\033[25~", -1, 0x5400, 0x02}, {"\033[28~", -1, 0x5600, 0x02},
            {"\033[34~", -1, 0x5B00, 0x02}, {"\033[23~", -1, Dropped, 0},
        }, o);
        // clang-format on
    }
}

TEST(HostInput, MacOsTerminalsKeysInTheirDefaultSettings) {
    // macOS Terminal: F1 to F12 as xterm's; Shift+F5 to Shift+F12 as the VT220's F13 to
    // F20 (Shift+F11 and Shift+F12 are no words of function 0); Ctrl with Left and
    // Right as CSI 5 D and CSI 5 C; Option, as Meta, as Esc before the key.
    DecodeOptions apple = NoLocks();
    apple.Dialect = KeyDialect::AppleTerminal;
    // clang-format off
    ExpectWithStates({
        {"\033OP", -1, 0x3B00, 0x00},    {"\033[15~", -1, 0x3F00, 0x00},
        {"\033[21~", -1, 0x4400, 0x00},  {"\033[24~", -1, Dropped, 0},
        {"\033[25~", -1, 0x5800, 0x02},  {"\033[26~", -1, 0x5900, 0x02},
        {"\033[28~", -1, 0x5A00, 0x02},  {"\033[29~", -1, 0x5B00, 0x02},
        {"\033[31~", -1, 0x5C00, 0x02},  {"\033[32~", -1, 0x5D00, 0x02},
        {"\033[33~", -1, Dropped, 0},    {"\033[34~", -1, Dropped, 0},
        {"\033[5D", -1, 0x7300, 0x04},   {"\033[5C", -1, 0x7400, 0x04},
        {"\033[1;5D", -1, 0x7300, 0x04}, {"\033z", -1, 0x2C00, 0x08},
    }, apple);
    // iTerm2: Option as Esc+ sends Esc before the key, and before a key's sequence
    // (ESC ESC [ D for Option+Left, which function 0 drops as it drops Alt with the gray
    // arrows); without a mapping, Option is the modifier bit 8 (CSI 1;9 D).
    DecodeOptions iterm = NoLocks();
    iterm.Dialect = KeyDialect::ITerm2;
    ExpectWithStates({
        {"\033\033[D", -1, Dropped, 0},    {"\033\033[A", -1, Dropped, 0},
        {"\033\033OP", -1, 0x6800, 0x08},  {"\033\033[15~", -1, 0x6C00, 0x08},
        {"\033[1;9P", -1, 0x6800, 0x08},   {"\033[1;10P", -1, 0x6800, 0x0A},
        {"\033[1;9D", -1, Dropped, 0},     {"\033[21;9~", -1, 0x7100, 0x08},
        {"\033[1;13P", -1, 0x6800, 0x0C},  {"\033z", -1, 0x2C00, 0x08},
        {"\033[25~", -1, 0x5400, 0x02},
    }, iterm);
    // clang-format on
    // In xterm's dialect the same numbers are other keys: the kbd keymaps' F13 (Shift+F1),
    // and bit 8 is xterm's Meta, not Alt.
    DecodeOptions xterm = NoLocks();
    ExpectWithStates({{"\033[25~", -1, 0x5400, 0x02},
                      {"\033[1;9P", -1, 0x3B00, 0x00},
                      {"\033[5D", -1, Dropped, 0}},
                     xterm);
}

TEST(HostInput, RxvtArrowsWithShiftAndCtrl) {
    for (const KeyDialect d : {KeyDialect::Rxvt, KeyDialect::Xterm}) {
        DecodeOptions o = NoLocks();
        o.Dialect = d;
        // clang-format off
        ExpectWithStates({
            {"\033[a", -1, 0x4800, 0x02},  {"\033[b", -1, 0x5000, 0x02},
            {"\033[c", -1, 0x4D00, 0x02},  {"\033[d", -1, 0x4B00, 0x02},
            {"\033Od", -1, 0x7300, 0x04},  {"\033Oc", -1, 0x7400, 0x04},
            {"\033Oa", -1, Dropped, 0},    {"\033Ob", -1, Dropped, 0},  // Ctrl+Up/Down
        }, o);
        // clang-format on
    }
}

TEST(HostInput, StEditingKeysOutsideKeypadMode) {
    DecodeOptions st = NoLocks();
    st.Dialect = KeyDialect::St;
    // clang-format off
    ExpectWithStates({
        {"\033[P", -1, 0x5300, 0x00},   {"\033[4h", -1, 0x5200, 0x00},
        {"\033[J", -1, 0x7500, 0x04},   {"\033[K", -1, 0x4F00, 0x02},
        {"\033[2J", -1, 0x4700, 0x02},  {"\033[2K", -1, 0x5300, 0x02},
        {"\033[4l", -1, 0x5200, 0x02},  {"\033[M", -1, Dropped, 0},  // Ctrl+Del
        {"\033[L", -1, Dropped, 0},     {"\033[1;2P", -1, 0x5400, 0x02},
        {"\033[3~", -1, 0x5300, 0x00},  // keypad application mode's form
    }, st);
    // clang-format on
    // Elsewhere these are no keys (CSI 1;mP with a modifier is F1).
    ExpectNothing({"\033[4h", "\033[J", "\033[2K"});
}

TEST(HostInput, EightBitMetaOnlyWhereNoCharacterCanBeMeant) {
    // clang-format off
    ExpectWithStates({
        // xterm's Alt with a control byte (Ctrl+Alt): 80h plus the byte, a C1 control.
        {"\xC2\x9A", -1, 0x2C00, 0x0C},  {"\xC2\x81", -1, 0x1E00, 0x0C},
        {"\xC2\x80", -1, 0x7900, 0x0C},  {"\xC2\x9B", -1, Dropped, 0},  // Alt+Esc
        {"\xC2\x89", -1, Dropped, 0},    // Alt+Tab
        // Alt with a printable byte is a character anyone may type: it stays one.
        {"\xC3\xBA", -1, 0x00A3, 0x00},  {"\xC3\x9A", -1, Dropped, 0},  // u acute, U acute
        {"\xC2\xB1", -1, 0x00F1, 0x00},  {"\xC2\xBD", -1, 0x00AB, 0x00},
        {"\xC3\xBF", -1, 0x0098, 0x00},
    }, NoLocks());
    // clang-format on
}

TEST(HostInput, TranslateKeyAppliesTheBiosRules) {
    DecodeOptions numOff = NoLocks();
    DecodeOptions numOn = NoLocks();
    numOn.LockBits = ShiftNumLock;
    // clang-format off
    const struct {
        PcKey Key;
        std::uint8_t Mods;
        const DecodeOptions& Options;
        KeyWord Word;  // 0xFFFF: dropped
    // clang-format off
    } cases[] = {
        {PcKey::F1, ModShift, numOff, 0x5400},
        {PcKey::F1, ModCtrl | ModShift, numOff, 0x5E00},
        {PcKey::F10, ModAlt | ModCtrl, numOff, 0x7100},
        {PcKey::A, ModAlt | ModCtrl, numOff, 0x1E00},
        {PcKey::Home, ModShift, numOff, 0x4700},
        {PcKey::Home, ModShift, numOn, 0x4700},    // gray keys ignore Num Lock
        {PcKey::KpHome, ModShift, numOff, 0x4737},
        {PcKey::KpHome, 0, numOn, 0x4737},
        {PcKey::KpHome, ModShift, numOn, 0x4700},
        {PcKey::Kp5, 0, numOff, 0xFFFF},
        {PcKey::Kp5, 0, numOn, 0x4C35},
        {PcKey::KpMinus, ModShift, numOn, 0x4A2D},
        {PcKey::F11, 0, numOff, 0xFFFF},
        {PcKey::Esc, ModAlt, numOff, 0xFFFF},
        {PcKey::Pause, ModCtrl, numOff, 0x0000},
        {PcKey::PrintScreen, 0, numOff, 0xFFFF},
    };
    // clang-format on
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE("key " + std::to_string(static_cast<int>(c.Key)) + " mods " +
                     std::to_string(c.Mods));
        KeyStroke k{0x1234, 0x56};
        const bool delivered = TranslateKey(c.Key, c.Mods, c.Options, k);
        EXPECT_EQ(delivered, c.Word != 0xFFFF);
        if (delivered) {
            EXPECT_EQ(Hex(k.Key, 4), Hex(c.Word, 4));
        }
    }
    KeyStroke k{};
    EXPECT_FALSE(TranslateKey(PcKey::None, 0, numOff, k));
    EXPECT_FALSE(TranslateKey(PcKey::Count, 0, numOff, k));
}

// --- Mouse reports --------------------------------------------------------------

// An event as a line: "key 1E61/00", "mouse press 1 at 5,10 shift 00", "nothing".
std::string Describe(const InputEvent& ev) {
    static constexpr const char* Actions[] = {"press", "release", "wheel-up", "wheel-down"};
    switch (ev.What) {
        case InputEvent::Key:
            return "key " + Hex(ev.Stroke.Key, 4) + "/" + Hex(ev.Stroke.Shift, 2);
        case InputEvent::Mouse:
            return std::string("mouse ") + Actions[static_cast<int>(ev.Report.Action)] + " " +
                   std::to_string(ev.Report.Button) + " at " + std::to_string(ev.Report.Row) + "," +
                   std::to_string(ev.Report.Col) + " shift " + Hex(ev.Report.Shift, 2);
        default:
            return "nothing";
    }
}

// Runs bytes through the decoder as the back-end does, in two reads cut after
// `cut` bytes: what the first read leaves unfinished waits for the second; the
// timeout comes only when the decoder still waits at the end. Events that carry
// something, in order.
std::vector<std::string> DecodeInTwoReads(std::string_view bytes, std::size_t cut) {
    const DecodeOptions o = NoLocks();
    std::vector<std::string> events;
    std::string pending;
    const auto drain = [&](bool last) {
        while (!pending.empty()) {
            InputEvent ev;
            int n = Decode(pending, false, o, ev);
            if (n == 0 && last) n = Decode(pending, true, o, ev);
            if (n == 0) return;
            if (n < 0 || n > static_cast<int>(pending.size())) {
                ADD_FAILURE() << "consumed " << n << " of " << pending.size();
                return;
            }
            if (ev.What == InputEvent::Key || ev.What == InputEvent::Mouse)
                events.push_back(Describe(ev));
            pending.erase(0, static_cast<std::size_t>(n));
        }
    };
    pending = bytes.substr(0, cut);
    drain(false);
    pending += bytes.substr(cut);
    drain(true);
    return events;
}

TEST(HostInput, MouseReports) {
    const struct {
        std::string_view Bytes;
        const char* Event;
        // clang-format off
    } cases[] = {
        // SGR: CSI < button ; column ; row, M pressed, m released.
        {"\033[<0;10;5M", "mouse press 1 at 5,10 shift 00"},
        {"\033[<0;10;5m", "mouse release 1 at 5,10 shift 00"},
        {"\033[<1;80;25M", "mouse press 4 at 25,80 shift 00"},
        {"\033[<2;1;1M", "mouse press 2 at 1,1 shift 00"},
        {"\033[<2;1;1m", "mouse release 2 at 1,1 shift 00"},
        {"\033[<64;20;9M", "mouse wheel-up 0 at 9,20 shift 00"},
        {"\033[<65;20;9M", "mouse wheel-down 0 at 9,20 shift 00"},
        {"\033[<4;3;4M", "mouse press 1 at 4,3 shift 02"},    // Shift
        {"\033[<8;3;4M", "mouse press 1 at 4,3 shift 08"},    // Alt
        {"\033[<16;3;4M", "mouse press 1 at 4,3 shift 04"},   // Ctrl
        {"\033[<30;3;4m", "mouse release 2 at 4,3 shift 0E"}, // all three, right button
        {"\033[<81;3;4M", "mouse wheel-down 0 at 4,3 shift 04"},
        // Cells past 223, where the old form runs out of bytes.
        {"\033[<0;224;300M", "mouse press 1 at 300,224 shift 00"},
        {"\033[<0;1000;1000m", "mouse release 1 at 1000,1000 shift 00"},
        // The old X10 form: ESC [ M and three bytes of 32 + button, column, row.
        {"\033[M !!", "mouse press 1 at 1,1 shift 00"},
        {"\033[M\"*+", "mouse press 2 at 11,10 shift 00"},
        {"\033[M#*+", "mouse release 7 at 11,10 shift 00"},  // which button: not said
        {"\033[M`*+", "mouse wheel-up 0 at 11,10 shift 00"},
        {"\033[M0*+", "mouse press 1 at 11,10 shift 04"},  // Ctrl
        {"\033[M \xFF\xFF", "mouse press 1 at 223,223 shift 00"},
        // Nothing a DOS mouse has, and broken reports: consumed, nothing typed.
        {"\033[<32;10;5M", "nothing"},   // motion with a button held
        {"\033[<35;10;5M", "nothing"},   // motion without one
        {"\033[<66;10;5M", "nothing"},   // horizontal wheel
        {"\033[<128;10;5M", "nothing"},  // a ninth button
        {"\033[<64;10;5m", "nothing"},   // a wheel step has no release
        {"\033[<0;0;5M", "nothing"},
        {"\033[<0;10;0M", "nothing"},
        {"\033[<0;10M", "nothing"},
        {"\033[<0;10;5;7M", "nothing"},
        {"\033[<;10;5M", "nothing"},
        {"\033[<0;10;5x", "nothing"},
        {"\033[0;10;5M", "nothing"},     // urxvt's form, never asked for
        {"\033[M@*+", "nothing"},        // X10 motion
    };
    // clang-format on
    const DecodeOptions o = NoLocks();
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.Bytes));
        InputEvent ev;
        EXPECT_EQ(Decode(c.Bytes, false, o, ev), static_cast<int>(c.Bytes.size()));
        EXPECT_EQ(Describe(ev), c.Event);
    }
}

TEST(HostInput, MouseReportsAmongKeysCutAtAnyByte) {
    // Keys, reports of both forms and a reply, back to back; the bytes of a report
    // never become keys, however the reads cut them.
    const std::string_view bytes =
        "a\033[<0;72;8M\033[<0;72;8m\033[A\033[M !!f\033[?1u\033[<65;61;11M\033[1;5P";
    const std::vector<std::string> want = {
        "key 1E61/00",
        "mouse press 1 at 8,72 shift 00",
        "mouse release 1 at 8,72 shift 00",
        "key 4800/00",
        "mouse press 1 at 1,1 shift 00",
        "key 2166/00",
        "mouse wheel-down 0 at 11,61 shift 00",
        "key 5E00/04",
    };
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        SCOPED_TRACE("cut after " + std::to_string(cut));
        EXPECT_EQ(DecodeInTwoReads(bytes, cut), want);
        if (HasFailure()) break;
    }
    // Every proper prefix of a report waits for its rest.
    const DecodeOptions o = NoLocks();
    for (const std::string_view whole : {"\033[<65;224;300M"sv, "\033[M !!"sv}) {
        SCOPED_TRACE(Show(whole));
        for (std::size_t n = 1; n < whole.size(); ++n) {
            InputEvent ev;
            EXPECT_EQ(Decode(whole.substr(0, n), false, o, ev), 0) << "prefix of " << n;
        }
    }
    // After the Esc wait an unfinished report is dropped whole, as other sequences are.
    InputEvent ev;
    EXPECT_EQ(Decode("\033[<0;72", true, o, ev), 7);
    EXPECT_EQ(ev.What, InputEvent::Nothing);
    EXPECT_EQ(Decode("\033[M !", true, o, ev), 5);
    EXPECT_EQ(ev.What, InputEvent::Nothing);
    // ESC [ M before a control byte is a malformed report: dropped with its three bytes.
    EXPECT_EQ(KeysOf("\033[M\x01!!x"), (std::vector<KeyStroke>{{0x2D78, 0}}));
}

// Runs reads through the back-end's decode loop, with the Esc wait passing after each
// and one tail kept for them all. Events that carry something, in order.
std::vector<std::string> DecodeReads(const std::vector<std::string_view>& reads,
                                     const DecodeOptions& o = NoLocks()) {
    std::vector<std::string> events;
    MouseTail tail;
    for (const std::string_view read : reads) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(read.data());
        const int count = static_cast<int>(read.size());
        const int used =
            DecodeBytes(bytes, count, count, true, o, tail, [&](const InputEvent& ev, int) {
                if (ev.What == InputEvent::Key || ev.What == InputEvent::Mouse)
                    events.push_back(Describe(ev));
            });
        EXPECT_EQ(used, count) << "bytes of " << Show(read) << " left undecoded";
    }
    return events;
}

TEST(HostInput, TheEscWaitAndTheWaitForACutReportsRestCountFromTheLastByte) {
    const struct {
        std::uint64_t LastByte, Now;
        int EscDelay, EscLeft;
        bool CutReportOver;
    } cases[] = {
        {1000, 1000, 50, 50, false},    // the byte just came
        {1000, 1030, 50, 20, false},    // the Esc wait goes on
        {1000, 1050, 50, 0, false},     // and is over
        {1000, 2000, 50, 0, false},     // a report's rest may still come, up to a second
        {1000, 2001, 50, 0, true},      // and no longer
        {1000, 1000, 0, 0, false},      // ESCDELAY=0: no wait at all
        {1000, 2500, 2000, 500, true},  // the longest Esc wait outlasts the report's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("last byte at " + std::to_string(c.LastByte) + ", now " +
                     std::to_string(c.Now) + ", Esc wait " + std::to_string(c.EscDelay));
        EXPECT_EQ(EscWaitLeft(c.LastByte, c.Now, c.EscDelay), c.EscLeft);
        EXPECT_EQ(CutReportOver(c.LastByte, c.Now), c.CutReportOver);
    }
}

constexpr const char* EscKey = "key 011B/00";
constexpr const char* KeyA = "key 1E61/00";
constexpr const char* Key7 = "key 0837/00";

TEST(HostInput, MouseReportsCutByTheEscWaitTypeNothing) {
    // A press and a release in the SGR form and an X10 press, each cut by the Esc wait
    // once or twice at every place; then a letter in the same read as the rest of the
    // report, a digit and a lone Esc, each after a wait of its own.
    for (const std::string_view report : {"\033[<0;40;18M"sv, "\033[<0;40;18m"sv, "\033[M H2"sv}) {
        for (std::size_t first = 1; first < report.size(); ++first) {
            for (std::size_t second = first; second < report.size(); ++second) {
                std::vector<std::string_view> reads = {report.substr(0, first)};
                if (second > first) reads.push_back(report.substr(first, second - first));
                const std::string rest = std::string(report.substr(second)) + "a";
                reads.insert(reads.end(), {rest, "7", "\033"});
                SCOPED_TRACE(Show(report) + " cut after " + std::to_string(first) + " and " +
                             std::to_string(second));
                // Cut right after its ESC, a report's first byte is the Esc key: nothing
                // tells the two apart then. Its rest is dropped all the same.
                std::vector<std::string> want = {KeyA, Key7, EscKey};
                if (first == 1) want.insert(want.begin(), EscKey);
                EXPECT_EQ(DecodeReads(reads), want);
            }
        }
    }
    // A key where the rest of an SGR report should be is a key: only digits and ';'
    // up to M or m go on with one.
    for (const std::string_view cut : {"\033[<"sv, "\033[<0;4"sv, "\033[<0;40;18"sv}) {
        SCOPED_TRACE(Show(cut));
        EXPECT_EQ(DecodeReads({cut, "a"}), (std::vector<std::string>{KeyA}));
        EXPECT_EQ(DecodeReads({cut, "\033"}), (std::vector<std::string>{EscKey}));
        EXPECT_EQ(DecodeReads({cut, "\033[<0;40;18M"}),
                  (std::vector<std::string>{"mouse press 1 at 18,40 shift 00"}));
    }
    // Whole reports after a cut one are reports.
    EXPECT_EQ(DecodeReads({"\033[M ", "H2\033[M H2"}),
              (std::vector<std::string>{"mouse press 1 at 18,40 shift 00"}));
}

TEST(HostInput, MalformedMouseReportsTypeNothing) {
    // X10 with a byte below 32 in each of its three places; SGR with a byte no report
    // has before its final: a letter, a control byte, a sub-parameter, an intermediate.
    // (Octal escapes: three digits at most, so the next digit is a byte of its own.)
    // clang-format off
    for (const std::string_view report : {
             "\033[M\020H2"sv, "\033[M \0202"sv, "\033[M H\020"sv, "\033[M\060\020\040"sv,
             "\033[<0;4x0;18M"sv, "\033[<0;40;1\0018M"sv, "\033[<0:40;18m"sv, "\033[<0;40;18 M"sv,
         }) {
        // clang-format on
        SCOPED_TRACE(Show(report));
        const std::string withKey = std::string(report) + "a";
        EXPECT_EQ(DecodeReads({withKey}), (std::vector<std::string>{KeyA}));
        EXPECT_EQ(DecodeReads({report, "7"}), (std::vector<std::string>{Key7}));
    }
}

TEST(HostInput, StsCsiMIsNoMouseReportEvenWhenCut) {
    // st sends CSI M for Ctrl+Delete and its mouse reports in the SGR form only.
    DecodeOptions st = NoLocks();
    st.Dialect = KeyDialect::St;
    EXPECT_EQ(DecodeReads({"\033[M H2"}, st),
              (std::vector<std::string>{"key 3920/00", "key 2348/02", "key 0332/00"}));
    EXPECT_EQ(DecodeReads({"\033[", "M"}, st), (std::vector<std::string>{"key 324D/02"}));
    EXPECT_EQ(DecodeReads({"\033[<0;4", "0;18Ma"}, st), (std::vector<std::string>{KeyA}));
}

}  // namespace
