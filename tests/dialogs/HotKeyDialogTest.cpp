#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "dialogs/Dialogs.h"
#include "dialogs/HotKey.h"
#include "dialogs/KeyNames.h"
#include "kit/Keys.h"
#include "kit/Screen.h"
#include "kit/Windows.h"
#include "tests/support/FakeHost.h"

namespace {

std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

constexpr KeyWord KeyZ = 0x2C7A;  // the Z key typing a small z
constexpr KeyWord KeyAltZ = 0x2C00;
constexpr KeyWord KeyCtrlF1 = 0x5E00;
constexpr KeyWord KeyShiftF2 = 0x5500;
constexpr KeyWord KeyAltCenter = 0x9C00;  // names the longest key: <AltCenter>
constexpr KeyWord KeyN = 0x316E;
constexpr KeyWord KeyY = 0x1579;

std::uint16_t CodeOf(const std::uint8_t (&bytes)[2]) { return Le16(bytes); }

// A screen that differs in every cell, so what the dialog leaves behind shows.
void FillScreen() {
    for (int r = 1; r <= ScreenRows; ++r)
        for (int c = 1; c <= ScreenCols; ++c)
            *CellAt(r, c) = Cell{static_cast<std::uint8_t>('a' + (r + c) % 26),
                                 static_cast<std::uint8_t>((r * 7 + c) % 128)};
}

void StartDialogTest() {
    ResetFakeHost();
    ResetConfigBlock();
    FillScreen();
}

void RunDialog() { HotKeyDialog(HotKeyCode(), ConfigBlock.HotKeyName); }

// Runs the dialog until it waits for a key the test did not queue.
void RunUntilKeysRunOut() {
    StopWhenKeysRunOut = true;
    EXPECT_THROW(RunDialog(), KeysRanOut);
}

// The 58 columns inside the frame (21 to 78) as they should read: blanks with text
// from col.
std::string Inside(int col, const std::string& text) {
    std::string out(static_cast<std::size_t>(col - 21), ' ');
    out += text;
    out.resize(58, ' ');
    return out;
}

std::string InsideText(int row) { return TextAt(row, 21, 58); }

// Columns 79 (the frame) and 80 (outside the window) of the dialog's rows.
void ExpectRightEdgeUntouched(const VideoMemory& before) {
    for (int row = 16; row <= 20; ++row) {
        EXPECT_EQ(TextAt(row, 79, 1), "║") << "row " << row;
        EXPECT_EQ(Video.Cells[row - 1][79], before.Cells[row - 1][79]) << "row " << row;
    }
}

}  // namespace

