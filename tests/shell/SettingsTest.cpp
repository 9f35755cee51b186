// The settings as text: what --show writes for a block, which values --set takes and
// what it refuses, and that the one reads back through the other unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "dialogs/KeyNames.h"
#include "shell/Settings.h"
#include "tests/support/Lines.h"
#include "tests/support/ReservedBytes.h"

namespace {

ConfigBlockImage Factory() {
    ConfigBlockImage b;
    std::memcpy(&b, FactoryBlock.data(), ConfigBlockSize);
    return b;
}

std::vector<std::uint8_t> BytesOf(const ConfigBlockImage& b) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&b);
    return std::vector<std::uint8_t>(p, p + ConfigBlockSize);
}

// The lines after the comment, as --set takes them.
std::vector<std::string> Pairs(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind('#', 0) != 0) out.push_back(line);
    return out;
}

// The block with one field set: offset, bytes.
ConfigBlockImage With(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
    ConfigBlockImage b = Factory();
    for (const auto& [at, value] : bytes) reinterpret_cast<std::uint8_t*>(&b)[at] = value;
    return b;
}

ConfigBlockImage Applied(const std::vector<std::string>& pairs, ConfigBlockImage b = Factory()) {
    std::vector<SettingChange> changes;
    std::string error;
    EXPECT_TRUE(ParseSettings(pairs, changes, error)) << error;
    ApplySettings(changes, b);
    return b;
}

}  // namespace

