/*
 * Checks the exact bytes BuildFrame sends to bring a terminal from what it shows to a wanted
 * screen, along with the helpers AppendAttr, LineDrawingOff and ChooseView. A typical test starts
 * from BlankScreen, lets ShownAs draw it into a TerminalView, changes a copy of the screen and
 * compares the next Frame with an expected string. The TerminalView is the state that carries
 * over: each frame updates it, so the order of frames matters and a repeated frame must come out
 * empty. Where exact bytes would say too little, HeardWords reduces a frame to its words,
 * OnlyCsiAndGlyphs checks its grammar, and the last test bounds its size.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/CodePage.h"
#include "base/TextScreen.h"
#include "host/HostOutput.h"
#include "kit/Screen.h"
#include "kit/Windows.h"
#include "tests/support/FakeHost.h"

namespace {

// The first flag selects UTF-8 output and the second the Linux console's own cursor shape
// sequences; the line drawing matters here where UTF-8 is off. Several case tables below hold
// these constants by reference, so they have to be objects that outlive the tables, not
// temporaries written in a row.
const FrameOptions Ansi{ColourMode::Ansi16, true, false};
const FrameOptions Rgb{ColourMode::TrueColour, true, false};
const FrameOptions Mono{ColourMode::Mono, true, false};
const FrameOptions Ascii{ColourMode::Ansi16, false, false};
const FrameOptions DecG0{ColourMode::Ansi16, false, false, LineDrawing::DecG0};
const FrameOptions DecShift{ColourMode::Ansi16, false, true, LineDrawing::DecShift};
const FrameOptions LinuxConsole{ColourMode::Ansi16, true, true, LineDrawing::DecShift, true};

// Grey on black blanks with the cursor hidden. The attribute 0x07 matters to the expected strings:
// after such a screen is drawn the terminal is already in that attribute, so a changed cell that
// also uses 0x07 needs no colour sequence.
VideoMemory BlankScreen() {
    VideoMemory v{};
    for (auto& row : v.Cells)
        for (Cell& c : row) c = Cell{' ', 0x07};
    v.CursorRow = 1;
    v.CursorCol = 1;
    v.Shape = CursorShape::Hidden;
    return v;
}

// Building a frame also updates view to match next, so a call is not repeatable: the same
// arguments a second time give an empty string unless something has changed in between.
std::string Frame(TerminalView& view, const VideoMemory& next, const FrameOptions& o = Ansi) {
    std::string out;
    BuildFrame(view, next, o, out);
    return out;
}

// A view of a terminal that already shows screen (drawn by a complete frame).
TerminalView ShownAs(const VideoMemory& screen, const FrameOptions& o = Ansi) {
    // A new view knows nothing of its terminal, so this first frame is a complete one. Its bytes
    // are dropped; what the caller needs is the state it leaves in the view, which is returned for
    // the next frame to be compared with.
    TerminalView view;
    Frame(view, screen, o);
    return view;
}

// Escapes shown readably in failure messages.
std::string Visible(const std::string& s) {
    std::string r;
    for (const char ch : s) {
        // Without the cast, a byte from 0x80 up would be negative where char is signed and would
        // pass for a control code. As it is, the bytes of UTF-8 glyphs go through unchanged and
        // stay readable.
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0x1B)
            r += "\\e";
        else if (c < 0x20 || c == 0x7F)
            r += "\\x" + std::to_string(c);
        else
            r += static_cast<char>(c);
    }
    return r;
}

// True when out holds nothing but CSI sequences and glyphs: no raw control byte,
// no C1 code, no other escape but the line graphics switches of options.
bool OnlyCsiAndGlyphs(const std::string& out, const FrameOptions& options) {
    // Walks the output one item at a time: each branch consumes a whole sequence or glyph and
    // continues, or the function returns false. The line graphics switches come first, because the
    // CSI branch after them rejects an escape that is not followed by a bracket.
    const bool utf8 = options.Utf8;
    const bool dec = !utf8 && options.Lines != LineDrawing::Ascii;
    for (std::size_t i = 0; i < out.size();) {
        const auto c = static_cast<unsigned char>(out[i]);
        const bool shift = options.Lines == LineDrawing::DecShift;
        // Shift-out and shift-in are control bytes, let through only where the line set sits in
        // G1. With DecG0 they fall to the printable range test below and make the check fail.
        if (dec && shift && (c == 0x0E || c == 0x0F)) {
            ++i;
            continue;
        }
        if (dec && c == 0x1B) {
            // In shift mode the one escape allowed is the one that loads the line set into G1, so
            // both entries are the same; in G0 mode one entry selects the line set and the other
            // ASCII. Each is three bytes long, which is why a match advances by 3.
            const char* const switches[] = {shift ? "\x1b)0" : "\x1b(0",
                                            shift ? "\x1b)0" : "\x1b(B"};
            if (out.compare(i, 3, switches[0]) == 0 || out.compare(i, 3, switches[1]) == 0) {
                i += 3;
                continue;
            }
        }
        if (c == 0x1B) {
            if (i + 1 >= out.size() || out[i + 1] != '[') return false;
            // A CSI sequence is a run of bytes from 0x20 to 0x3F closed by one from 0x40 to 0x7E.
            // In ESC [ 3 space q the loop passes the digit and the space and stops at q. A
            // sequence cut off by the end of the string fails.
            i += 2;
            while (i < out.size() && out[i] >= 0x20 && out[i] <= 0x3F) ++i;
            if (i >= out.size() || out[i] < 0x40 || out[i] > 0x7E) return false;
            ++i;
            continue;
        }
        if (!utf8) {
            if (c < 0x20 || c >= 0x7F) return false;
            ++i;
            continue;
        }
        char32_t u = 0;
        // Invalid UTF-8 fails, and so do code points 0x7F to 0x9F even when properly encoded: the
        // two bytes C2 9B decode to U+009B, a C1 control that some terminals obey as the start of
        // a CSI sequence.
        const int n = DecodeUtf8One(out.data() + i, static_cast<int>(out.size() - i), u);
        if (n <= 0 || u < 0x20 || (u >= 0x7F && u <= 0x9F)) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

TEST(HostOutput, ChangedCellsOnly) {
    struct Case {
        const char* Name;
        std::function<void(VideoMemory&)> Change;
        const char* Expected;
    };
    // Rows and columns count from 1, as in the cursor sequences, so the numbers in a case can be
    // compared directly with those in its expected string.
    const auto put = [](VideoMemory& v, int row, int col, char ch, std::uint8_t attr) {
        v.Cells[row - 1][col - 1] = Cell{static_cast<std::uint8_t>(ch), attr};
    };
    const Case cases[] = {
        {"nothing changed", [](VideoMemory&) {}, ""},
        {"one cell: one move, one SGR, its glyph",
         [&](VideoMemory& v) { put(v, 5, 10, 'A', 0x1E); }, "\x1b[5;10H\x1b[93;44mA"},
        {"adjacent cells share one move",
         [&](VideoMemory& v) {
             put(v, 5, 10, 'A', 0x1E);
             put(v, 5, 11, 'B', 0x1E);
         },
         "\x1b[5;10H\x1b[93;44mAB"},
        {"the same attribute is not repeated after a move",
         [&](VideoMemory& v) {
             // The blank after A is unchanged, yet it is written before the cursor jumps to B, so
             // that a reader of the stream hears two words. Nothing is written after B, since no
             // further glyph follows it in the frame.
             put(v, 5, 10, 'A', 0x07);
             put(v, 6, 20, 'B', 0x07);
         },
         "\x1b[5;10HA \x1b[6;20HB"},
        {"an attribute change sends only what differs",
         [&](VideoMemory& v) {
             // Blue background 0x1E to 0x1F changes the foreground alone, hence 97 by itself; 0x1F
             // to 0x0F changes the background alone, hence 40.
             put(v, 5, 10, 'A', 0x1E);
             put(v, 5, 11, 'B', 0x1F);
             put(v, 5, 12, 'C', 0x0F);
         },
         "\x1b[5;10H\x1b[93;44mA\x1b[97mB\x1b[40mC"},
        {"a gap in a row or a column is a relative move where that is shorter",
         [&](VideoMemory& v) {
             // After A and its blank the cursor is in column 12, so 8 to the right reaches column
             // 20 in four bytes where a full position takes seven. After B and its blank it stands
             // in column 22, exactly above C, so moving down 2 is enough.
             put(v, 5, 10, 'A', 0x07);
             put(v, 5, 20, 'B', 0x07);
             put(v, 7, 22, 'C', 0x07);
         },
         "\x1b[5;10HA \x1b[8CB \x1b[2BC"},
        {"only the attribute changed", [&](VideoMemory& v) { put(v, 3, 3, ' ', 0x70); },
         "\x1b[3;3H\x1b[30;47m "},
        {"after the last column the next row needs a move",
         [&](VideoMemory& v) {
             // A glyph in column 80 leaves the cursor at the right edge, where terminals differ on
             // when they wrap. Y is the very next cell of the screen, but it still gets a full
             // position and does not rely on wrapping.
             put(v, 5, 80, 'X', 0x07);
             put(v, 6, 1, 'Y', 0x07);
         },
         "\x1b[5;80HX\x1b[6;1HY"},
        {"a cell changed back to what the terminal shows is not sent",
         [&](VideoMemory& v) {
             // The frame compares the final screen with what the view holds, so writes that cancel
             // out before it is built leave no trace.
             put(v, 9, 9, 'Q', 0x07);
             put(v, 9, 9, ' ', 0x07);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const VideoMemory before = BlankScreen();
        TerminalView view = ShownAs(before);
        VideoMemory next = before;
        c.Change(next);
        EXPECT_EQ(Visible(Frame(view, next)), Visible(c.Expected));
        // Having sent the difference, the view matches: a second frame is empty.
        EXPECT_EQ(Visible(Frame(view, next)), "");
    }
}

// What a screen reader that speaks text as it is written (Speakup on the console)
// hears of a frame: the glyphs in the order they arrive, as words; a cursor move, a
// colour or a switch of character set says nothing, so a jump over a blank glues.
std::vector<std::string> HeardWords(const std::string& frame) {
    // Starts with one empty word so that back() is valid from the first glyph. A blank opens a new
    // word only when the current one has something in it, so runs of blanks add no empty words,
    // and one left at the end is removed.
    std::vector<std::string> words(1);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const char c = frame[i];
        if (c == '\x1b' && i + 1 < frame.size() && frame[i + 1] == '[') {
            // Stops on the final byte of the sequence, and the increment of the outer loop steps
            // past it. Stepping over it here as well would swallow the first glyph after each move
            // or colour.
            for (i += 2; i < frame.size() && !(frame[i] >= 0x40 && frame[i] <= 0x7E);) ++i;
        } else if (c == '\x1b') {
            i += 2;  // ESC ( 0, ESC ) 0, ESC ( B
        } else if (c == ' ') {
            if (!words.back().empty()) words.emplace_back();
        } else if (c != '\x0e' && c != '\x0f') {
            // A multi-byte glyph is gathered byte by byte. That works because no byte of a UTF-8
            // sequence for a non-ASCII character can equal a blank, an escape or a shift code.
            words.back() += c;
        }
    }
    if (words.back().empty()) words.pop_back();
    return words;
}

// Takes code page bytes, one per cell, not UTF-8: the byte 0xBA is one cell and is sent as ║. The
// text must fit in the row from col on, since nothing here clips it; "end." from column 77 just
// fills columns 77 to 80.
void WriteRow(VideoMemory& v, int row, int col, std::string_view text, std::uint8_t attr = 0x07) {
    for (std::size_t i = 0; i < text.size(); ++i)
        v.Cells[row - 1][col - 1 + static_cast<int>(i)] =
            Cell{static_cast<std::uint8_t>(text[i]), attr};
}

// Each frame holds the words of what changed, whole and apart, in the order of the
// screen; and the screen stays as it was drawn (a second frame has nothing to send).
TEST(HostOutput, FramesReadAsTheScreensWords) {
    struct Case {
        const char* Name;
        std::function<void(VideoMemory&)> Before, After;
        std::vector<std::string> Heard;
        const FrameOptions& Options;
    };
    // Both texts go to the same place, so only letters that differ are changed cells. From Define
    // to Refine that is one cell, yet three words are expected, which shows that the frame widens
    // a change to its phrase.
    const auto question = [](const char* text) {
        return [text](VideoMemory& v) { WriteRow(v, 17, 23, text); };
    };
    // The three items touch: 6 to 14, 15 to 22 and 23 to 29. Swapping the attributes of the outer
    // two leaves Colors unchanged, so it must not be heard, while key and Sound must not run
    // together over the jump across it.
    const auto bar = [](std::uint8_t hot, std::uint8_t sound) {
        return [=](VideoMemory& v) {
            WriteRow(v, 8, 6, " Hot key ", hot);
            WriteRow(v, 8, 15, " Colors ");
            WriteRow(v, 8, 23, " Sound ", sound);
        };
    };
    const Case cases[] = {
        {"a phrase with changed words is written whole, its blanks too",
         question("Do xxx xxxx xx xxx Swap mode?"),
         question("Do you want to use Swap mode?"),
         {"Do", "you", "want", "to", "use", "Swap", "mode?"},
         Ansi},
        {"a changed letter brings its whole phrase, and two blanks end one",
         question("Define your special  Hot"),
         question("Refine your special  Hot"),
         {"Refine", "your", "special"},
         Ansi},
        {"a change that goes on in another row is kept apart from it",
         [](VideoMemory&) {},
         [](VideoMemory& v) {
             WriteRow(v, 10, 50, "your special");
             WriteRow(v, 11, 30, "Hot Key");
         },
         {"your", "special", "Hot", "Key"},
         Ansi},
        {"two changes with a word between them stay apart",
         bar(0x70, 0x07),
         bar(0x07, 0x70),
         {"Hot", "key", "Sound"},
         Ansi},
        {"and so with line graphics",
         bar(0x70, 0x07),
         bar(0x07, 0x70),
         {"Hot", "key", "Sound"},
         DecG0},
        {"a frame's line is no word: a tee in it does not bring the whole line",
         [](VideoMemory& v) { WriteRow(v, 9, 4, "\xc8\xcd\xcd\xcd\xcd\xcd\xbc"); },
         [](VideoMemory& v) { WriteRow(v, 9, 7, "\xcb"); },
         {"╦"},
         Ansi},
        {"words in frames on two rows are kept apart, the lines between unsaid",
         [](VideoMemory&) {},
         [](VideoMemory& v) {
             WriteRow(v, 10, 60, "\xbaGet\xba");
             WriteRow(v, 11, 60, "\xbaSave\xba");
         },
         {"║Get║", "║Save║"},
         Ansi},
        // Between a word that ends in the last column and one that begins the next row
        // there is no blank to write; a word in the last column is kept apart from
        // one further on by the blank before that one.
        {"words at the screen's edges",
         [](VideoMemory&) {},
         [](VideoMemory& v) {
             WriteRow(v, 3, 77, "end.");
             WriteRow(v, 4, 1, "next");
             WriteRow(v, 4, 79, "ab");
             WriteRow(v, 6, 2, "cd");
         },
         {"end.next", "ab", "cd"},
         Ansi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        VideoMemory before = BlankScreen();
        c.Before(before);
        VideoMemory after = before;
        c.After(after);
        TerminalView view = ShownAs(before, c.Options);
        // The frame is built before the comparison, as the view has then taken in the change. The
        // empty second frame proves that blanks and unchanged letters sent for the reader's sake
        // left the right cells on the terminal.
        const std::string frame = Frame(view, after, c.Options);
        EXPECT_EQ(HeardWords(frame), c.Heard) << Visible(frame);
        EXPECT_EQ(Visible(Frame(view, after, c.Options)), "");
    }
}

TEST(HostOutput, FirstFrameClearsAndDrawsEveryRow) {
    VideoMemory screen = BlankScreen();
    // The last cell in drawing order gets the only other attribute, so the frame has to end with
    // its colour change and glyph: the six bytes ESC [ 9 3 m Z. The background stays black and is
    // not sent again.
    screen.Cells[24][79] = Cell{'Z', 0x0E};
    TerminalView view;
    const std::string out = Frame(view, screen);
    // Default colours for the clear, so the rest of a larger terminal stays blank.
    EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u) << Visible(out);
    for (int r = 1; r <= ScreenRows; ++r)
        EXPECT_NE(out.find("\x1b[" + std::to_string(r) + ";1H"), std::string::npos) << r;
    EXPECT_EQ(Visible(out.substr(out.size() - 6)), Visible("\x1b[93mZ"));
    // The reset and the clear take four bytes each, so offset 8 means that hiding the cursor
    // follows them directly.
    EXPECT_EQ(out.find("\x1b[?25l"), 8u) << "the cursor hidden before the cells are drawn";
}

TEST(HostOutput, CursorStateIsSentOnlyWhenItChanges) {
    struct Step {
        const char* Name;
        CursorShape Shape;
        int Row, Col;
        const char* Expected;
    };
    // The steps run on one view and depend on their order. The move to 1,1 while hidden sends
    // nothing, so the terminal's cursor is still at 12,7 with the block shape, and showing it
    // again there needs only the visibility sequence. In the last step 40,99 is brought within the
    // screen to 25,80.
    const Step steps[] = {
        {"shown: position, shape, then visible", CursorShape::Underline, 10, 5,
         "\x1b[10;5H\x1b[3 q\x1b[?25h"},
        {"unchanged", CursorShape::Underline, 10, 5, ""},
        {"moved", CursorShape::Underline, 12, 7, "\x1b[12;7H"},
        {"insert shape", CursorShape::Block, 12, 7, "\x1b[1 q"},
        {"hidden", CursorShape::Hidden, 12, 7, "\x1b[?25l"},
        {"moved while hidden", CursorShape::Hidden, 1, 1, ""},
        {"shown again where it was", CursorShape::Block, 12, 7, "\x1b[?25h"},
        {"off the screen is clamped", CursorShape::Block, 40, 99, "\x1b[25;80H"},
    };
    VideoMemory screen = BlankScreen();
    TerminalView view = ShownAs(screen);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Name);
        screen.Shape = s.Shape;
        screen.CursorRow = s.Row;
        screen.CursorCol = s.Col;
        EXPECT_EQ(Visible(Frame(view, screen)), Visible(s.Expected));
    }
}

// While the screen's cursor is hidden the terminal's rests on the focus, moved there
// by the shortest sequence from where the drawing ended; the screen's own cursor, when
// shown, stays where it is whatever the focus.
TEST(HostOutput, TheHiddenCursorRestsOnTheFocus) {
    struct Step {
        const char* Name;
        int FocusRow, FocusCol;
        int DrawRow, DrawCol;  // a cell changed before the move; 0: none
        CursorShape Shape;
        const char* Expected;
    };
    // Each step starts where the one before left the cursor. Drawing X in column 20 leaves it in
    // column 21, and 18 to the left is the focus in column 3; from there 17 to the right is column
    // 20 again for Y, then one back, sent without a count. With no focus the cursor stays just
    // after Z.
    const Step steps[] = {
        {"to the focus by position", 8, 10, 0, 0, CursorShape::Hidden, "\x1b[8;10H"},
        {"unchanged: nothing", 8, 10, 0, 0, CursorShape::Hidden, ""},
        {"along the row after drawing", 9, 3, 9, 20, CursorShape::Hidden, "\x1b[9;20HX\x1b[18D"},
        {"one cell back", 9, 20, 9, 20, CursorShape::Hidden, "\x1b[17CY\x1b[D"},
        {"down the column", 12, 20, 0, 0, CursorShape::Hidden, "\x1b[3B"},
        {"another row and column: by position", 5, 2, 0, 0, CursorShape::Hidden, "\x1b[5;2H"},
        {"no focus: left where it was", 0, 0, 7, 7, CursorShape::Hidden, "\x1b[7;7HZ"},
        {"the screen's cursor shown wins", 5, 2, 0, 0, CursorShape::Underline,
         "\x1b[3;4H\x1b[3 q\x1b[?25h"},
    };
    VideoMemory screen = BlankScreen();
    // The screen's own cursor is put away from each focus, so the last step can tell which of the
    // two was followed.
    screen.CursorRow = 3;
    screen.CursorCol = 4;
    TerminalView view = ShownAs(screen);
    char glyph = 'X';
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Name);
        screen.FocusRow = s.FocusRow;
        screen.FocusCol = s.FocusCol;
        screen.Shape = s.Shape;
        // Each drawn cell takes the next letter. Two steps draw at 9,20, and with the same letter
        // the second would change nothing and send no glyph.
        if (s.DrawRow != 0)
            screen.Cells[s.DrawRow - 1][s.DrawCol - 1] =
                Cell{static_cast<std::uint8_t>(glyph++), 0x07};
        EXPECT_EQ(Visible(Frame(view, screen)), Visible(s.Expected));
    }

    // ZOLCFG_CURSOR=show: the resting cursor is shown, on the focus.
    FrameOptions show = Ansi;
    // The screen still says the cursor is hidden; with this option it is made visible anyway, as
    // an underline at the focus. Moving the focus from column 9 to 20 then costs only a move of
    // 11, as shape and visibility are already set.
    show.ShowRestingCursor = true;
    VideoMemory menu = BlankScreen();
    menu.FocusRow = 4;
    menu.FocusCol = 9;
    TerminalView shown;
    const std::string full = Frame(shown, menu, show);
    EXPECT_NE(full.find("\x1b[4;9H\x1b[3 q\x1b[?25h"), std::string::npos) << Visible(full);
    menu.FocusCol = 20;
    EXPECT_EQ(Visible(Frame(shown, menu, show)), Visible("\x1b[11C"));
}

TEST(HostOutput, CursorReturnsAfterDrawingAndUsesTheLinuxConsoleShapes) {
    VideoMemory screen = BlankScreen();
    screen.Shape = CursorShape::Underline;
    screen.CursorRow = 3;
    screen.CursorCol = 4;
    const FrameOptions linux{ColourMode::Ansi16, true, true};
    TerminalView view = ShownAs(screen, linux);
    // The cell in row 10 draws the terminal's cursor away from 3,4. Although the screen's cursor
    // has not moved, the frame has to put it back there before setting the shape. The second frame
    // draws nothing and so sends the shape alone.
    screen.Cells[9][0] = Cell{'x', 0x07};
    screen.Shape = CursorShape::Block;
    EXPECT_EQ(Visible(Frame(view, screen, linux)), Visible("\x1b[10;1Hx\x1b[3;4H\x1b[?6c"));
    screen.Shape = CursorShape::Underline;
    EXPECT_EQ(Visible(Frame(view, screen, linux)), Visible("\x1b[?2c"));
}

TEST(HostOutput, AttributesInEachColourMode) {
    struct Case {
        // The attribute the terminal is in, or -1 when that is unknown. From -1 the sequence
        // begins with 0, a full reset, and in the colour modes names both colours; from a known
        // attribute only the difference is expected.
        int From;
        std::uint8_t Attr;
        const FrameOptions& Options;
        const char* Expected;
    };
    // The low four bits are the foreground, the high four the background. For 0x1E the foreground
    // 14 is bright plus 6, green and red, which is 3 in ANSI order, so 93; the background 1, blue,
    // becomes 4, so 44. In monochrome several attributes look alike: 0x0E to 0x0F are both bold
    // and send nothing, while 0x07 to 0x0E starts again from a reset.
    const Case cases[] = {
        // CGA order (blue, green, red) mapped to ANSI order (red, green, blue).
        {-1, 0x07, Ansi, "\x1b[0;37;40m"},
        {-1, 0x1E, Ansi, "\x1b[0;93;44m"},
        {-1, 0x4F, Ansi, "\x1b[0;97;41m"},
        {-1, 0x06, Ansi, "\x1b[0;33;40m"},
        {-1, 0x09, Ansi, "\x1b[0;94;40m"},
        {-1, 0x0C, Ansi, "\x1b[0;91;40m"},
        {-1, 0x35, Ansi, "\x1b[0;35;46m"},
        // The blink bit as a bright background.
        {-1, 0x83, Ansi, "\x1b[0;36;100m"},
        {-1, 0xC1, Ansi, "\x1b[0;34;101m"},
        {0x07, 0x0E, Ansi, "\x1b[93m"},
        {0x07, 0x17, Ansi, "\x1b[44m"},
        {0x07, 0x87, Ansi, "\x1b[100m"},
        {0x1E, 0x1E, Ansi, ""},
        // The Linux console's bright foregrounds are bold, which only 22 ends.
        {0x0E, 0x07, Ansi, "\x1b[37m"},
        {0x0E, 0x07, LinuxConsole, "\x1b[22;37m"},
        {0x1B, 0x03, LinuxConsole, "\x1b[22;36;40m"},
        {0x03, 0x0B, LinuxConsole, "\x1b[96m"},
        {0x0E, 0x0F, LinuxConsole, "\x1b[97m"},
        {0x03, 0x13, LinuxConsole, "\x1b[44m"},
        {-1, 0x07, LinuxConsole, "\x1b[0;37;40m"},
        // Exact CGA colours.
        {-1, 0x0E, Rgb, "\x1b[0;38;2;255;255;85;48;2;0;0;0m"},
        {-1, 0x16, Rgb, "\x1b[0;38;2;170;85;0;48;2;0;0;170m"},
        {-1, 0x89, Rgb, "\x1b[0;38;2;85;85;255;48;2;85;85;85m"},
        {-1, 0xF0, Rgb, "\x1b[0;38;2;0;0;0;48;2;255;255;255m"},
        {0x07, 0x0E, Rgb, "\x1b[38;2;255;255;85m"},
        // Monochrome: intensity bold, a background reverse, 1 on black underline.
        {-1, 0x07, Mono, "\x1b[0m"},
        {-1, 0x0F, Mono, "\x1b[0;1m"},
        {-1, 0x70, Mono, "\x1b[0;7m"},
        {-1, 0x1E, Mono, "\x1b[0;1;7m"},
        {-1, 0x01, Mono, "\x1b[0;4m"},
        {-1, 0x09, Mono, "\x1b[0;1;4m"},
        {0x07, 0x03, Mono, ""},
        {0x0E, 0x0F, Mono, ""},
        {0x07, 0x0E, Mono, "\x1b[0;1m"},
    };
    for (const Case& c : cases) {
        // The attribute is cast to int because a stream prints an 8-bit integer as a character,
        // which could put a control code into the message.
        SCOPED_TRACE(testing::Message() << "from " << c.From << " to " << int(c.Attr) << " mode "
                                        << int(c.Options.Colours));
        std::string out;
        AppendAttr(c.From, c.Attr, c.Options, out);
        EXPECT_EQ(Visible(out), Visible(c.Expected));
    }
}

TEST(HostOutput, VideoBytesAlwaysComeOutAsGlyphs) {
    struct Case {
        std::uint8_t Code;
        const char* Utf8;
        char Ascii;
        const char* Dec;  // with DEC line graphics in G0
    };
    // Code page values that a terminal would obey if sent raw, such as 0x1B, 0x0D and 0x9B, must
    // turn into pictures, or ? where the set has none. 0x00 and 0xFF come out as blanks, and are
    // still sent over a blank cell, because the comparison is of cell codes and not of how they
    // look.
    const Case cases[] = {
        {0x1B, "←", '?', "?"},
        {0x07, "•", '?', "\x1b(0~\x1b(B"},
        {0x9B, "¢", '?', "?"},
        {0x0D, "♪", '?', "?"},
        {0x0A, "◙", '?', "?"},
        {0x00, " ", ' ', " "},
        {0xCD, "═", '=', "\x1b(0q\x1b(B"},
        {0xC9, "╔", '+', "\x1b(0l\x1b(B"},
        {0xB3, "│", '|', "\x1b(0x\x1b(B"},
        {0xB1, "▒", '#', "\x1b(0a\x1b(B"},
        {0xDB, "█", '#', "#"},
        {0x7F, "⌂", '?', "?"},
        {0xFF, " ", ' ', " "},
        {'A', "A", 'A', "A"},
        {'q', "q", 'q', "q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Code));
        const VideoMemory before = BlankScreen();
        VideoMemory next = before;
        next.Cells[0][0] = Cell{c.Code, 0x07};
        TerminalView utf8 = ShownAs(before);
        EXPECT_EQ(Visible(Frame(utf8, next)), Visible(std::string("\x1b[1;1H") + c.Utf8));
        TerminalView ascii = ShownAs(before, Ascii);
        EXPECT_EQ(Visible(Frame(ascii, next, Ascii)), Visible(std::string("\x1b[1;1H") + c.Ascii));
        TerminalView dec = ShownAs(before, DecG0);
        EXPECT_EQ(Visible(Frame(dec, next, DecG0)), Visible(std::string("\x1b[1;1H") + c.Dec));
    }
    // A screen holding every code: nothing but our sequences and glyphs goes out.
    VideoMemory all = BlankScreen();
    // Lays the codes out 80 to a row, so 255 lands in the fourth row, column 16. The complete
    // frame for each set of options must then pass the grammar check.
    for (int code = 0; code < 256; ++code)
        all.Cells[code / 80][code % 80] = Cell{static_cast<std::uint8_t>(code), 0x07};
    for (const FrameOptions* o : {&Ansi, &Ascii, &Rgb, &Mono, &DecG0, &DecShift}) {
        TerminalView view;
        const std::string out = Frame(view, all, *o);
        EXPECT_TRUE(OnlyCsiAndGlyphs(out, *o)) << Visible(out);
    }
}

TEST(HostOutput, LineGraphicsSwitchOnlyWhereTheSetsDifferAndEndEachFrameInAscii) {
    // ╔═ AB xy═╗: blanks and capitals are the same in both sets, small letters are not.
    const std::uint8_t row[] = {0xC9, 0xCD, ' ', 'A', 'B', ' ', 'x', 'y', 0xCD, 0xBB};
    VideoMemory before = BlankScreen();
    for (int c = 0; c < 10; ++c) before.Cells[0][c].Char = '-';  // so that every cell changes
    VideoMemory next = before;
    for (int c = 0; c < static_cast<int>(sizeof row); ++c) next.Cells[0][c] = Cell{row[c], 0x07};
    TerminalView g0 = ShownAs(before, DecG0);
    // The line set stays on through the blanks and AB and is left only before x, which it would
    // draw as a vertical line. It is selected again for the last two cells, and the frame ends in
    // ASCII so that text written afterwards reads as text.
    EXPECT_EQ(Visible(Frame(g0, next, DecG0)),
              Visible("\x1b[1;1H\x1b(0lq AB \x1b(Bxy\x1b(0qk\x1b(B"));
    TerminalView shift = ShownAs(before, DecShift);
    EXPECT_EQ(Visible(Frame(shift, next, DecShift)),
              Visible("\x1b[1;1H\x0elq AB \x0fxy\x0eqk\x0f"));
    // G1 is made the line set with every complete frame; ESC ( 0 needs nothing first.
    TerminalView fresh;
    EXPECT_EQ(Frame(fresh, next, DecShift).rfind("\x1b[0m\x1b[2J\x1b)0", 0), 0u);
    EXPECT_EQ(std::string(LineDrawingOff(DecShift)), "\x0f");
    EXPECT_EQ(std::string(LineDrawingOff(DecG0)), "\x1b(B");
    EXPECT_EQ(std::string(LineDrawingOff(Ascii)), "");
    EXPECT_EQ(std::string(LineDrawingOff(Ansi)), "");
}

TEST(HostOutput, MonochromeDrawsAGlyphInItsBackgroundsColourAsABlank) {
    const VideoMemory before = BlankScreen();
    VideoMemory next = before;
    next.Cells[0][0] = Cell{0xC9, 0x00};  // black on black
    next.Cells[0][1] = Cell{'X', 0x77};   // grey on grey: a reverse blank
    next.Cells[0][2] = Cell{'Y', 0x08};   // dark grey on black shows
    TerminalView mono = ShownAs(before, Mono);
    // Monochrome attributes cannot give a glyph the colour of its background, so a hidden glyph
    // would become visible; it is replaced by a blank. In colour the glyph is sent as it is and
    // the equal colours hide it.
    EXPECT_EQ(Visible(Frame(mono, next, Mono)), Visible("\x1b[1;1H \x1b[0;7m \x1b[0;1mY"));
    TerminalView colour = ShownAs(before);
    EXPECT_EQ(Visible(Frame(colour, next)), Visible("\x1b[1;1H\x1b[30m╔\x1b[37;47mX\x1b[90;40mY"));
}

TEST(HostOutput, AViewShowsItsRowsOnTheTerminalsFirstRowsAndAMoveRedrawsAll) {
    VideoMemory screen = BlankScreen();
    screen.Cells[2][0] = Cell{'B', 0x07};   // row 3
    screen.Cells[24][0] = Cell{'A', 0x07};  // row 25
    // The first number is how many screen rows are skipped at the top, the second how many are
    // shown. With low, rows 4 to 25 appear on terminal rows 1 to 22, so row 25 is sent as 22; with
    // high, rows 1 to 22 keep their numbers.
    const FrameView low{3, 22}, high{0, 22};
    TerminalView view;
    std::string out = Frame(view, screen);  // the whole screen first
    out.clear();
    BuildFrame(view, screen, Ansi, out, low);
    EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u) << "a new view is drawn completely";
    EXPECT_NE(out.find("\x1b[22;1HA"), std::string::npos) << Visible(out);
    // Looking for a bare letter works because a complete frame places its rows by full positions.
    // A relative move down would also contain a B, and one up an A.
    EXPECT_EQ(out.find('B'), std::string::npos) << "row 3 is above the view";
    EXPECT_EQ(out.find("\x1b[23;"), std::string::npos) << "nothing below the terminal's rows";

    // The same view again: changes only, at their rows in the view.
    screen.Cells[24][3] = Cell{'C', 0x07};
    // Row 3 is outside the low view, so D sends nothing now. It has to turn up later, beside B,
    // when the high view redraws from the screen.
    screen.Cells[2][3] = Cell{'D', 0x07};
    out.clear();
    BuildFrame(view, screen, Ansi, out, low);
    EXPECT_EQ(Visible(out), Visible("\x1b[22;4HC"));

    // A cursor the view shows goes where the view puts its row; one below it is hidden.
    screen.Shape = CursorShape::Underline;
    // Screen row 24 is terminal row 21 in the low view. The high view ends at row 22, so there the
    // same cursor has no place and stays hidden, although the screen's shape says it is shown.
    screen.CursorRow = 24;
    screen.CursorCol = 5;
    out.clear();
    BuildFrame(view, screen, Ansi, out, low);
    EXPECT_EQ(Visible(out), Visible("\x1b[21;5H\x1b[3 q\x1b[?25h"));
    out.clear();
    BuildFrame(view, screen, Ansi, out, high);
    EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J\x1b[?25l", 0), 0u) << Visible(out);
    EXPECT_NE(out.find("\x1b[3;1HB  D"), std::string::npos) << Visible(out);
    EXPECT_EQ(out.find('A'), std::string::npos) << "row 25 is below the view";
    EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos) << "the cursor's row is not shown";
    // The view remembers which rows it was drawn with; comparing that with the next request is how
    // a change of view leads to a complete redraw.
    EXPECT_EQ(view.View, high);
}

TEST(HostOutput, TheViewFollowsWhatShows) {
    struct Case {
        const char* Name;
        std::function<void(VideoMemory&)> Draw;
        int Rows;
        ColourMode Mode;
        int Top;
    };
    const auto text = [](VideoMemory& v, int row, std::uint8_t attr) {
        for (int c = 10; c < 20; ++c) v.Cells[row - 1][c] = Cell{'x', attr};
    };
    // A whole-screen window black on black, with boxes in rows 4 to 25.
    const auto colourDialog = [&](VideoMemory& v) {
        // The border is black on black and must not count as showing. If its glyphs in row 1 did,
        // the rows from 4 on could not be moved up, and the case at 24 rows would give 0 instead
        // of 1.
        for (int r = 1; r <= ScreenRows; ++r)
            for (int c = 0; c < ScreenCols; ++c)
                v.Cells[r - 1][c] = Cell{
                    r == 1 || r == 25 || c == 0 || c == 79 ? std::uint8_t{0xCD} : std::uint8_t{' '},
                    0x00};
        for (int r = 4; r <= 25; ++r) text(v, r, 0x0E);
    };
    const auto menu = [&](VideoMemory& v) {
        for (int r = 1; r <= 13; ++r) text(v, r, 0x0E);
    };
    using enum ColourMode;
    // Each expected Top is the last showing row less Rows, kept from going below 0 or past the
    // first showing row. Rows 4 to 25 on 22 rows give 25 - 22 = 3, which cuts exactly the three
    // empty rows; with text in row 1 the answer is 0, and row 25 is lost instead.
    const Case cases[] = {
        {"nothing shows", [](VideoMemory&) {}, 22, Ansi16, 0},
        {"the menu, rows 1 to 13, at 24 rows", menu, 24, Ansi16, 0},
        {"the menu at 22 rows", menu, 22, Ansi16, 0},
        {"rows 4 to 25 at 24 rows", colourDialog, 24, Ansi16, 1},
        {"rows 4 to 25 at 22 rows", colourDialog, 22, TrueColour, 3},
        {"rows 4 to 25 at 25 rows", colourDialog, 25, Ansi16, 0},
        {"rows 4 to 25 at 40 rows", colourDialog, 40, Ansi16, 0},
        {"rows 4 to 25 at 22 rows in monochrome", colourDialog, 22, Mono, 3},
        {"rows 1 and 25: the top is never cut",
         [&](VideoMemory& v) {
             text(v, 1, 0x07);
             text(v, 25, 0x07);
         },
         22, Ansi16, 0},
        {"a grey background without a glyph shows",
         [](VideoMemory& v) {
             v.Cells[24][40] = Cell{' ', 0x70};
         },
         24, Ansi16, 1},
        {"a bright background (the blink bit) shows",
         [](VideoMemory& v) {
             v.Cells[24][40] = Cell{0, 0x80};
         },
         24, Ansi16, 1},
        {"a glyph in its background's colour does not",
         [&](VideoMemory& v) {
             text(v, 2, 0x0E);
             v.Cells[24][40] = Cell{'X', 0x00};
         },
         22, Ansi16, 0},
        {"a glyph on a coloured background shows even in its colour",
         [&](VideoMemory& v) {
             v.Cells[24][40] = Cell{'X', 0x44};
         },
         22, Ansi16, 3},
        {"the shown cursor counts",
         [&](VideoMemory& v) {
             // The text alone would fit without moving. The cursor in row 24 makes that the last
             // showing row, and 24 - 22 = 2 still leaves row 5 in view.
             text(v, 5, 0x0E);
             v.Shape = CursorShape::Underline;
             v.CursorRow = 24;
         },
         22, Ansi16, 2},
        {"a hidden cursor does not",
         [&](VideoMemory& v) {
             text(v, 5, 0x0E);
             v.CursorRow = 25;
         },
         22, Ansi16, 0},
        {"an underline shows in monochrome only",
         [](VideoMemory& v) {
             v.Cells[24][40] = Cell{' ', 0x01};
         },
         22, Mono, 3},
        {"a blank in colour 1 on black shows nothing in colour",
         [](VideoMemory& v) {
             v.Cells[24][40] = Cell{' ', 0x01};
         },
         22, Ansi16, 0},
        {"monochrome has no bright background",
         [](VideoMemory& v) {
             v.Cells[24][40] = Cell{' ', 0x80};
         },
         22, Mono, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        VideoMemory screen = BlankScreen();
        c.Draw(screen);
        const FrameView view = ChooseView(screen, c.Rows, c.Mode);
        EXPECT_EQ(view.Top, c.Top);
        // A terminal taller than the screen gets a view of ScreenRows rows, so asking for 40 must
        // not make a frame read past the last row.
        EXPECT_EQ(view.Rows, std::min(c.Rows, ScreenRows));
    }
}

TEST(HostOutput, TypicalScreensCostLittleMoreThanTheirGlyphs) {
    ResetFakeHost();
    ClearScreen();
    HideTextCursor();
    DrawBox(1, 1, 80, 4, ColourAttr(14, 0), ColourAttr(14, 0), "");
    WriteAt(2, 10, "ZOL Configuration Program Ver 1.0", ColourAttr(14, 0));
    WriteAt(6, 1, std::string(80, ' '), ColourAttr(14, 0));
    WriteAt(6, 1, "Select an item with the arrow keys", ColourAttr(14, 0));
    DrawBox(4, 7, 77, 9, ColourAttr(14, 0), ColourAttr(14, 0), "");
    WriteAt(8, 6, " Files ", ColourAttr(14, 1));
    WriteAt(8, 14, " Colors ", ColourAttr(3, 0));
    WriteAt(8, 15, "C", ColourAttr(11, 0));
    // A copy, because the window opened further down draws into Video itself, while the first
    // frame and the count of its glyphs need the menu as it was.
    const VideoMemory menu = Video;

    // Lower bound: every glyph, one shortest SGR per attribute run.
    std::size_t glyphBytes = 0, attrRuns = 0;
    // No attribute equals -1, so the first cell starts a run of its own.
    int last = -1;
    for (const auto& row : menu.Cells)
        for (const Cell& c : row) {
            glyphBytes += std::string(GlyphUtf8(c.Char)).size();
            if (c.Attr != last) ++attrRuns;
            last = c.Attr;
        }
    TerminalView view;
    const std::string full = Frame(view, menu);
    // Allows 12 bytes for each attribute run, where a reset with two colours takes 10, and 8 for
    // each row, where ESC [ 2 5 ; 1 H takes 7. The last 16 cover the opening reset, clear and
    // cursor hide, 14 bytes together.
    EXPECT_LE(full.size(), glyphBytes + 12 * attrRuns + 8 * ScreenRows + 16);

    // A dialog over the menu sends its own cells and little else.
    Windows.ExplodeWindows = false;
    OpenWindow(15, 20, 5, 40, ColourAttr(14, 0), "");
    WriteAt(17, 27, "Patching the ZOL.EXE file", ColourAttr(14, 0));
    const std::string dialog = Frame(view, Video);
    // The window is 5 rows of 40 cells. The upper bound allows three bytes a cell, the size of a
    // box glyph in UTF-8, plus 10 a row and 20 for the frame, 670 in all. The lower bound of 200,
    // one byte a cell, fails a frame that leaves out part of the window.
    EXPECT_LE(dialog.size(), 5u * (40 * 3 + 10) + 20) << Visible(dialog);
    EXPECT_GE(dialog.size(), 5u * 40);
    EXPECT_EQ(Frame(view, Video), "");
}