TEST(CaptureHotKey, ReducesTheKeystrokeToShiftAndBaseKey) {
    constexpr std::uint16_t start = 0x0123;
    struct Case {
        const char* What;
        KeyWord Key;
        std::uint8_t Shift;
        std::uint16_t Code;
    };
    // clang-format off
    const Case cases[] = {
        // what                 key     shift  code
        // A character: the key that types it, except Esc, Backspace, Tab and Enter.
        { "Ctrl+Z",             0x2C1A, 0x04,  0x042C },
        { "LShift+Z",           0x2C5A, 0x02,  0x022C },
        { "RShift+1 (!)",       0x0221, 0x01,  0x0102 },
        { "Ctrl+6",             0x071E, 0x04,  0x0407 },
        { "Ctrl+M",             0x320D, 0x04,  0x041C },
        { "Ctrl+[",             0x1A1B, 0x04,  0x0401 },
        { "Ctrl+H",             0x2308, 0x04,  0x0423 },
        { "Ctrl+Enter",         0x1C0A, 0x04,  0x041C },
        { "RShift+Enter",       0x1C0D, 0x01,  0x011C },
        { "Ctrl+Backspace",     0x0E7F, 0x04,  0x040E },
        { "LShift+Backspace",   0x0E08, 0x02,  0x020E },
        { "LShift+Esc",         0x011B, 0x02,  0x0201 },
        { "LShift+Tab typing",  0x0F09, 0x02,  0x020F },
        // Extended keys, rule by rule.
        { "Ctrl+Break",         0x0000, 0x04,  0x0446 },
        { "Shift+F1",           0x5400, 0x02,  0x023B },
        { "Shift+F10",          0x5D00, 0x02,  0x0244 },
        { "Ctrl+F1",            0x5E00, 0x04,  0x043B },
        { "Ctrl+F10",           0x6700, 0x04,  0x0444 },
        { "Alt+F1",             0x6800, 0x08,  0x083B },
        { "Alt+F10",            0x7100, 0x08,  0x0844 },
        { "Ctrl+PrtSc",         0x7200, 0x04,  0x0437 },
        { "Ctrl+Left",          0x7300, 0x04,  0x044B },
        { "Ctrl+Right",         0x7400, 0x04,  0x044D },
        { "Ctrl+End",           0x7500, 0x04,  0x044F },
        { "Ctrl+PgDn",          0x7600, 0x04,  0x0451 },
        { "Ctrl+Home",          0x7700, 0x04,  0x0447 },
        { "Alt+1",              0x7800, 0x08,  0x0802 },
        { "Alt+0",              0x8100, 0x08,  0x080B },
        { "Alt+-",              0x8200, 0x08,  0x080C },
        { "Alt+=",              0x8300, 0x08,  0x080D },
        { "Ctrl+PgUp",          0x8400, 0x04,  0x0449 },
        // Any other extended code already is the key's scan code.
        { "Alt+Z",              0x2C00, 0x08,  0x082C },
        { "Ctrl+2",             0x0300, 0x04,  0x0403 },
        { "Shift+Tab",          0x0F00, 0x02,  0x020F },
        { "Shift+Up",           0x4800, 0x02,  0x0248 },
        { "Alt+Center",         0x9C00, 0x08,  0x089C },
        // Several shift keys together; lock bits never count.
        { "all four + Z",       0x2C00, 0x0F,  0x0F2C },
        { "Alt, Num Lock on",   0x2C00, 0x28,  0x082C },
        { "Ctrl, all locks",    0x2C1A, 0xF4,  0x042C },
        // No shift key held: the code stays.
        { "Z",                  0x2C7A, 0x00,  start },
        { "Z with Caps Lock",   0x2C5A, 0x40,  start },
        { "z with Num Lock",    0x2C7A, 0x20,  start },
        { "z with ScrLock",     0x2C7A, 0x10,  start },
        { "z with Insert",      0x2C7A, 0x80,  start },
        { "F1",                 0x3B00, 0x00,  start },
    };
    // clang-format on
    for (const Case& c : cases) {
        ResetFakeHost();
        std::uint8_t bytes[2] = {0x23, 0x01};
        QueueKey(c.Key, c.Shift);
        QueueKey(KeyEnter);  // must stay queued: one keystroke per capture
        CaptureHotKey(WordRef{bytes});
        EXPECT_EQ(Hex(CodeOf(bytes)), Hex(c.Code)) << c.What;
        EXPECT_EQ(QueuedKeys(), 1) << c.What;
    }
}

// The shift byte counts as it is when the key is taken: Alt held for an earlier key
// does not make a plain key an Alt key.
TEST(CaptureHotKey, TakesTheShiftOfTheKeystrokeItReads) {
    ResetFakeHost();
    std::uint8_t bytes[2] = {0x23, 0x01};
    Keyboard.ShiftState = ShiftAlt;
    QueueKey(KeyZ, 0);
    CaptureHotKey(WordRef{bytes});
    EXPECT_EQ(Hex(CodeOf(bytes)), "0x0123");

    QueueKey(KeyAltZ, ShiftAlt);
    QueueKey(KeyF1, 0);
    CaptureHotKey(WordRef{bytes});
    CaptureHotKey(WordRef{bytes});
    EXPECT_EQ(Hex(CodeOf(bytes)), "0x082C");
}

