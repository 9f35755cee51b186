// The whole program headless with the mouse: each mouse event must leave exactly what
// its keyboard equivalent leaves (every cell's character and attribute, the cursor,
// the block in memory and in ZOL.EXE, the pauses and bells), and an ignored one
// exactly what no key leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"
#include "kit/Keys.h"
#include "kit/Screen.h"
#include "shell/Program.h"
#include "tests/support/FakeHost.h"
#include "tests/support/ShellDriver.h"
#include "tests/support/TempDir.h"

namespace {

constexpr KeyWord Letter(char c) {
    return MakeKeyWord(ScanOf(CtrlKey(c)), static_cast<std::uint8_t>(c));
}
constexpr KeyWord AltZ = 0x2C00;

// One input: a key, or a mouse event at a cell (a click is a press and a release).
struct Input {
    enum Kind { Key, Click, RightClick, WheelUp, WheelDown } What;
    KeyWord Word;
    int Row, Col;
};
Input K(KeyWord key) { return {Input::Key, key, 0, 0}; }
Input Click(int row, int col) { return {Input::Click, 0, row, col}; }
Input RightClick(int row, int col) { return {Input::RightClick, 0, row, col}; }
Input WheelUp(int row, int col) { return {Input::WheelUp, 0, row, col}; }
Input WheelDown(int row, int col) { return {Input::WheelDown, 0, row, col}; }

using Inputs = std::vector<Input>;
Inputs operator+(Inputs a, const Inputs& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What a run leaves when it next waits for a key (or ends).
struct Outcome {
    bool Ended = false;
    int ExitCode = -1;
    std::vector<std::string> Rows;
    std::vector<std::vector<std::uint8_t>> Attrs;
    int CursorRow = 0, CursorCol = 0;
    CursorShape Shape = CursorShape::Hidden;
    Bytes Block, File;
    std::vector<int> Pauses;
    int Bells = 0;
    bool operator==(const Outcome&) const = default;
};

// The differences, for a failure message.
std::string Differences(const Outcome& a, const Outcome& b) {
    std::string out;
    if (a.Ended != b.Ended || a.ExitCode != b.ExitCode) out += "ended/exit code; ";
    for (std::size_t r = 0; r < a.Rows.size() && r < b.Rows.size(); ++r) {
        if (a.Rows[r] != b.Rows[r])
            out += "\n  row " + std::to_string(r + 1) + ": [" + a.Rows[r] + "]\n     vs [" +
                   b.Rows[r] + "]";
        else if (a.Attrs[r] != b.Attrs[r])
            out += "\n  attributes of row " + std::to_string(r + 1);
    }
    if (a.CursorRow != b.CursorRow || a.CursorCol != b.CursorCol || a.Shape != b.Shape)
        out += "\n  cursor";
    if (a.Block != b.Block) out += "\n  block in memory";
    if (a.File != b.File) out += "\n  ZOL.EXE";
    if (a.Pauses != b.Pauses || a.Bells != b.Bells) out += "\n  pauses or bells";
    return out;
}

// ZOL.EXE in a fresh current directory: filler around a block whose marker column
// differs from the factory's, so that a Get shows.
constexpr std::size_t BlockAt = 3000;

Outcome RunWith(const Inputs& inputs) {
    TempDir dir;
    Bytes file = Filler(6000);
    std::memcpy(file.data() + BlockAt, FactoryBlock.data(), ConfigBlockSize);
    file[BlockAt + 109] = 42;
    WriteBytes(dir.Path + "/ZOL.EXE", file);

    ResetFakeHost();
    for (const Input& in : inputs) {
        switch (in.What) {
            case Input::Key:
                QueueKey(in.Word, in.Word == AltZ ? ShiftAlt : 0);
                break;
            case Input::Click:
                QueueClick(in.Row, in.Col);
                break;
            case Input::RightClick:
                QueueClick(in.Row, in.Col, MouseRight);
                break;
            case Input::WheelUp:
                QueueWheel(in.Row, in.Col, -1);
                break;
            case Input::WheelDown:
                QueueWheel(in.Row, in.Col, 1);
                break;
        }
    }
    StopWhenKeysRunOut = true;
    char name[] = "zolcfg";
    char* argv[] = {name, nullptr};
    Outcome out;
    try {
        out.ExitCode = RunProgram(1, argv);
        out.Ended = true;
    } catch (const KeysRanOut&) {
    }
    for (int row = 1; row <= ScreenRows; ++row) {
        out.Rows.push_back(RowText(row));
        out.Attrs.push_back(RowAttrs(row));
    }
    out.CursorRow = Video.CursorRow;
    out.CursorCol = Video.CursorCol;
    out.Shape = Video.Shape;
    out.Block.assign(BlockBytes(), BlockBytes() + ConfigBlockSize);
    out.File = ReadBytes(dir.Path + "/ZOL.EXE");
    out.Pauses = PauseLengths();
    out.Bells = BellCount();
    return out;
}

struct EquivalenceCase {
    const char* Name;
    Inputs Before;  // the way to the screen, by keys
    Inputs Mouse;
    Inputs Keys;  // what the mouse stands for there; empty: the mouse is ignored
};

}  // namespace

TEST(Mouse, EveryMouseEventDoesWhatItsKeyDoes) {
    const Inputs files = {K(Letter('f'))}, tsr = {K(Letter('t'))};
    const Inputs colours = {K(Letter('c'))}, marker = {K(Letter('m'))};
    const std::vector<EquivalenceCase> cases = {
        // The bar (row 8): a click on an item is its hot letter.
        {"Hot key", {}, {Click(8, 6)}, {K(Letter('h'))}},
        {"Colors", {}, {Click(8, 20)}, {K(Letter('c'))}},
        {"Sound or windows", {}, {Click(8, 30)}, {K(Letter('s'))}},
        {"Marker position", {}, {Click(8, 55)}, {K(Letter('m'))}},
        {"Tsr handling", {}, {Click(8, 58)}, {K(Letter('t'))}},
        {"Files", {}, {Click(8, 76)}, {K(Letter('f'))}},
        {"beside the bar's items",
         {},
         {Click(8, 13), Click(8, 5), Click(7, 40), Click(20, 40)},
         {}},
        {"the right button", {}, {RightClick(8, 20)}, {}},
        {"the wheel on the bar", {}, {WheelDown(8, 20), WheelUp(8, 74)}, {}},
        // The pull-downs: a click on an item is its hot letter, the wheel Up and Down.
        {"Get", files, {Click(10, 61)}, {K(Letter('g'))}},
        {"Save", files, {Click(11, 73)}, {K(Letter('s'))}},
        {"Exit to DOS", files, {Click(12, 65)}, {K(Letter('e'))}},
        {"Swap memory or full TSR?", tsr, {Click(10, 50)}, {K(Letter('s'))}},
        {"Force to disk swap?", tsr, {Click(11, 40)}, {K(Letter('f'))}},
        {"wheel down", files, {WheelDown(11, 65)}, {K(KeyDown)}},
        {"the wheel anywhere on the pull-down",
         files,
         {WheelDown(10, 61), WheelDown(13, 74), WheelUp(9, 60), WheelDown(12, 70)},
         {K(KeyDown), K(KeyDown), K(KeyUp), K(KeyDown)}},
        {"wheel up", tsr, {WheelUp(10, 40)}, {K(KeyUp)}},
        {"the wheel beside the pull-down", files, {WheelDown(8, 40), WheelUp(14, 65)}, {}},
        {"a click on the pull-down's frame",
         files,
         {Click(13, 60), Click(9, 67), Click(11, 74)},
         {}},
        // Beside an open pull-down: Esc, then the bar takes the click.
        {"the help line", files, {Click(6, 1)}, {K(KeyEsc)}},
        {"the title", tsr, {Click(2, 30)}, {K(KeyEsc)}},
        {"another bar item", files, {Click(8, 16)}, {K(KeyEsc), K(Letter('c'))}},
        {"another pull-down", files, {Click(8, 60)}, {K(KeyEsc), K(Letter('t'))}},
        {"its own bar item", files, {Click(8, 72)}, {K(KeyEsc)}},
        {"then the pull-down again",
         files,
         {Click(8, 72), Click(8, 72), Click(11, 62)},
         {K(KeyEsc), K(Letter('f')), K(Letter('s'))}},
        // Yes/no questions: a left click on the bracketed answer is Enter.
        {"[N] of Sound or windows", {K(Letter('s'))}, {Click(17, 58)}, {K(KeyEnter)}},
        {"its last bracket", {K(Letter('s'))}, {Click(17, 60)}, {K(KeyEnter)}},
        {"beside the answer",
         {K(Letter('s'))},
         {Click(17, 57), Click(17, 61), Click(17, 30), RightClick(17, 59), WheelUp(17, 59)},
         {}},
        {"[Y] of Swap mode", tsr + Inputs{K(Letter('s'))}, {Click(17, 54)}, {K(KeyEnter)}},
        {"[N] of Disk swap", tsr + Inputs{K(Letter('f'))}, {Click(17, 52)}, {K(KeyEnter)}},
        // The hot key dialog takes keys only, its question too.
        {"the hot key dialog",
         {K(Letter('h'))},
         {Click(17, 40), Click(20, 57), WheelUp(17, 40)},
         {}},
        {"its question", {K(Letter('h')), K(AltZ)}, {Click(20, 57), Click(20, 58)}, {}},
        // The marker dialog: another field as Up or Down, the hint as Esc.
        {"the Row field", marker, {Click(12, 38)}, {K(KeyDown)}},
        {"the Row prompt", marker, {Click(12, 33)}, {K(KeyDown)}},
        {"the Width field", marker, {Click(12, 51)}, {K(KeyUp)}},
        {"from Row to Column", marker + Inputs{K(KeyDown)}, {Click(12, 21)}, {K(KeyUp)}},
        {"from Row to Width", marker + Inputs{K(KeyDown)}, {Click(12, 42)}, {K(KeyDown)}},
        {"a typed value kept",
         marker + Inputs{K(MakeKeyWord(8, '7'))},
         {Click(12, 49)},
         {K(KeyUp)}},
        {"a refused value stays", marker + Inputs{K(Letter('x'))}, {Click(12, 40)}, {K(KeyDown)}},
        {"the hint", marker, {Click(14, 25)}, {K(KeyEsc)}},
        {"its end", marker + Inputs{K(KeyUp)}, {Click(14, 45)}, {K(KeyEsc)}},
        {"the field being edited and beside the fields",
         marker,
         {Click(12, 25), Click(12, 29), Click(12, 32), Click(12, 52), Click(14, 24), Click(13, 30),
          RightClick(12, 38), WheelDown(12, 38)},
         {}},
        // The colour dialog: the wheel over the samples as the arrows, the bar as Esc.
        {"wheel up on the marking sample", colours, {WheelUp(9, 7)}, {K(KeyUp)}},
        {"wheel down on the marking sample", colours, {WheelDown(9, 45)}, {K(KeyDown)}},
        {"wheel up on the help sample", colours, {WheelUp(5, 20)}, {K(KeyLeft)}},
        {"wheel down on the help sample's frame",
         colours,
         {WheelDown(4, 10), WheelDown(7, 41)},
         {K(KeyRight), K(KeyRight)}},
        {"sixteen steps round", colours, Inputs(16, WheelUp(9, 20)) + Inputs(3, WheelDown(9, 20)),
         Inputs(16, K(KeyUp)) + Inputs(3, K(KeyDown))},
        {"the Esc bar", colours + Inputs{K(KeyUp)}, {Click(24, 48)}, {K(KeyEsc)}},
        {"its end", colours, {Click(24, 78)}, {K(KeyEsc)}},
        {"beside the samples and the bar",
         colours,
         {WheelUp(9, 46), WheelUp(9, 6), WheelDown(8, 20), WheelUp(3, 20), Click(9, 20),
          Click(5, 20), Click(24, 47), Click(23, 60), RightClick(24, 60), WheelUp(24, 60)},
         {}},
        // A click ends no pause of Get or Save; it waits for the menu like a key.
        {"during Save", files + Inputs{K(Letter('s'))}, {Click(17, 30), Click(11, 73)}, {}},
        {"during Get", files + Inputs{K(Letter('g'))}, {Click(17, 30)}, {}},
    };
    for (const EquivalenceCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const Outcome before = RunWith(c.Before);
        const Outcome byMouse = RunWith(c.Before + c.Mouse);
        const Outcome byKeys = RunWith(c.Before + c.Keys);
        EXPECT_TRUE(byMouse == byKeys) << Differences(byMouse, byKeys);
        if (!c.Keys.empty()) {
            EXPECT_FALSE(byKeys == before) << "the keys do nothing here";
        }
    }
}

TEST(Mouse, NoMouseOptionLeavesTheMouseAloneAndIsNoDosParameter) {
    ResetFakeHost();
    QueueKeys({Letter('f'), Letter('e')});
    ShellRun run = RunShell({"--no-mouse"});
    EXPECT_TRUE(run.Ended);
    EXPECT_FALSE(FakeMouseWanted);
    EXPECT_EQ(CommandText, "");

    ResetFakeHost();
    QueueKeys({Letter('f'), Letter('e')});
    run = RunShell({"x/m", "--no-mouse", "y"});
    EXPECT_FALSE(FakeMouseWanted);
    EXPECT_EQ(CommandText, "x/my");

    // --mouse asks for the mouse whatever the terminal suggests; the last of the two
    // given counts, and without either the terminal's profile decides.
    const struct {
        std::vector<std::string> Params;
        MouseChoice Choice;
    } choices[] = {
        {{}, MouseChoice::Default},
        {{"--mouse"}, MouseChoice::On},
        {{"--no-mouse", "--mouse"}, MouseChoice::On},
        {{"--mouse", "/M", "--no-mouse"}, MouseChoice::Off},
    };
    for (const auto& c : choices) {
        ResetFakeHost();
        QueueKeys({Letter('f'), Letter('e')});
        run = RunShell(c.Params);
        EXPECT_TRUE(run.Ended);
        EXPECT_EQ(static_cast<int>(FakeMouseChoice), static_cast<int>(c.Choice))
            << testing::PrintToString(c.Params);
    }

    // Only the exact spelling: any other long option is refused before the screen.
    ResetFakeHost();
    run = RunShell({"/M", "--no-mouse-please"});
    EXPECT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_TRUE(run.Commands.empty());
}
