// The mouse service: its queue in the order of the keys, the button state and the
// pointer's cell, and the readers that turn mouse events into keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/Input.h"
#include "kit/Keys.h"
#include "kit/Mouse.h"
#include "kit/Prompts.h"
#include "kit/Screen.h"
#include "tests/support/FakeHost.h"

namespace {

constexpr KeyWord KeyA = 0x1E61;
constexpr KeyWord KeyB = 0x3062;

// What the readers hand out, one line each: "key 1E61" or "press 1 at 5,10".
std::vector<std::string> ReadAll() {
    static constexpr const char* Actions[] = {"press", "release", "wheel-up", "wheel-down"};
    std::vector<std::string> out;
    while (KeyReady() || QueuedMouseEvents() > 0) {
        KeyStroke key{};
        MouseEvent ev{};
        if (WaitKeyOrMouseEvent(key, ev))
            out.push_back("key " + std::to_string(key.Key));
        else
            out.push_back(std::string(Actions[static_cast<int>(ev.Action)]) + " " +
                          std::to_string(ev.Button) + " at " + std::to_string(ev.Row) + "," +
                          std::to_string(ev.Col));
    }
    return out;
}

}  // namespace

TEST(Mouse, EventsKeepTheirPlaceAmongTheKeys) {
    ResetFakeHost();
    QueueMouse(MouseAction::Press, 2, 3);
    QueueKey(KeyA);
    QueueClick(5, 10, MouseRight);
    QueueWheel(6, 7, -1);
    QueueKey(KeyB);
    QueueKey(KeyA);
    QueueMouse(MouseAction::Release, 2, 3);
    const std::vector<std::string> want = {
        "press 1 at 2,3",
        "key " + std::to_string(KeyA),
        "press 2 at 5,10",
        "release 2 at 5,10",
        "wheel-up 0 at 6,7",
        "key " + std::to_string(KeyB),
        "key " + std::to_string(KeyA),
        "release 1 at 2,3",
    };
    EXPECT_EQ(ReadAll(), want);

    // A key taken by WaitKey passes over the mouse events before it, ignored; the
    // events behind it stay for the next reader.
    QueueClick(5, 10);
    QueueKey(KeyB);
    QueueClick(7, 8);
    EXPECT_EQ(WaitKey().Key, KeyB);
    EXPECT_EQ(ReadAll(), (std::vector<std::string>{"press 1 at 7,8", "release 1 at 7,8"}));
}