// Only the wait for the new key takes exact keys (the terminal's fullest report, LF as
// Ctrl+J); the question after it reads keys as every other wait does. A right Shift
// the host reports is stored as the BIOS sets it: bit 0.
TEST(HotKeyDialog, OnlyTheCaptureWaitsForAnExactKey) {
    StartDialogTest();
    static std::vector<bool> exactAtWait;
    exactAtWait.clear();
    WhenKeysRunOut = [] {
        exactAtWait.push_back(FakeExactKeys);
        if (exactAtWait.size() == 1) QueueKey(0x2C5A, ShiftRight);
        if (exactAtWait.size() == 2) QueueKey(KeyY);
    };
    RunDialog();
    WhenKeysRunOut = nullptr;
    EXPECT_EQ(exactAtWait, (std::vector<bool>{true, false}));
    EXPECT_FALSE(FakeExactKeys);
    EXPECT_EQ(FakeExactWaits, 1);
    EXPECT_EQ(Hex(HotKeyCode().Get()), "0x012C");
    EXPECT_EQ(NameText(ConfigBlock.HotKeyName), MakeHotKeyName(0x012C));
}

TEST(HotKeyDialog, ShowsThePresentKeyInItsWindow) {
    const std::uint8_t savedFore = DialogFore;
    for (int fore : {14, 15}) {
        SCOPED_TRACE(fore);
        StartDialogTest();
        DialogFore = static_cast<std::uint8_t>(fore);
        RunUntilKeysRunOut();
        std::string top = "╔";
        for (int i = 0; i < 13; ++i) top += "═";
        top += "[ Enter Your Hot Key Selection ]";
        for (int i = 0; i < 13; ++i) top += "═";
        top += "╗";
        EXPECT_EQ(TextAt(15, 20, 60), top);
        EXPECT_EQ(InsideText(16), Inside(26, "Your present Hot Key is <Alt>Z"));
        EXPECT_EQ(InsideText(17), Inside(36, "Enter your new Hot Key..."));
        for (int row : {18, 19, 20}) EXPECT_EQ(InsideText(row), Inside(21, "")) << row;
        for (int row = 15; row <= 21; ++row)
            EXPECT_TRUE(AttrsAre(row, 20, 60, ColourAttr(fore, 0))) << "row " << row;
        EXPECT_EQ(Video.Shape, CursorShape::Hidden);
    }
    DialogFore = savedFore;
}

TEST(HotKeyDialog, NamesAndStoresTheChoiceBeforeAsking) {
    StartDialogTest();
    QueueKey(KeyCtrlF1, ShiftCtrl);
    RunUntilKeysRunOut();
    EXPECT_EQ(InsideText(19), Inside(26, "Your choice is <Ctrl><F1>"));
    EXPECT_EQ(InsideText(20), Inside(39, "Is this correct?  [Y] "));
    EXPECT_TRUE(AttrsAre(20, 39, 22, ColourAttr(DialogFore, 0)));
    EXPECT_EQ(Hex(HotKeyCode().Get()), "0x043B");
    EXPECT_EQ(NameText(ConfigBlock.HotKeyName), "<Ctrl><F1>");
}

TEST(HotKeyDialog, AnsweringNoAsksAgainWithTheChoiceAsPresentKey) {
    StartDialogTest();
    QueueKey(KeyCtrlF1, ShiftCtrl);
    QueueKey(KeyN);
    RunUntilKeysRunOut();
    EXPECT_EQ(InsideText(16), Inside(26, "Your present Hot Key is <Ctrl><F1>"));
    EXPECT_EQ(InsideText(17), Inside(36, "Enter your new Hot Key..."));
    for (int row : {18, 19, 20}) EXPECT_EQ(InsideText(row), Inside(21, "")) << row;
}

