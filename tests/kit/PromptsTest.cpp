/*
 * The tests queue keystrokes in the fake host, run AskYesNo or EditWordField on them, and compare
 * what comes back with what is left on the screen. The key queue, Video, Timeline and the bell
 * count are shared by the whole program, so each run starts with ResetFakeHost and queues its keys
 * after that. Most runs let the prompt end on a key and check its answer, the reported scan code
 * and the number of keys left over. To look at a prompt that is still waiting, a test sets
 * StopWhenKeysRunOut after the reset, and the prompt is then left through a KeysRanOut exception.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/Keys.h"
#include "kit/Prompts.h"
#include "kit/Screen.h"
#include "tests/support/FakeHost.h"

namespace {

using Keys = std::vector<KeyWord>;

// A key that types ch, with the scan code of a US keyboard for digits and a plausible
// one for anything else (the field reads the character; only ending keys' scan codes
// are reported).
KeyWord Ch(char ch) {
    // Letters all share this one scan code, so a test that checks the scan code of an answering
    // letter builds its key with MakeKeyWord instead, such as 49 for N.
    std::uint8_t scan = 0x1E;
    // '1' gives 2 and '9' gives 10. '0' comes before '1' as a character but behind '9' on the
    // keyboard, so it needs the line of its own below.
    if (ch >= '1' && ch <= '9') scan = static_cast<std::uint8_t>(ch - '1' + 2);
    if (ch == '0') scan = 11;
    if (ch == ' ') scan = 57;
    return MakeKeyWord(scan, static_cast<std::uint8_t>(ch));
}

// Adds no ending key. A field that gets only these keys goes on waiting, so callers append Enter
// or Esc, or count on KeysRanOut.
Keys Typed(std::string_view text) {
    Keys out;
    for (char c : text) out.push_back(Ch(c));
    return out;
}

// Takes a by value, so the left side is copied or moved and then extended, and a chain keeps the
// order of typing. A bare braced list cannot stand beside +, which is why the tests write
// Keys{KeyEnter} even for a single key.
Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void Queue(const Keys& keys) {
    for (KeyWord k : keys) QueueKey(k);
}

// The two attributes differ from each other and from 7, which the tests expect in cells that were
// not written. An attribute check can therefore tell prompt, field and untouched cells apart even
// where all of them show blanks.
constexpr std::uint8_t PromptAttr = 0x0E;
constexpr std::uint8_t FieldAttr = 0x70;

// ---------------------------------------------------------------------------
// AskYesNo

TEST(AskYesNo, WritesPromptDefaultAndBlankWithCursorOnTheBlank) {
    ResetFakeHost();
    // No key is queued, so the first wait throws and the screen stays as the user would see it
    // during the question. Had AskYesNo returned, it would have put the cursor back and the cursor
    // checks below would mean nothing.
    StopWhenKeysRunOut = true;
    std::uint8_t scan = 0;
    // The default is passed in lower case but is expected as [Y]. The text is then read from
    // column 22 for 16 cells, one more on each side than the 14 that are written.
    EXPECT_THROW(AskYesNo("Save it?", 17, 23, PromptAttr, 'y', scan), KeysRanOut);
    // "Save it?" + " [Y] " + one blank: 14 cells from column 23.
    EXPECT_EQ(TextAt(17, 22, 16), " Save it? [Y]   ");
    // 14 cells from column 23 end at column 36, where the cursor stands; column 37 is the first
    // one left alone.
    EXPECT_TRUE(AttrsAre(17, 23, 14, PromptAttr));
    EXPECT_EQ(AttrAt(17, 37), 7);  // nothing written behind the blank
    EXPECT_EQ(Video.CursorRow, 17);
    EXPECT_EQ(Video.CursorCol, 36);
    EXPECT_EQ(Video.Shape, CursorShape::Underline);
}

TEST(AskYesNo, AnswersByLetterOrDefaultAndIgnoresOtherKeys) {
    struct Case {
        char deflt;
        Keys keys;
        bool answer;
        std::uint8_t scan;
    };
    // The long row puts seven keys in the queue and only the last one answers. Its 49 shows that
    // the scan code reported is that of the answering key, not of one passed over before it.
    const Case cases[] = {
        {'Y', {MakeKeyWord(21, 'Y')}, true, 21},
        {'N', {MakeKeyWord(21, 'y')}, true, 21},
        {'Y', {MakeKeyWord(49, 'N')}, false, 49},
        {'Y', {MakeKeyWord(49, 'n')}, false, 49},
        {'Y', {KeyEnter}, true, 28},
        {'n', {KeyEnter}, false, 28},
        {'Y',
         {KeyEsc, KeyF1, Ch('x'), KeyCtrlBreak, KeyUp, Ch('5'), MakeKeyWord(49, 'n')},
         false,
         49},
        {' ', {KeyEnter, MakeKeyWord(21, 'y')}, true, 21},  // no default: Enter ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "default " << c.deflt << ", " << c.keys.size() << " keys");
        ResetFakeHost();
        Queue(c.keys);
        std::uint8_t scan = 0;
        EXPECT_EQ(AskYesNo("Q?", 5, 5, PromptAttr, c.deflt, scan), c.answer);
        EXPECT_EQ(scan, c.scan);
        // An empty queue shows that the ignored keys were really read and that none of them
        // answered: had Esc ended the long row, six keys would be left.
        EXPECT_EQ(QueuedKeys(), 0);
    }
}

TEST(AskYesNo, WithoutDefaultShowsNoBrackets) {
    ResetFakeHost();
    QueueKey(MakeKeyWord(21, 'y'));
    std::uint8_t scan = 0;
    AskYesNo("Q?", 5, 5, PromptAttr, ' ', scan);
    EXPECT_EQ(TextAt(5, 5, 6), "Q?    ");
    // Text alone cannot tell a written blank from an empty cell. The attributes show that three
    // cells were written, "Q?" in columns 5 and 6 and the blank in 7, so column 8 still has 7.
    EXPECT_TRUE(AttrsAre(5, 5, 3, PromptAttr));
    EXPECT_EQ(AttrAt(5, 8), 7);
}

TEST(AskYesNo, EchoesNothingAndRestoresTheCursor) {
    ResetFakeHost();
    // Position and shape are both set to something the prompt does not use while it waits, so that
    // finding them again afterwards proves they were restored.
    GotoRowCol(3, 4);
    HideTextCursor();
    QueueKeys({MakeKeyWord(45, 'x'), KeyEsc, MakeKeyWord(49, 'n')});
    std::uint8_t scan = 0;
    AskYesNo("Go?", 10, 10, PromptAttr, 'Y', scan);
    // An echoed key would show in the blank at column 18, behind the three cells of "Go?" and the
    // five of " [Y] ".
    EXPECT_EQ(TextAt(10, 10, 10), "Go? [Y]   ");
    EXPECT_EQ(Video.CursorRow, 3);
    EXPECT_EQ(Video.CursorCol, 4);
    EXPECT_EQ(Video.Shape, CursorShape::Hidden);
}

// ---------------------------------------------------------------------------
// EditWordField

struct FieldResult {
    std::uint16_t value;
    bool escaped;
    std::uint8_t scan;
};

// The start value goes in through r.value, the same variable that receives the result. With low
// and high both 0 no range applies: the table below stores 0 as well as 65535 this way. When
// KeysRanOut is thrown nothing is returned, and those tests look only at the screen.
FieldResult RunField(std::uint16_t start, int maxLength = 2, long low = 0, long high = 0) {
    // No test expects scan code 0xEE, so a field that ended without storing one would be noticed,
    // even for Ctrl-Break, which reports 0.
    FieldResult r{start, false, 0xEE};
    EditWordField("Column: ", 12, 21, maxLength, PromptAttr, FieldAttr, low, high, r.escaped,
                  r.value, r.scan);
    return r;
}

// A character typed as the very first key replaces the whole value, while any other first key
// keeps it for editing. So 26 with "7" gives 7, but Right and then "9" overwrites the 6 and gives
// 29.
TEST(EditWordField, KeySequencesStoreTheirValue) {
    const KeyWord ctrlQ = CtrlKey('Q');
    struct Case {
        const char* what;
        // Shown as decimal digits cut to maxLength: 123 in a field of two becomes "12", and Enter
        // stores 12.
        std::uint16_t start;
        // Counts every character, signs and $ included, so "$ff" needs 3.
        int maxLength;
        Keys keys;
        // Often tells where the cursor stood. After "1 2", Ctrl-Left and Del remove the 2 and
        // leave "1 ", trimmed to 1; with the cursor still behind the text, Del would do nothing
        // and the inner blank would be refused.
        std::uint16_t value;
        // Escaping does not discard the entry: "3" and Esc stores 3 and sets this as well.
        bool escaped;
        // Belongs to the key pressed, not to its meaning: Ctrl-M ends the field like Enter but
        // reports 50 instead of 28.
        std::uint8_t scan;
        // One for each refused attempt to end the field, so two Enters on an empty field make 2. A
        // character that finds no room is dropped without a bell. After a refusal the next typed
        // character replaces the text again, as at the start.
        int bells;
    };
    // clang-format off
    const Case cases[] = {
        // what                         start len keys                                   value esc scan bells
        {"Enter keeps the value",          26, 2, {KeyEnter},                               26, false, 28, 0},
        {"typing replaces the value",      26, 2, Typed("7") + Keys{KeyEnter},               7, false, 28, 0},
        {"two digits",                     26, 2, Typed("42") + Keys{KeyEnter},             42, false, 28, 0},
        {"no room for a third",            26, 2, Typed("123") + Keys{KeyEnter},            12, false, 28, 0},
        {"Right then a digit",             26, 2, Keys{KeyRight} + Typed("9") + Keys{KeyEnter}, 29, false, 28, 0},
        {"Left at the start stays",        26, 2, Keys{KeyLeft} + Typed("9") + Keys{KeyEnter}, 96, false, 28, 0},
        {"a non-typing first key keeps",   26, 2, Keys{KeyF1} + Typed("5") + Keys{KeyEnter}, 56, false, 28, 0},
        {"Right stops behind the text",     5, 2, Keys{KeyRight, KeyRight, KeyRight} + Typed("3") + Keys{KeyEnter}, 53, false, 28, 0},
        {"Ctrl-S and Ctrl-D move",         26, 2, Keys{CtrlKey('D'), CtrlKey('D'), CtrlKey('S')} + Typed("1") + Keys{KeyEnter}, 21, false, 28, 0},
        {"Esc stores, escaped",            26, 2, Typed("3") + Keys{KeyEsc},                 3, true,   1, 0},
        {"Ctrl-Break stores, escaped",     26, 2, Typed("3") + Keys{KeyCtrlBreak},           3, true,   0, 0},
        {"Up ends",                        26, 2, {KeyUp},                                  26, false, 72, 0},
        {"Down ends",                      26, 2, {KeyDown},                                26, false, 80, 0},
        {"PgDn ends",                      26, 2, {KeyPgDn},                                26, false, 81, 0},
        {"Ctrl-M ends like Enter",         26, 2, Typed("8") + Keys{CtrlKey('M')},           8, false, 50, 0},
        {"hexadecimal",                    26, 2, Typed("$F") + Keys{KeyEnter},             15, false, 28, 0},
        {"hexadecimal, lower case",        26, 3, Typed("$ff") + Keys{KeyEnter},           255, false, 28, 0},
        {"plus sign",                      26, 2, Typed("+7") + Keys{KeyEnter},              7, false, 28, 0},
        {"minus zero is zero",             26, 2, Typed("-0") + Keys{KeyEnter},              0, false, 28, 0},
        {"zero",                           26, 2, Typed("0") + Keys{KeyEnter},               0, false, 28, 0},
        {"leading blank trimmed",          26, 2, Typed(" 5") + Keys{KeyEnter},              5, false, 28, 0},
        {"trailing blank trimmed",         26, 2, Typed("5 ") + Keys{KeyEnter},              5, false, 28, 0},
        {"Backspace",                      26, 2, Keys{KeyEnd, KeyBackspace, KeyEnter},      2, false, 28, 0},
        {"Ctrl-H",                         26, 2, Keys{KeyEnd, CtrlKey('H'), KeyEnter},      2, false, 28, 0},
        {"character 127",                  26, 2, Keys{KeyEnd, KeyCtrlBackspace, KeyEnter},  2, false, 28, 0},
        {"Backspace at the start",         26, 2, Keys{KeyBackspace, KeyEnter},             26, false, 28, 0},
        {"Del",                            26, 2, Keys{KeyDel, KeyEnter},                    6, false, 28, 0},
        {"Ctrl-G",                         26, 2, Keys{CtrlKey('G'), KeyEnter},              6, false, 28, 0},
        {"Del behind the text",            26, 2, Keys{KeyEnd, KeyDel, KeyEnter},           26, false, 28, 0},
        {"Home",                           26, 2, Keys{KeyEnd, KeyHome} + Typed("1") + Keys{KeyEnter}, 16, false, 28, 0},
        {"Ctrl-Q S",                       26, 2, Keys{KeyEnd, ctrlQ, Ch('s')} + Typed("1") + Keys{KeyEnter}, 16, false, 28, 0},
        {"End",                             5, 2, Keys{KeyEnd} + Typed("3") + Keys{KeyEnter}, 53, false, 28, 0},
        {"Ctrl-Q Ctrl-D",                  26, 2, Keys{ctrlQ, CtrlKey('D'), KeyBackspace, KeyEnter}, 2, false, 28, 0},
        {"Ctrl-Q D",                       26, 2, Keys{ctrlQ, MakeKeyWord(32, 'D'), KeyBackspace, KeyEnter}, 2, false, 28, 0},
        {"Ctrl-End",                       26, 2, Keys{KeyRight, KeyCtrlEnd, KeyEnter},      2, false, 28, 0},
        {"Ctrl-Q Y",                       26, 2, Keys{KeyRight, ctrlQ, MakeKeyWord(21, 'Y'), KeyEnter}, 2, false, 28, 0},
        {"Ctrl-Home",                      26, 2, Keys{KeyRight, KeyCtrlHome, KeyEnter},     6, false, 28, 0},
        {"Ctrl-X empties",                 26, 2, Keys{CtrlKey('X')} + Typed("7") + Keys{KeyEnter}, 7, false, 28, 0},
        {"Ctrl-Y empties",                 26, 2, Keys{CtrlKey('Y')} + Typed("7") + Keys{KeyEnter}, 7, false, 28, 0},
        {"Ctrl-R restores",                26, 2, Typed("9") + Keys{CtrlKey('R'), KeyEnter}, 26, false, 28, 0},
        {"Ctrl-Q L restores",              26, 2, Typed("9") + Keys{ctrlQ, MakeKeyWord(38, 'l'), KeyEnter}, 26, false, 28, 0},
        {"Ctrl-Q then another key",        26, 2, Keys{ctrlQ, Ch('x'), KeyEnter},           26, false, 28, 0},
        {"insert mode inserts",             5, 2, Keys{KeyIns} + Typed("1") + Keys{KeyEnter}, 15, false, 28, 0},
        {"insert mode, no room",           26, 2, Keys{KeyIns} + Typed("1") + Keys{KeyEnter}, 26, false, 28, 0},
        {"Ins twice overwrites again",      5, 2, Keys{KeyIns, KeyIns} + Typed("1") + Keys{KeyEnter}, 1, false, 28, 0},
        {"other keys ignored",             26, 2, Keys{KeyF1, MakeKeyWord(45, 0), KeyTab, KeyCtrlEnter, KeyPgUp, KeyEnter}, 26, false, 28, 0},
        {"keypad digit with Num Lock",     26, 2, Keys{MakeKeyWord(0x4B, '4'), KeyEnter},    4, false, 28, 0},
        {"Ctrl-Left",                       0, 5, Typed("1 2") + Keys{KeyCtrlLeft, KeyDel, KeyEnter}, 1, false, 28, 0},
        {"Ctrl-A",                          0, 5, Typed("1 2") + Keys{CtrlKey('A'), KeyDel, KeyEnter}, 1, false, 28, 0},
        {"Ctrl-Right",                      0, 5, Typed("1 2") + Keys{KeyHome, KeyCtrlRight, KeyCtrlEnd, KeyEnter}, 1, false, 28, 0},
        {"Ctrl-F",                          0, 5, Typed("1 2") + Keys{KeyHome, CtrlKey('F'), KeyCtrlEnd, KeyEnter}, 1, false, 28, 0},
        {"Ctrl-T eats word and blanks",     0, 5, Typed("12  3") + Keys{KeyHome, CtrlKey('T'), KeyEnter}, 3, false, 28, 0},
        {"largest word",                    0, 5, Typed("65535") + Keys{KeyEnter},       65535, false, 28, 0},
        {"largest word in hex",             0, 5, Typed("$FFFF") + Keys{KeyEnter},       65535, false, 28, 0},
        {"a value of 100 keeps two digits",123, 2, {KeyEnter},                              12, false, 28, 0},
        // Refused entries beep and the same field is edited again.
        {"negative refused",               26, 2, Typed("-5") + Keys{KeyEnter} + Typed("4") + Keys{KeyEnter}, 4, false, 28, 1},
        {"letters refused",                26, 2, Typed("ab") + Keys{KeyEnter} + Typed("6") + Keys{KeyEnter}, 6, false, 28, 1},
        {"hex digit in decimal refused",   26, 2, Typed("1F") + Keys{KeyEnter} + Typed("6") + Keys{KeyEnter}, 6, false, 28, 1},
        {"bare $ refused",                 26, 2, Typed("$") + Keys{KeyEnter} + Typed("6") + Keys{KeyEnter}, 6, false, 28, 1},
        {"bare sign refused",              26, 2, Typed("+") + Keys{KeyEnter} + Typed("6") + Keys{KeyEnter}, 6, false, 28, 1},
        {"inner blank refused",            26, 5, Typed("1 2") + Keys{KeyEnter} + Typed("6") + Keys{KeyEnter}, 6, false, 28, 1},
        {"empty refused",                  26, 2, Keys{CtrlKey('Y'), KeyEnter, KeyEnter} + Typed("1") + Keys{KeyEnter}, 1, false, 28, 2},
        {"Esc on a bad entry re-edits",    26, 2, Typed("x") + Keys{KeyEsc} + Typed("2") + Keys{KeyEsc}, 2, true, 1, 1},
        {"above 65535 refused",             0, 5, Typed("65536") + Keys{KeyEnter} + Typed("7") + Keys{KeyEnter}, 7, false, 28, 1},
        {"huge number refused",             0, 30, Typed("999999999999999999999999") + Keys{KeyEnter} + Typed("7") + Keys{KeyEnter}, 7, false, 28, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetFakeHost();
        Queue(c.keys);
        const FieldResult r = RunField(c.start, c.maxLength);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.escaped, c.escaped);
        EXPECT_EQ(r.scan, c.scan);
        EXPECT_EQ(BellCount(), c.bells);
        // Shows that the field ended on the last key and no sooner. In the row with Esc on a bad
        // entry, two keys would be left if the first Esc had been let through.
        EXPECT_EQ(QueuedKeys(), 0);
    }
}

TEST(EditWordField, RangeGivenByLowAndHigh) {
    ResetFakeHost();
    // Three attempts in one run. 25 is the upper limit itself and is accepted, so the range
    // includes its ends; 0, which the table above stores without a range, is refused here.
    Queue(Typed("30") + Keys{KeyEnter} + Typed("0") + Keys{KeyEnter} + Typed("25") +
          Keys{KeyEnter});
    const FieldResult r = RunField(5, 2, 1, 25);
    EXPECT_EQ(r.value, 25);
    EXPECT_EQ(BellCount(), 2);  // 30 above, 0 below
}

TEST(EditWordField, ShowsPromptAndLeftAlignedValueWithCursorOnFirstCell) {
    ResetFakeHost();
    StopWhenKeysRunOut = true;
    EXPECT_THROW(RunField(5), KeysRanOut);
    EXPECT_EQ(TextAt(12, 21, 12), "Column: 5   ");
    EXPECT_TRUE(AttrsAre(12, 21, 8, PromptAttr));
    // The prompt fills columns 21 to 28 and the field 29 to 31. The third cell gives the cursor a
    // place behind two digits.
    EXPECT_TRUE(AttrsAre(12, 29, 3, FieldAttr));  // max length + 1 cells
    EXPECT_EQ(AttrAt(12, 32), 7);
    EXPECT_EQ(Video.CursorRow, 12);
    EXPECT_EQ(Video.CursorCol, 29);
    EXPECT_EQ(Video.Shape, CursorShape::Underline);
}

TEST(EditWordField, CursorFollowsEditingAndShowsInsertMode) {
    ResetFakeHost();
    StopWhenKeysRunOut = true;
    // End moves from column 29 past both digits to 31, and Ins changes the shape without moving
    // the cursor.
    QueueKeys({KeyEnd, KeyIns});
    EXPECT_THROW(RunField(26), KeysRanOut);
    EXPECT_EQ(Video.CursorCol, 31);  // just behind the two digits
    EXPECT_EQ(Video.Shape, CursorShape::Block);

    ResetFakeHost();
    StopWhenKeysRunOut = true;
    // The second Ins returns to overwriting, and with it to the underline; Right then goes from
    // column 29 to 30.
    QueueKeys({KeyIns, KeyIns, KeyRight});
    EXPECT_THROW(RunField(26), KeysRanOut);
    EXPECT_EQ(Video.CursorCol, 30);
    EXPECT_EQ(Video.Shape, CursorShape::Underline);

    ResetFakeHost();
    StopWhenKeysRunOut = true;
    // The 7 replaces 26, and the blank after it shows that the old 6 was wiped from the screen
    // too.
    Queue(Typed("7"));
    EXPECT_THROW(RunField(26), KeysRanOut);
    EXPECT_EQ(TextAt(12, 29, 3), "7  ");
    EXPECT_EQ(Video.CursorCol, 30);
}

TEST(EditWordField, RefusedEntryBeepsShowingTheTextAsTyped) {
    ResetFakeHost();
    // The first Enter is refused. End and two Backspaces then empty the field by hand, so at the
    // end of the run "-5" is no longer on the screen.
    Queue(Typed("-5") + Keys{KeyEnter, KeyEnd, KeyBackspace, KeyBackspace} + Typed("4") +
          Keys{KeyEnter});
    const FieldResult r = RunField(26);
    ASSERT_EQ(BellCount(), 1);
    // The ASSERT above ends the test if there was no bell, before the last event is taken for one.
    // The screen kept with the event shows the field at the moment of the beep, while TextAt
    // without it reads the final screen.
    const TimelineEvent& bell = Timeline.back();
    EXPECT_EQ(TextAt(bell.Screen, 12, 29, 3), "-5 ");
    EXPECT_EQ(r.value, 4);
    EXPECT_EQ(TextAt(12, 29, 3), "4  ");
}

TEST(EditWordField, PutsTheCursorShapeBack) {
    ResetFakeHost();
    // Ins turns the cursor into a block during editing, so finding it hidden afterwards shows that
    // the shape from before the call comes back, not a fixed one.
    HideTextCursor();
    QueueKeys({KeyIns, KeyEnter});
    RunField(26);
    EXPECT_EQ(Video.Shape, CursorShape::Hidden);
}

}  // namespace