TEST(Mouse, ButtonStateAndPointerFollowTheEventsAsTheyCome) {
    ResetFakeHost();
    int row = -1, col = -1;
    MousePosition(row, col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(MouseButtons(), 0);

    QueueMouse(MouseAction::Press, 5, 10, MouseLeft);
    QueueMouse(MouseAction::Press, 6, 11, MouseRight);
    EXPECT_EQ(MouseButtons(), MouseLeft | MouseRight);  // before anything is read
    MousePosition(row, col);
    EXPECT_EQ(row, 6);
    EXPECT_EQ(col, 11);
    QueueMouse(MouseAction::Release, 6, 12, MouseLeft);
    EXPECT_EQ(MouseButtons(), MouseRight);
    QueueWheel(9, 40, 1);
    EXPECT_EQ(MouseButtons(), MouseRight);
    MousePosition(row, col);
    EXPECT_EQ(row, 9);
    EXPECT_EQ(col, 40);
    // A release that does not say its button lets go of all; off the screen is 0, 0.
    QueueMouse(MouseAction::Press, 1, 1, MouseMiddle);
    QueueMouse(MouseAction::Release, 0, 0, MouseAllButtons);
    EXPECT_EQ(MouseButtons(), 0);
    MousePosition(row, col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(QueuedMouseEvents(), 6);

    // A full queue drops further events but still follows the buttons.
    ResetFakeHost();
    for (int i = 0; i < MouseQueueSize; ++i)
        EXPECT_TRUE(PushMouse({MouseAction::Release, 1, 1, 1, 0}));
    EXPECT_FALSE(PushMouse({MouseAction::Press, MouseRight, 2, 2, 0}));
    EXPECT_EQ(QueuedMouseEvents(), MouseQueueSize);
    EXPECT_EQ(MouseButtons(), MouseRight);
    ResetMouse();
    EXPECT_EQ(QueuedMouseEvents(), 0);
    EXPECT_EQ(MouseButtons(), 0);
}

TEST(Mouse, AreasTurnTheLeftButtonAndTheWheelIntoKeys) {
    // clang-format off
    constexpr MouseKeyArea areas[] = {
        {3, 10, 4, 20, MouseAction::Press, KeyEsc},
        {3, 10, 4, 20, MouseAction::WheelUp, KeyUp},
        {4, 20, 4, 30, MouseAction::Press, KeyEnter},  // overlaps the first at 4,20
    };
    // clang-format on
    const struct {
        MouseEvent Event;
        bool Taken;
        KeyWord Key;
        // clang-format off
    } cases[] = {
        {{MouseAction::Press, MouseLeft, 3, 10, 0}, true, KeyEsc},   // the corners
        {{MouseAction::Press, MouseLeft, 4, 20, 0}, true, KeyEsc},   // the first area wins
        {{MouseAction::Press, MouseLeft, 4, 30, 0}, true, KeyEnter},
        {{MouseAction::Press, MouseLeft, 3, 21, 0}, false, 0},
        {{MouseAction::Press, MouseLeft, 5, 12, 0}, false, 0},
        {{MouseAction::Press, MouseLeft, 2, 12, 0}, false, 0},
        {{MouseAction::Press, MouseLeft, 3, 9, 0}, false, 0},
        {{MouseAction::Press, MouseRight, 3, 12, 0}, false, 0},
        {{MouseAction::Press, MouseMiddle, 3, 12, 0}, false, 0},
        {{MouseAction::Release, MouseLeft, 3, 12, 0}, false, 0},
        {{MouseAction::Press, MouseLeft, 3, 12, ShiftCtrl}, true, KeyEsc},
        {{MouseAction::WheelUp, 0, 4, 15, 0}, true, KeyUp},
        {{MouseAction::WheelDown, 0, 4, 15, 0}, false, 0},
        {{MouseAction::WheelUp, 0, 4, 25, 0}, false, 0},
        {{MouseAction::Press, MouseLeft, 0, 0, 0}, false, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "action " << static_cast<int>(c.Event.Action) << " button "
                     << int(c.Event.Button) << " at " << c.Event.Row << "," << c.Event.Col);
        KeyWord key = 0;
        EXPECT_EQ(MouseKey(areas, c.Event, key), c.Taken);
        if (c.Taken) {
            EXPECT_EQ(key, c.Key);
        }
        // The waiting reader returns the key, or passes the event over for the next key.
        ResetFakeHost();
        ASSERT_TRUE(PushMouse(c.Event));
        QueueKey(KeyA);
        EXPECT_EQ(WaitKeyOrMouse(areas).Key, c.Taken ? c.Key : KeyA);
    }
}

TEST(Mouse, YesNoQuestionsTakeAClickOnTheBracketedDefaultAsEnter) {
    // "Q?" at 5,5, then " [Y] ": the brackets and the letter are columns 8 to 10.
    const struct {
        char Default;
        PromptMouse Mouse;
        int Col;
        std::uint8_t Button;
        bool Answered;  // by the click; otherwise by the N typed behind it
        // clang-format off
    } cases[] = {
        {'Y', PromptMouse::Taken, 8, MouseLeft, true},
        {'Y', PromptMouse::Taken, 9, MouseLeft, true},
        {'y', PromptMouse::Taken, 10, MouseLeft, true},
        {'Y', PromptMouse::Taken, 7, MouseLeft, false},
        {'Y', PromptMouse::Taken, 11, MouseLeft, false},
        {'Y', PromptMouse::Taken, 5, MouseLeft, false},
        {'Y', PromptMouse::Taken, 9, MouseRight, false},
        {'Y', PromptMouse::Ignored, 9, MouseLeft, false},
        {' ', PromptMouse::Taken, 8, MouseLeft, false},  // no default, no brackets
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "default '" << c.Default << "' column " << c.Col
                                        << " button " << int(c.Button));
        ResetFakeHost();
        QueueClick(5, c.Col, c.Button);
        QueueKey(MakeKeyWord(49, 'n'));
        std::uint8_t scan = 0;
        const bool yes = AskYesNo("Q?", 5, 5, 0x0E, c.Default, scan, c.Mouse);
        EXPECT_EQ(yes, c.Answered);
        EXPECT_EQ(scan, c.Answered ? ScanEnter : 49);  // the click's scan code is Enter's
        EXPECT_EQ(QueuedKeys(), c.Answered ? 1 : 0);
    }
}

TEST(Mouse, FieldsEndOnTheKeyOfAnArea) {
    constexpr MouseKeyArea areas[] = {{12, 40, 12, 45, MouseAction::Press, KeyDown},
                                      {14, 25, 14, 45, MouseAction::Press, KeyEsc}};
    const auto run = [&](std::uint16_t start) {
        std::uint16_t value = start;
        bool escaped = false;
        std::uint8_t scan = 0;
        EditWordField("Column: ", 12, 21, 2, 0x0E, 0x70, 0, 0, escaped, value, scan, areas);
        return std::to_string(value) + (escaped ? " escaped " : " ") + std::to_string(scan);
    };
    ResetFakeHost();
    TypeText("7");
    QueueClick(12, 42);
    EXPECT_EQ(run(5), "7 80");          // as Down
    EXPECT_EQ(QueuedMouseEvents(), 1);  // the release waits for the next reader

    ResetFakeHost();
    QueueClick(12, 30);  // no area: ignored, also as the first key
    QueueKey(CtrlKey('Q'));
    QueueClick(12, 42);  // the second key of Ctrl-Q: swallowed as a key would be
    TypeText("8");
    QueueClick(14, 25);
    EXPECT_EQ(run(5), "8 escaped 1");

    // A refused text beeps and keeps the field, as the key does.
    ResetFakeHost();
    TypeText("x");
    QueueClick(12, 45);
    QueueKey(CtrlKey('R'));
    QueueClick(12, 45);
    EXPECT_EQ(run(15), "15 80");
    EXPECT_EQ(BellCount(), 1);
}