TEST(HotKeyDialog, ConfirmingLeavesTheChoiceAndTheScreenAsItWas) {
    for (KeyWord confirm : {KeyY, KeyEnter}) {
        SCOPED_TRACE(Hex(confirm));
        StartDialogTest();
        const VideoMemory before = Video;
        QueueKey(KeyCtrlF1, ShiftCtrl);
        QueueKey(KeyN);
        QueueKey(KeyShiftF2, ShiftLeft);
        QueueKey(confirm);
        RunDialog();
        EXPECT_EQ(Hex(HotKeyCode().Get()), "0x023C");
        EXPECT_EQ(NameText(ConfigBlock.HotKeyName), "<LShift><F2>");
        EXPECT_EQ(WindowDepth(), 0);
        EXPECT_EQ(QueuedKeys(), 0);
        for (int row = 1; row <= ScreenRows; ++row) {
            EXPECT_EQ(RowText(row), RowText(before, row)) << "row " << row;
            EXPECT_TRUE(std::memcmp(Video.Cells[row - 1], before.Cells[row - 1],
                                    sizeof before.Cells[0]) == 0)
                << "attributes of row " << row;
        }
        EXPECT_EQ(Video.Shape, CursorShape::Hidden);
    }
}

// Only the length byte and the new characters are written; the tail of the longer
// earlier name and every other field of the block stay.
TEST(HotKeyDialog, StoresTheNameOverALongerOneKeepingItsTail) {
    StartDialogTest();
    HotKeyCode().Set(0x0F39);
    StoreName(ConfigBlock.HotKeyName, "<Ctrl><Alt><LShift><RShift><Space>");
    std::uint8_t expected[ConfigBlockSize];
    std::memcpy(expected, BlockBytes(), ConfigBlockSize);
    expected[56] = 6;
    std::memcpy(expected + 57, "<Alt>Z", 6);
    expected[97] = 0x2C;
    expected[98] = 0x08;

    QueueKey(KeyAltZ, ShiftAlt);
    QueueKey(KeyEnter);
    RunDialog();
    for (std::size_t i = 0; i < ConfigBlockSize; ++i)
        EXPECT_EQ(int(BlockBytes()[i]), int(expected[i])) << "offset " << i;
}

// A name from the file that does not match its code is replaced at the first
// keystroke, even by one without a shift key, which keeps the code.
TEST(HotKeyDialog, KeyWithoutShiftKeepsTheCodeButRenamesIt) {
    StartDialogTest();
    StoreName(ConfigBlock.HotKeyName, "Junk");
    QueueKey(KeyZ, 0);
    RunUntilKeysRunOut();
    EXPECT_EQ(InsideText(16), Inside(26, "Your present Hot Key is Junk"));
    EXPECT_EQ(InsideText(19), Inside(26, "Your choice is <Alt>Z"));
    EXPECT_EQ(Hex(HotKeyCode().Get()), "0x082C");
    EXPECT_EQ(NameText(ConfigBlock.HotKeyName), "<Alt>Z");
}

// A stored name is DOS data: each of its bytes, every one of the 256, is shown as the
// DOS screen shows it, the byte itself in its cell (so its code page 437 glyph: ESC as
// an arrow, BEL as a dot), not as an escape.
TEST(HotKeyDialog, ShowsAStoredNameAsItsCodePageGlyphs) {
    for (int first = 0; first < 256; first += 29) {
        std::string name;
        for (int b = first; b < std::min(first + 29, 256); ++b) name += static_cast<char>(b);
        SCOPED_TRACE(first);
        StartDialogTest();
        StoreName(ConfigBlock.HotKeyName, name);
        RunUntilKeysRunOut();
        for (std::size_t i = 0; i < name.size(); ++i)
            EXPECT_EQ(CellAt(16, 50 + static_cast<int>(i))->Char,
                      static_cast<std::uint8_t>(name[i]))
                << "byte " << first + static_cast<int>(i);
    }
    StartDialogTest();
    StoreName(ConfigBlock.HotKeyName, "\x1b]0;x\x07\x1b[2J\x0e\x9b");
    RunUntilKeysRunOut();
    EXPECT_EQ(TextAt(16, 26, 36), "Your present Hot Key is ←]0;x•←[2J♫¢");
}