// The factory block's lines: the comment, then each setting in the table's order, its
// value in the form --set takes (the whole listing is the README's example, which the
// docs test compares with what zolcfg prints).
TEST(Settings, TheFactoryBlockAsText) {
    const std::vector<std::string> lines = Lines(SettingsText(Factory(), "/home/ann/dos/ZOL.EXE"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "# settings read from /home/ann/dos/ZOL.EXE");
    std::vector<std::string> names;
    for (std::size_t i = 1; i < lines.size(); ++i)
        names.push_back(lines[i].substr(0, lines[i].find('=')));
    std::vector<std::string> rows;
    for (const Setting& s : SettingTable) rows.emplace_back(s.Name);
    EXPECT_EQ(names, rows);
    // One of each kind: the name quoted for the shell, a number, a colour by its
    // name, a switch by its word.
    for (const char* line : {"HotKey='<Alt>Z'", "HotKeyScan=44", "MarkBack=lightgrey",
                             "SwapMode=yes", "MarkWidth=26", "SoundNotify=window"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

TEST(Settings, ValuesTheDialogsWouldNeverWriteAreShownAsTheyAre) {
    ConfigBlockImage b = With({{99, 18},
                               {103, 0x10},
                               {104, 0x01},
                               {101, 9},
                               {107, 2},
                               {108, 0},
                               {109, 0x00},
                               {110, 0x21},
                               {117, 2},
                               {97, 16}});
    // A name that does not match its code, and one with bytes no terminal should get.
    StoreName(b.HotKeyName, "<Alt>Q");
    std::string text = SettingsText(b, "ZOL.EXE");
    // A background of 9 has a name, but not one the colour dialog would give it.
    for (const char* line :
         {"HotKey='<Alt>Q'\n", "HotKeyScan=16\n", "MarkFore=18\n", "HelpFore=272\n", "MarkBack=9\n",
          "SwapMode=2\n", "AllowEms=no\n", "MarkCol=8448\n", "SoundNotify=2\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    b.HotKeyName[0] = 45;  // longer than a name may be: 40 characters shown
    b.HotKeyName[3] = '\x1b';
    b.HotKeyName[4] = '\n';
    b.HotKeyName[5] = 0xE9;
    text = SettingsText(b, "ZOL\nEXE");
    EXPECT_EQ(text.rfind("# settings read from ZOL\\x0AEXE\n", 0), 0u) << text;
    std::string zeros;
    for (int i = 0; i < 34; ++i) zeros += "\\x00";
    EXPECT_NE(text.find("\nHotKey='<A\\x1B\\x0A\\xE9Q" + zeros + "'\nHotKeyScan="),
              std::string::npos)
        << text;
}

TEST(Settings, AcceptedForms) {
    struct Case {
        std::vector<std::string> Pairs;
        std::vector<std::pair<std::size_t, std::uint8_t>> Bytes;  // the block's bytes after
        const char* Name;                                         // the hot key name after
    };
    // clang-format off
    const Case cases[] = {
        {{"HotKey=Alt+Z"},              {{97, 44}, {98, 8}},  "<Alt>Z"},
        {{"hotkey = ctrl+alt+f1 "},     {{97, 59}, {98, 12}}, "<Ctrl><Alt><F1>"},
        {{"HotKey=<Ctrl><F1>"},         {{97, 59}, {98, 4}},  "<Ctrl><F1>"},
        {{"HotKey=<alt>q"},             {{97, 16}, {98, 8}},  "<Alt>Q"},
        {{"HotKey=Shift+Tab"},          {{97, 15}, {98, 2}},  "<LShift><Tab>"},
        {{"HotKey=Ctrl+Break"},         {{97, 70}, {98, 4}},  "<Ctrl><ScrLock>"},
        {{"HotKey=Alt+="},              {{97, 13}, {98, 8}},  "<Alt>="},
        {{"HotKey=RShift+PageUp"},      {{97, 73}, {98, 1}},  "<RShift><PgUp>"},
        // A new code without a HotKey pair takes the name the dialog gives it; with one,
        // the numbers must be its key's, in whatever order.
        {{"HotKeyScan=0", "HotKeyShift=255"}, {{97, 0}, {98, 255}},
         "<Ctrl><Alt><LShift><RShift><^Break>"},
        {{"HotKeyScan=30"},             {{97, 30}},           "<Alt>A"},
        {{"HotKeyShift=4"},             {{98, 4}},            "<Ctrl>Z"},
        {{"HotKeyScan=44", "HotKeyShift=8"}, {},              "<Alt>Z"},
        {{"HotKeyScan=30", "HotKeyScan=44"}, {},              "<Alt>Z"},  // no change in the end
        {{"HotKey=Ctrl+F1", "HotKeyScan=59", "HotKeyShift=4"}, {{97, 59}, {98, 4}}, "<Ctrl><F1>"},
        {{"HotKeyShift=8", "HotKey=Alt+Q"}, {{97, 16}},       "<Alt>Q"},
        // Values quoted as --show quotes them, as a shell reads them.
        {{"HotKey='<Ctrl><F1>'"},       {{97, 59}, {98, 4}},  "<Ctrl><F1>"},
        {{R"(HotKey='<LShift>'\''')"},  {{97, 40}, {98, 2}},  "<LShift>'"},
        {{"MarkFore='light blue'"},     {{99, 9}},            "<Alt>Z"},
        {{"SwapMode= 'no' "},           {{107, 0}},           "<Alt>Z"},
        {{"MarkFore=14"},               {{99, 14}, {100, 0}}, "<Alt>Z"},
        {{"MarkFore=Light Grey"},       {{99, 7}},            "<Alt>Z"},
        {{"HelpFore=light-gray"},       {{103, 7}},           "<Alt>Z"},
        {{"HelpBack=Cyan"},             {{105, 3}},           "<Alt>Z"},
        {{"MarkBack=2 (green)"},        {{101, 2}},           "<Alt>Z"},
        {{"MarkFore=white", "MarkFore=3"}, {{99, 3}},         "<Alt>Z"},  // in the order given
        {{"SwapMode=no", "AllowEms=OFF"}, {{107, 0}, {108, 0}}, "<Alt>Z"},
        {{"AllowEms=0", "AllowEms=on"}, {{108, 1}},           "<Alt>Z"},
        {{"SoundNotify=sound"},         {{117, 1}},           "<Alt>Z"},
        {{"SoundNotify=Yes"},           {{117, 1}},           "<Alt>Z"},
        {{"SoundNotify=window"},        {{117, 0}},           "<Alt>Z"},
        {{"MarkCol=99", "MarkRow=0", "MarkWidth=07"}, {{109, 99}, {111, 0}, {115, 7}}, "<Alt>Z"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Pairs.front());
        const ConfigBlockImage after = Applied(c.Pairs);
        std::vector<std::uint8_t> expected = BytesOf(Factory());
        for (const auto& [at, value] : c.Bytes) expected[at] = value;
        std::memcpy(expected.data() + 56, after.HotKeyName, HotKeyNameSize);
        EXPECT_EQ(BytesOf(after), expected);
        EXPECT_EQ(NameText(after.HotKeyName), c.Name);
    }
    // A shorter name leaves the tail of the longer one, as the dialog does.
    ConfigBlockImage b = Applied({"HotKey=Ctrl+Alt+F10"});
    b = Applied({"HotKey=Alt+A"}, b);
    EXPECT_EQ(b.HotKeyName[0], 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.HotKeyName + 1), 16), "<Alt>A<Alt><F10>");
}

TEST(Settings, RefusedFormsNameThePairAndWhatItShouldBe) {
    struct Case {
        std::vector<std::string> Pairs;
        const char* Error;
    };
    const std::string key =
        ": not a hot key the hot key dialog could capture (a key with Shift, Ctrl or "
        "Alt, as Alt+Z, Ctrl+F1 or <Ctrl><F1>)";
    const std::string fore = ": not a foreground colour (0 to 15, or a name such as lightblue)";
    const std::string back =
        ": not a background colour (0 to 7, or a name from black to lightgrey)";
    const std::string byte = ": not a number from 0 to 255";
    const std::string marker = ": not a number from 0 to 99";
    const std::string quote =
        R"(: a quote is not closed (--show quotes as '...', a ' inside as '\''))";
    std::string escapes;  // an escape is cut whole
    for (int i = 0; i < 49; ++i) escapes += "\\x1B";
    // clang-format off
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"MarkFore",            "MarkFore: not NAME=VALUE (see zolcfg --help)"},
        {"Colour=red",          "Colour=red: no such setting (see zolcfg --help)"},
        {"=red",                "=red: no such setting (see zolcfg --help)"},
        {"HotKey=Z",            "HotKey=Z" + key},           // no shift key
        {"HotKey=",             "HotKey=" + key},
        {"HotKey=Alt+F11",      "HotKey=Alt+F11" + key},     // function 0 drops F11
        {"HotKey=Alt+Tab",      "HotKey=Alt+Tab" + key},
        {"HotKey=Ctrl+1",       "HotKey=Ctrl+1" + key},      // the BIOS has no word for it
        {"HotKey=Ctrl+M",       "HotKey=Ctrl+M" + key},      // captured as <Ctrl><Enter>
        {"HotKey=<Ctrl>[",      "HotKey=<Ctrl>[" + key},     // captured as <Ctrl><Esc>
        {"HotKey=<Alt><Ctrl>",  "HotKey=<Alt><Ctrl>" + key}, // no key but modifiers
        {"HotKey=Hyper+Z",      "HotKey=Hyper+Z" + key},
        {"HotKey=Alt+",         "HotKey=Alt+" + key},
        {"HotKey=<Alt>ZZ",      "HotKey=<Alt>ZZ" + key},
        {"HotKey=<Alt>Z<",      "HotKey=<Alt>Z<" + key},
        {"HotKey=<Alt><?>",     "HotKey=<Alt><?>" + key},
        {"HotKeyScan=256",      "HotKeyScan=256" + byte},
        {"HotKeyShift=-1",      "HotKeyShift=-1" + byte},
        {"HotKeyShift=0x08",    "HotKeyShift=0x08" + byte},
        {"MarkFore=16",         "MarkFore=16" + fore},
        {"MarkFore=pink",       "MarkFore=pink" + fore},
        {"MarkFore=7 (black)",  "MarkFore=7 (black)" + fore},  // number and name disagree
        {"MarkBack=yellow",     "MarkBack=yellow" + back},
        {"HelpBack=8",          "HelpBack=8" + back},
        {"SwapMode=2",          "SwapMode=2: not yes or no"},
        {"AllowEms=sound",      "AllowEms=sound: not yes or no"},
        {"SoundNotify=beep",    "SoundNotify=beep: not sound or window"},
        {"MarkCol=100",         "MarkCol=100" + marker},
        {"MarkRow=",            "MarkRow=" + marker},
        {"MarkWidth=1.5",       "MarkWidth=1.5" + marker},
        {"MarkCol=\x1b",        "MarkCol=\\x1B" + marker},
        {"HotKey='<Alt>Z",      "HotKey='<Alt>Z" + quote},
        {"HotKey='<Alt>'Z",     "HotKey='<Alt>'Z" + quote},    // only quoted pieces
        {R"(HotKey='<Alt>'\Z)", R"(HotKey='<Alt>'\Z)" + quote},
        {"HotKey='",            "HotKey='" + quote},
        {"HotKey=''",           "HotKey=''" + key},           // quoted, but no key
        {"MarkFore='16'",       "MarkFore='16'" + fore},
        {"HotKey=Alt+Alt+Z",    "HotKey=Alt+Alt+Z: a shift key named twice (Alt)"},
        {"HotKey=<Alt><Alt>Z",  "HotKey=<Alt><Alt>Z: a shift key named twice (Alt)"},
        {"HotKey=Shift+LShift+Z", "HotKey=Shift+LShift+Z: a shift key named twice (LShift)"},
        {"HotKey=<Ctrl><Alt><control>Z", "HotKey=<Ctrl><Alt><control>Z: a shift key named twice (control)"},
        // An echoed pair of any length is cut, after 57 characters and "...".
        {std::string(100000, 'M') + "=1", std::string(57, 'M') + "...: no such setting (see zolcfg --help)"},
        {"MarkCol=" + std::string(60, '\x1b'), "MarkCol=" + escapes + "..." + marker},
    };
    // clang-format on
    for (const auto& [pair, message] : cases) {
        std::vector<SettingChange> changes;
        std::string error;
        EXPECT_FALSE(ParseSettings({"MarkCol=1", pair, "MarkRow=2"}, changes, error)) << pair;
        EXPECT_EQ(error, message);
    }
    // A hot key by name beside its code's bytes by number, which name another key:
    // refused in either order, naming both pairs.
    // clang-format off
    const std::vector<std::pair<std::vector<std::string>, std::string>> together = {
        {{"HotKey=Alt+Q", "HotKeyScan=30"},
         "HotKey=Alt+Q and HotKeyScan=30 disagree (that key has HotKeyScan=16)"},
        {{"HotKey=Alt+Q", "MarkCol=3", "HotKeyShift=4"},
         "HotKey=Alt+Q and HotKeyShift=4 disagree (that key has HotKeyShift=8)"},
        {{"HotKeyScan=30", "HotKey=Alt+Q"},
         "HotKey=Alt+Q and HotKeyScan=30 disagree (that key has HotKeyScan=16)"},
        {{"HotKey=Alt+Q", "HotKeyScan=16", "HotKeyShift=9"},
         "HotKey=Alt+Q and HotKeyShift=9 disagree (that key has HotKeyShift=8)"},
    };
    // clang-format on
    for (const auto& [pairs, message] : together) {
        std::vector<SettingChange> changes;
        std::string error;
        EXPECT_FALSE(ParseSettings(pairs, changes, error)) << pairs.front();
        EXPECT_EQ(error, message);
    }
}

TEST(Settings, ShowOutputReadsBackUnchanged) {
    // Blocks whose values the dialogs could have written.
    std::vector<ConfigBlockImage> blocks = {Factory()};
    std::uint32_t x = 12345;
    const auto next = [&](std::uint32_t n) {
        x = x * 1103515245u + 12345u;
        return (x >> 16) % n;
    };
    const std::vector<std::string> keys = {
        "Alt+Z",      "Ctrl+F10", "Shift+Tab", "<Ctrl><Alt><LShift><RShift><Space>",
        "Ctrl+Break", "Shift+'",  "Shift+\\",  "Ctrl+Enter",
        "Alt+F1"};
    for (int i = 0; i < 40; ++i) {
        ConfigBlockImage b = Factory();
        std::vector<SettingChange> changes;
        std::string error;
        ASSERT_TRUE(ParseSettings({"HotKey=" + keys[next(static_cast<std::uint32_t>(keys.size()))]},
                                  changes, error));
        ApplySettings(changes, b);
        // Every other setting at a value its dialog could write; the hot key's code
        // goes with its name.
        for (const Setting& s : SettingTable)
            if (s.Kind != SettingKind::HotKeyName && s.Kind != SettingKind::Byte)
                SetSettingValue(s, b,
                                static_cast<std::uint16_t>(s.Low + next(s.High - s.Low + 1u)));
        for (const std::size_t at : ReservedOffsets())
            reinterpret_cast<std::uint8_t*>(&b)[at] = static_cast<std::uint8_t>(next(256));
        blocks.push_back(b);
    }
    for (const ConfigBlockImage& b : blocks) {
        const std::string text = SettingsText(b, "ZOL.EXE");
        SCOPED_TRACE(text);
        // Read back over the block with every setting changed: the others to another
        // value, the switches to values no dialog writes.
        ConfigBlockImage other = b;
        for (const Setting& s : SettingTable) {
            const std::uint16_t value = SettingValue(s, b);
            if (s.Kind == SettingKind::Switch)
                SetSettingValue(s, other, static_cast<std::uint16_t>(2 + &s - SettingTable));
            else if (s.Kind != SettingKind::HotKeyName && s.Kind != SettingKind::Byte)
                SetSettingValue(s, other,
                                value == s.High ? s.Low : static_cast<std::uint16_t>(value + 1));
        }
        StoreName(other.HotKeyName, "Q");  // shorter than any name: no tail to tell
        other.HotKeyScan = 1;
        other.HotKeyShift = 2;
        EXPECT_EQ(BytesOf(Applied(Pairs(text), other)), BytesOf(b));
    }
    // A name that is not its code's, as --show prints it, is refused, not taken back.
    ConfigBlockImage mismatched = Factory();
    StoreName(mismatched.HotKeyName, "<Ctrl><F1>");
    std::vector<SettingChange> changes;
    std::string error;
    EXPECT_FALSE(ParseSettings(Pairs(SettingsText(mismatched, "ZOL.EXE")), changes, error));
    EXPECT_EQ(error, "HotKey='<Ctrl><F1>' and HotKeyScan=44 disagree (that key has HotKeyScan=59)");
}

TEST(Settings, GetPrintsBareValuesAndJsonIsTyped) {
    ConfigBlockImage b = Factory();
    std::vector<const Setting*> which;
    std::string error;
    ASSERT_TRUE(FindSettings({"helpback", "HotKey", "SwapMode", "HelpBack"}, which, error));
    EXPECT_EQ(ValuesText(b, which), "blue\n<Alt>Z\nyes\nblue\n");  // in the order asked
    EXPECT_EQ(SettingsJson(b, which),
              "{\n  \"HelpBack\": 1,\n  \"HotKey\": \"<Alt>Z\",\n  \"SwapMode\": true\n}\n");
    EXPECT_FALSE(FindSettings({"MarkFore", "Mark\x1b"}, which, error));
    EXPECT_EQ(error, "Mark\\x1B: no such setting (see zolcfg --help)");

    // Every setting once, a line each, in the table's order.
    std::vector<const Setting*> all;
    for (const Setting& s : SettingTable) all.push_back(&s);
    const std::vector<std::string> lines = Lines(SettingsJson(b, all));
    ASSERT_EQ(lines.size(), all.size() + 2);
    EXPECT_EQ(lines.front(), "{");
    EXPECT_EQ(lines.back(), "}");
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(lines[i + 1].rfind("  \"" + std::string(all[i]->Name) + "\": ", 0), 0u)
            << lines[i + 1];
    EXPECT_NE(lines[lines.size() - 2].back(), ',') << "a comma after the last";

    // Values no dialog writes stay numbers; the name is escaped, never raw.
    b.AllowEms = 0;
    b.SwapMode = 2;
    b.SoundNotify = 1;
    StoreName(b.HotKeyName, "\"<A\\\x1b\xc3\xbc\xe9");
    ASSERT_TRUE(FindSettings({"HotKey", "SwapMode", "AllowEms", "SoundNotify"}, which, error));
    EXPECT_EQ(SettingsJson(b, which),
              "{\n  \"HotKey\": \"\\\"<A\\\\\\\\x1B\\u00fc\\\\xE9\",\n"
              "  \"SwapMode\": 2,\n  \"AllowEms\": false,\n"
              "  \"SoundNotify\": \"sound\"\n}\n");
    EXPECT_EQ(SettingsJson(b, {}), "{}\n");
}

TEST(Settings, ResetIsSetWithTheFactoryValues) {
    // Every setting changed, the name longer than the factory's, the reserved bytes set.
    std::vector<std::string> pairs = {"HotKey=Ctrl+Alt+F10"};
    for (const Setting& s : SettingTable) {
        const std::string name(s.Name);
        if (s.Kind == SettingKind::Switch)
            pairs.push_back(name + "=" + std::string(s.Factory ? s.Off : s.On));
        else if (s.Kind != SettingKind::HotKeyName && s.Kind != SettingKind::Byte)
            pairs.push_back(name + "=" +
                            std::to_string(s.Factory == s.High ? s.Low : s.Factory + 1));
    }
    ConfigBlockImage b = Applied(pairs);
    for (const Setting& s : SettingTable)
        EXPECT_NE(ValueText(s, b), ValueText(s, Factory())) << s.Name << " was not changed";
    std::uint8_t* const bytes = reinterpret_cast<std::uint8_t*>(&b);
    for (const std::size_t at : ReservedOffsets()) bytes[at] = static_cast<std::uint8_t>(0x12 + at);
    ConfigBlockImage reset = b;
    ApplySettings(FactoryChanges({}), reset);
    // As --set of the factory values writes them: the name's tail and the reserved
    // bytes stay.
    std::vector<std::uint8_t> expected = BytesOf(Factory());
    std::memcpy(expected.data() + 56 + 7, b.HotKeyName + 7, HotKeyNameSize - 7);
    for (const std::size_t at : ReservedOffsets()) expected[at] = bytes[at];
    EXPECT_EQ(BytesOf(reset), expected);
    EXPECT_EQ(NameText(reset.HotKeyName), FactoryHotKeyName);

    // The named ones only; a code put back alone takes the dialog's name for it.
    std::vector<const Setting*> which;
    std::string error;
    ASSERT_TRUE(FindSettings({"markback", "HotKeyShift"}, which, error));
    reset = b;
    ApplySettings(FactoryChanges(which), reset);
    EXPECT_EQ(ChangesText(b, reset),
              "HotKey: <Ctrl><Alt><F10> -> <Alt><F10>\nHotKeyShift: 12 -> 8\n"
              "MarkBack: black -> lightgrey\n");
    EXPECT_EQ(ChangesText(b, b), "");
}