// A text too long for its column starts further left, down to column 21, and is cut
// at column 78, so the frame and what lies beyond it are never written.
TEST(HotKeyDialog, FitsLongNamesInsideTheFrame) {
    struct Case {
        int NameLength;
        int Col;
    };
    // clang-format off
    constexpr Case cases[] = {
        // name  col
        {  29,   26 },  // ends at column 78 as it is
        {  30,   25 },
        {  34,   21 },  // fills the inner width exactly
        {  35,   21 },  // one too long: cut
        {  40,   21 },
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.NameLength);
        StartDialogTest();
        const VideoMemory before = Video;
        std::string name;
        for (int i = 0; i < c.NameLength; ++i) name += static_cast<char>('A' + i % 26);
        StoreName(ConfigBlock.HotKeyName, name);
        RunUntilKeysRunOut();
        const std::string text = "Your present Hot Key is " + name;
        EXPECT_EQ(InsideText(16),
                  Inside(c.Col, text.substr(0, static_cast<std::size_t>(79 - c.Col))));
        ExpectRightEdgeUntouched(before);
    }
}

// Each pass rewrites its rows over the whole inner width, so nothing of a longer text
// of the pass before is left.
TEST(HotKeyDialog, LeavesNoRemainsOfLongerTexts) {
    const std::string longest = "<Ctrl><Alt><LShift><RShift><AltCenter>";

    StartDialogTest();
    VideoMemory before = Video;
    QueueKey(KeyAltCenter, 0x0F);
    RunUntilKeysRunOut();
    EXPECT_EQ(InsideText(19), Inside(26, "Your choice is " + longest));
    ExpectRightEdgeUntouched(before);

    StartDialogTest();
    before = Video;
    QueueKey(KeyAltCenter, 0x0F);
    QueueKey(KeyN);
    QueueKey(KeyAltZ, ShiftAlt);
    RunUntilKeysRunOut();
    EXPECT_EQ(InsideText(16), Inside(21, ("Your present Hot Key is " + longest).substr(0, 58)));
    EXPECT_EQ(InsideText(19), Inside(26, "Your choice is <Alt>Z"));
    ExpectRightEdgeUntouched(before);

    StartDialogTest();
    QueueKey(KeyAltCenter, 0x0F);
    QueueKey(KeyN);
    QueueKey(KeyAltZ, ShiftAlt);
    QueueKey(KeyN);
    RunUntilKeysRunOut();
    EXPECT_EQ(InsideText(16), Inside(26, "Your present Hot Key is <Alt>Z"));
    for (int row : {18, 19, 20}) EXPECT_EQ(InsideText(row), Inside(21, "")) << row;
}

// A hot key given by name (--set) must be one the dialog could have captured, with
// the code and name the dialog itself would have stored for it.
TEST(HotKeyNames, ReadBackToWhatTheDialogCapturesAndNames) {
    struct Case {
        const char* Typed;  // a friendly spelling of the same key
        KeyWord Key;        // what the keyboard service delivers for it
        std::uint8_t Shift;
    };
    // clang-format off
    const Case cases[] = {
        // typed                 key     shift
        {"Alt+Z",                0x2C00, ShiftAlt},
        {"ctrl+z",               0x2C1A, ShiftCtrl},
        {"Shift+Z",              0x2C5A, ShiftLeft},
        {"RShift+1",             0x0221, ShiftRight},
        {"Shift+F1",             0x5400, ShiftLeft},
        {"Alt+F10",              0x7100, ShiftAlt},
        {"Alt+1",                0x7800, ShiftAlt},
        {"Alt+=",                0x8300, ShiftAlt},
        {"Ctrl+Break",           0x0000, ShiftCtrl},
        {"Ctrl+PageUp",          0x8400, ShiftCtrl},
        {"Ctrl+Enter",           0x1C0A, ShiftCtrl},
        {"Ctrl+H",               0x2308, ShiftCtrl},
        {"Ctrl+Backspace",       0x0E7F, ShiftCtrl},
        {"Shift+Tab",            0x0F00, ShiftLeft},
        {"Ctrl+Alt+F1",          0x6800, ShiftCtrl | ShiftAlt},
        {"Ctrl+Left",            0x7300, ShiftCtrl},
        {"Shift+Up",             0x4800, ShiftLeft},
        {"Ctrl+2",               0x0300, ShiftCtrl},
        {"Ctrl+Alt+Shift+RShift+Space", 0x3920, 0x0F},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        ResetFakeHost();
        ResetConfigBlock();
        QueueKey(c.Key, c.Shift);
        QueueKey(KeyY);
        HotKeyDialog(HotKeyCode(), ConfigBlock.HotKeyName);
        const std::uint16_t captured = HotKeyCode().Get();
        const std::string shown = NameText(ConfigBlock.HotKeyName);
        EXPECT_TRUE(CapturableHotKey(captured));
        std::uint16_t code = 0;
        ASSERT_TRUE(HotKeyOfName(shown, code)) << shown;
        EXPECT_EQ(Hex(code), Hex(captured)) << shown;
        code = 0;
        ASSERT_TRUE(HotKeyOfName(c.Typed, code));
        EXPECT_EQ(Hex(code), Hex(captured));
        EXPECT_EQ(MakeHotKeyName(code), shown);
    }
}

TEST(HotKeyNames, EveryCapturableNameAndNoOtherReadsBack) {
    int capturable = 0;
    for (unsigned shift = 0; shift <= 0xFF; ++shift) {
        for (unsigned scan = 0; scan <= 0xFF; ++scan) {
            const auto code = static_cast<std::uint16_t>(shift << 8 | scan);
            std::uint16_t read = 0;
            const bool found = HotKeyOfName(MakeHotKeyName(code), read);
            if (CapturableHotKey(code)) {
                ++capturable;
                EXPECT_TRUE(found && read == code) << Hex(code) << " " << MakeHotKeyName(code);
                // And as keys joined by '+', as the completion offers them.
                read = 0;
                EXPECT_TRUE(HotKeyOfName(JoinedHotKeyName(code), read) && read == code)
                    << Hex(code) << " " << JoinedHotKeyName(code);
            } else {
                EXPECT_FALSE(found && read == code) << Hex(code) << " " << MakeHotKeyName(code);
            }
        }
    }
    // Keys the service delivers with a shift key held, reduced to their base keys:
    // far fewer than the 15 * 256 codes, many more than the letters alone.
    EXPECT_GT(capturable, 15 * 26);
    EXPECT_LT(capturable, 15 * 100);
    // What only the extended service (function 10h) delivers, or nothing does.
    for (const char* name :
         {"Alt+Esc", "Alt+Backspace", "Alt+Enter", "Alt+Tab", "Ctrl+Up", "Alt+Home", "Alt+F11",
          "Ctrl+F12", "Ctrl+1", "Alt+[", "Ctrl+Alt+Del", "<Alt><?>"}) {
        std::uint16_t code = 0;
        EXPECT_FALSE(HotKeyOfName(name, code)) << name << " read as " << Hex(code);
    }
}

TEST(HotKeyNames, JoinedNamesPutTheShiftKeysFirstInTheDialogsOrder) {
    struct Case {
        std::uint16_t Code;
        const char* Joined;
    };
    // clang-format off
    const Case cases[] = {
        {0x082C, "Alt+Z"},
        {0x0C3B, "Ctrl+Alt+F1"},
        {0x020F, "Shift+Tab"},
        {0x0F39, "Ctrl+Alt+Shift+RShift+Space"},
        {0x0128, "RShift+'"},
        {0x002C, "Z"},  // no shift key: the key alone, as the dialog names it
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(JoinedHotKeyName(c.Code), c.Joined) << Hex(c.Code);
}
