// The real program in a pseudo-terminal: what it draws, that keys reach it, and that
// the terminal is left as it was found on every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <string>

#include "tests/e2e/ProgramFacts.h"
#include "tests/e2e/PtyScreen.h"

namespace {

// True means the program started and its title text reached its place on the screen; the session
// is left running for the caller. A failed start short-circuits, so there is no wait for text from
// a program that never ran. Fill in the options before the call.
bool StartAndShowTitle(PtySession& s, const PtyOptions& o) {
    return StartZolcfg(s, o) && WaitForText(s, TitleTextRow, TitleTextCol, TitleText);
}

// Only spaces count as blank. A row that comes back as an empty string passes too, since nothing
// other than a space is found in it.
bool IsBlank(const PtySession& s, int row) {
    return ScreenRow(s, row).find_first_not_of(' ') == std::string::npos;
}

}  // namespace

TEST(Terminal, DrawsTheTitleBoxInEachColourMode) {
    struct Case {
        const char* Name;
        std::vector<std::string> Env;
        int Rows, Cols;
        CellColour Fore, Back;
        bool Bold;
        // The values index topLeft and topRight below: Utf8 is 0, DecLines 1 and Ascii 2. Reorder
        // the enum and both arrays together, or a case is compared with another mode's corners.
        enum { Utf8, DecLines, Ascii } Glyphs;
    };
    // Four of the five have Default cleared by hand; terminalDefault is left exactly as
    // constructed and serves as the expected colour under NO_COLOR.
    CellColour ansiYellow, ansiBlack, rgbYellow, rgbBlack, terminalDefault;
    ansiYellow.Default = ansiBlack.Default = rgbYellow.Default = rgbBlack.Default = false;
    ansiYellow.Indexed = ansiBlack.Indexed = true;
    ansiYellow.Index = TitleAnsiIndex;
    ansiBlack.Index = 0;
    rgbYellow.Rgb = TitleRgb;
    rgbBlack.Rgb = 0x000000;
    const Case cases[] = {
        {"16 colours", {}, 25, 80, ansiYellow, ansiBlack, false, Case::Utf8},
        {"truecolour", {"COLORTERM=truecolor"}, 25, 80, rgbYellow, rgbBlack, false, Case::Utf8},
        {"truecolour on a larger terminal",
         {"COLORTERM=24bit"},
         30,
         100,
         rgbYellow,
         rgbBlack,
         false,
         Case::Utf8},
        {"no colour",
         {"NO_COLOR=1", "COLORTERM=truecolor"},
         25,
         80,
         terminalDefault,
         terminalDefault,
         true,
         Case::Utf8},
        // Without UTF-8: DEC line graphics where TERM has them, else ASCII stand-ins.
        {"not UTF-8", {"LANG=C"}, 25, 80, ansiYellow, ansiBlack, false, Case::DecLines},
        {"not UTF-8 on the Linux console",
         {"LANG=C", "TERM=linux"},
         25,
         80,
         ansiYellow,
         ansiBlack,
         false,
         Case::DecLines},
        {"not UTF-8, ASCII asked for",
         {"LANG=C", "ZOLCFG_ASCII=1"},
         25,
         80,
         ansiYellow,
         ansiBlack,
         false,
         Case::Ascii},
        {"not UTF-8, a terminal without line graphics",
         {"LANG=C", "TERM=ansi"},
         25,
         80,
         ansiYellow,
         ansiBlack,
         false,
         Case::Ascii},
    };
    // Default is compared first, and if either side is the terminal's default the index and RGB
    // values mean nothing, so the comparison ends there. Otherwise the expected colour decides
    // which value is compared, so an unused Index or Rgb cannot cause a failure.
    const auto expectColour = [](const CellColour& got, const CellColour& want, const char* what) {
        EXPECT_EQ(got.Default, want.Default) << what;
        if (want.Default || got.Default) return;
        EXPECT_EQ(got.Indexed, want.Indexed) << what;
        if (want.Indexed)
            EXPECT_EQ(got.Index, want.Index) << what;
        else
            EXPECT_EQ(got.Rgb, want.Rgb) << std::hex << what;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own session, so neither output nor modes from an earlier one can
        // satisfy a check.
        PtySession s;
        PtyOptions o;
        o.Env = c.Env;
        o.Rows = c.Rows;
        o.Cols = c.Cols;
        // A failed ASSERT returns from the whole test, not just this round of the loop, so the
        // remaining cases do not run after it.
        ASSERT_TRUE(StartAndShowTitle(s, o)) << ScreenDump(s);

        const std::string_view topLeft[] = {TitleTopLeft, TitleTopLeftDec, TitleTopLeftAscii};
        const std::string_view topRight[] = {TitleTopRight, TitleTopRightDec, TitleTopRightAscii};
        EXPECT_EQ(ScreenText(s, TitleTopRow, 1, 2), topLeft[c.Glyphs]);
        // The box ends at column 80 in every case, so the right corner is read from columns 79 and
        // 80 even when the terminal is 100 columns wide.
        EXPECT_EQ(ScreenText(s, TitleTopRow, 79, 2), topRight[c.Glyphs]);
        // The title's small letters are themselves, not line graphics.
        EXPECT_EQ(ScreenText(s, TitleTextRow, TitleTextCol, static_cast<int>(TitleText.size())),
                  TitleText);
        // The last column is inclusive: a 10-character text starting at column 5 would end at 14.
        // This relies on one byte per column, because size() counts bytes.
        const int lastTitleCol = TitleTextCol + static_cast<int>(TitleText.size()) - 1;
        // Four cells are sampled: both ends of the top border, and the first and last letters of
        // the title. The row follows from the column, so a new column added here is looked up in
        // the border row.
        for (int col : {1, 80, TitleTextCol, lastTitleCol}) {
            const int row = col == TitleTextCol || col == lastTitleCol ? TitleTextRow : TitleTopRow;
            SCOPED_TRACE(testing::Message() << "row " << row << " column " << col);
            const ScreenCell cell = CellOf(s, row, col);
            expectColour(cell.Fore, c.Fore, "foreground");
            expectColour(cell.Back, c.Back, "background");
            EXPECT_EQ(cell.Bold, c.Bold);
            EXPECT_FALSE(cell.Underline);
            EXPECT_FALSE(cell.Reverse);
        }
        EXPECT_FALSE(s.CursorVisible);
        // The screen stands at the top left; the rest of a larger terminal stays blank.
        if (c.Cols > 80) {
            // With 100 columns this compares columns 81 to 100 with 20 spaces. Text alone cannot
            // tell an untouched cell from a space painted black, which is why the background of
            // column 81 is checked as well.
            EXPECT_EQ(ScreenText(s, TitleTopRow, 81, c.Cols - 80),
                      std::string(static_cast<std::size_t>(c.Cols - 80), ' '));
            EXPECT_TRUE(CellOf(s, TitleTopRow, 81).Back.Default);
        }
        // On 25 rows the loop has nothing to do; on 30 it covers rows 26 to 30.
        for (int row = 26; row <= c.Rows; ++row) EXPECT_TRUE(IsBlank(s, row)) << row;

        SendBytes(s, ExitKeys);
        ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
        EXPECT_EQ(ExitCode(s), 0);
    }
}

TEST(Terminal, KeysReachTheProgramAndLeavingRestoresTheTerminal) {
    PtySession s;
    ASSERT_TRUE(StartAndShowTitle(s, PtyOptions{})) << ScreenDump(s);

    // While it runs: raw mode, no signals from keys, no flow control, no translation.
    termios running{};
    // Terminal settings belong to the device and not to a descriptor, so reading them through the
    // test's own slave descriptor shows what the program has set.
    ASSERT_EQ(tcgetattr(s.Slave, &running), 0);
    // One comparison with zero demands that every flag in the mask is off. With ISIG off, for
    // example, Ctrl-C arrives as a byte instead of raising SIGINT.
    EXPECT_EQ(running.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(running.c_iflag & (IXON | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(running.c_oflag & OPOST, 0u);
    EXPECT_TRUE(s.AltScreen);

    // The keyboard modes before the first frame, the probe only after it (and so
    // perhaps still on its way).
    WaitUntil(
        s, [](const PtySession& p) { return p.Output.find("\x1b[?u\x1b[c") != std::string::npos; });
    // These are offsets of the first occurrence in the raw output, so comparing them compares the
    // order of sending. A missing sequence gives npos, the largest value: that fails the "less
    // than" check for otherKeys but would pass the "greater than" one for probe, hence the
    // separate check that probe was found.
    const auto otherKeys = s.Output.find("\x1b[>4;1m");
    const auto title = s.Output.find(TitleText);
    const auto probe = s.Output.find("\x1b[?u\x1b[c");
    EXPECT_LT(otherKeys, title);
    EXPECT_NE(probe, std::string::npos);
    EXPECT_GT(probe, title);

    SendBytes(s, ExitKeys);
    ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
    EXPECT_EQ(ExitCode(s), 0);
    ExpectTerminalGivenBack(s);
    // Searching from the title on counts only a reset sent after the first frame. The earlier
    // "\x1b[>4;1m" could not match in any case, as its 4 is followed by a semicolon and not by m.
    EXPECT_NE(s.Output.find("\x1b[>4m", title), std::string::npos);
    for (int row = 1; row <= 25; ++row) EXPECT_TRUE(IsBlank(s, row)) << ScreenDump(s);
    EXPECT_EQ(s.Stderr, "");
}

TEST(Terminal, EndAndCrashSignalsGiveTheTerminalBack) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(strsignal(sig));
        PtySession s;
        ASSERT_TRUE(StartAndShowTitle(s, PtyOptions{})) << ScreenDump(s);
        SignalProgram(s, sig);
        ASSERT_TRUE(WaitForExit(s));
        // Two endings are accepted: death by the signal itself, or a normal exit with the shell's
        // convention of 128 plus the number, such as 143 for SIGTERM (15).
        EXPECT_TRUE(EndSignal(s) == sig || ExitCode(s) == 128 + sig) << "status " << s.Status;
        ExpectTerminalGivenBack(s);
    }
}

TEST(Terminal, StoppedFromOutsideItGivesTheTerminalBackAndTakesItAgainOnContinue) {
    PtySession s;
    PtyOptions o;
    o.AsJob = true;
    ASSERT_TRUE(StartAndShowTitle(s, o)) << ScreenDump(s);

    std::size_t mark = 0;
    // An ASSERT that fails inside a helper only leaves the helper. This wrapper makes it end the
    // test too, so the checks below do not run on a program that was never stopped and continued.
    ASSERT_NO_FATAL_FAILURE(StopAndContinue(s, mark));
    // Taken back: our screen again, drawn completely anew.
    ASSERT_TRUE(WaitUntil(s, [&](const PtySession& p) {
        // The title must appear in the bytes from mark onwards. Looking at the screen cells would
        // not prove a redraw, since the same text stood there before the stop.
        return p.AltScreen && p.Output.find(TitleText, mark) != std::string::npos;
    })) << ScreenDump(s);
    EXPECT_EQ(ScreenText(s, TitleTextRow, TitleTextCol, static_cast<int>(TitleText.size())),
              TitleText);
    termios again{};
    ASSERT_EQ(tcgetattr(s.Slave, &again), 0);
    EXPECT_EQ(again.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(s.MouseMode, MouseClicks);
    // An exact comparison, so an extra mouse mode fails as surely as a missing one. In xterm's
    // numbering 1000 reports button presses and 1006 selects the SGR form of the reports.
    EXPECT_EQ(MouseModesLeftSet(s), "?1000 ?1006");

    SendBytes(s, ExitKeys);
    ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
    EXPECT_EQ(ExitCode(s), 0);
    ExpectTerminalGivenBack(s);
}

TEST(Terminal, TooSmallAfterAResizeShowsANoticeUntilItIsLargeEnough) {
    PtySession s;
    ASSERT_TRUE(StartAndShowTitle(s, PtyOptions{})) << ScreenDump(s);
    // The call takes rows first, while the notice gives columns first: 20 and 70 here read as
    // "70x20" on the screen.
    ResizeTerminal(s, 20, 70);
    ASSERT_TRUE(
        WaitForFrame(s, {{1, 1, "zolcfg needs a terminal of at least 80x22; this one is 70x20."},
                         {2, 1, "Keys are ignored until then."}}))
        << ScreenDump(s);
    // The notice takes two rows; anything left of the earlier title box in the other 18 would show
    // up here.
    for (int row = 3; row <= 20; ++row) EXPECT_TRUE(IsBlank(s, row)) << ScreenDump(s);
    // One row short of what every screen needs, and still the notice.
    ResizeTerminal(s, 21, 80);
    ASSERT_TRUE(
        WaitForText(s, 1, 1, "zolcfg needs a terminal of at least 80x22; this one is 80x21."))
        << ScreenDump(s);

    // Taken before the terminal grows, so the title drawn at the start lies below the mark and
    // only a fresh drawing ends the wait.
    const std::size_t mark = s.Output.size();
    ResizeTerminal(s, 25, 80);
    ASSERT_TRUE(WaitUntil(s, [&](const PtySession& p) {
        return p.Output.find(TitleText, mark) != std::string::npos;
    })) << ScreenDump(s);
    // The byte search shows that the title was sent again but not where it landed, so the position
    // is checked on the screen.
    EXPECT_EQ(ScreenText(s, TitleTopRow, 1, 2), TitleTopLeft);
    EXPECT_EQ(ScreenText(s, TitleTextRow, TitleTextCol, static_cast<int>(TitleText.size())),
              TitleText);

    SendBytes(s, ExitKeys);
    ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
    EXPECT_EQ(ExitCode(s), 0);
    ExpectTerminalGivenBack(s);
}

TEST(Terminal, RefusesATerminalItCannotUse) {
    struct Case {
        const char* Name;
        int Rows, Cols;
        bool StdoutToPipe;
        std::vector<std::string> Env;
        const char* Says;
    };
    // The sizes sit just under the limits, 21 rows against 22 and 79 columns against 80, with the
    // other dimension large enough. "TERM" without an equals sign is the unset case and "TERM="
    // the empty one; both must give the same message.
    const Case cases[] = {
        {"21 rows", 21, 80, false, {}, "the terminal is 80x21; zolcfg needs at least 80x22"},
        {"79 columns", 25, 79, false, {}, "the terminal is 79x25; zolcfg needs at least 80x22"},
        {"output not a terminal", 25, 80, true, {}, "standard output is not a terminal"},
        {"TERM=dumb", 25, 80, false, {"TERM=dumb"}, "TERM=dumb has no cursor addressing"},
        {"TERM unset", 25, 80, false, {"TERM"}, "TERM is not set"},
        {"TERM empty", 25, 80, false, {"TERM="}, "TERM is not set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PtySession s;
        PtyOptions o;
        o.Rows = c.Rows;
        o.Cols = c.Cols;
        o.StdoutToPipe = c.StdoutToPipe;
        o.Env = c.Env;
        // Started without waiting for a title, because a refusal must never draw one.
        ASSERT_TRUE(StartZolcfg(s, o));
        ASSERT_TRUE(WaitForExit(s));
        // Some checks below expect that nothing was written, and there is no text to wait for in
        // that case, so the session gets a moment first.
        Settle(s, 20);
        EXPECT_EQ(ExitCode(s), 1);
        // One line on standard error; nothing drawn, nothing changed.
        EXPECT_EQ(s.Stderr.rfind("zolcfg: ", 0), 0u) << s.Stderr;
        // The first newline must be the last character, which allows exactly one line. Empty
        // output would slip through, as npos equals 0 - 1 in size_t, but the prefix check above
        // catches it.
        EXPECT_EQ(s.Stderr.find('\n'), s.Stderr.size() - 1) << s.Stderr;
        EXPECT_NE(s.Stderr.find(c.Says), std::string::npos) << s.Stderr;
        EXPECT_EQ(s.Output, "");
        EXPECT_EQ(s.PipedStdout, "");
        EXPECT_TRUE(SameTermios(s.Before, s.After)) << TermiosDiff(s.Before, s.After);
    }
}

TEST(Terminal, AHangUpEndsTheProgram) {
    PtySession s;
    ASSERT_TRUE(StartAndShowTitle(s, PtyOptions{})) << ScreenDump(s);
    HangUp(s);
    ASSERT_TRUE(WaitForExit(s, 3000)) << "the program kept running without its terminal";
    // As with the other signals, either ending will do; SIGHUP is 1, so the exit code would be
    // 129. The state of the terminal is not examined here, since the hang-up took it away.
    EXPECT_TRUE(EndSignal(s) == SIGHUP || ExitCode(s) == 128 + SIGHUP) << "status " << s.Status;
}

TEST(Terminal, KittyKeyboardFlagsArePushedOnAnswerAndPoppedOnEveryWayOut) {
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "ended by SIGTERM" : "left through the menu");
        PtySession s;
        ASSERT_TRUE(StartAndShowTitle(s, PtyOptions{})) << ScreenDump(s);
        // The query has to be seen before it is answered, so that the reply reaches a program that
        // has already asked.
        ASSERT_TRUE(WaitUntil(
            s, [](const PtySession& p) { return p.Output.find("\x1b[?u") != std::string::npos; }));
        // libvterm has no kitty protocol: answer the query as a kitty terminal does.
        SendBytes(s, "\x1b[?0u");
        ASSERT_TRUE(WaitUntil(
            s, [](const PtySession& p) { return p.Output.find("\x1b[>1u") != std::string::npos; }));
        // This offset anchors the two checks after the exit: the pop must come later than the
        // push, and a search from one byte further on must find no second push.
        const std::size_t pushed = s.Output.find("\x1b[>1u");
        if (bySignal) {
            SignalProgram(s, SIGTERM);
        } else {
            SendBytes(s, ExitKeys);
        }
        ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
        if (!bySignal) {
            EXPECT_EQ(ExitCode(s), 0);
        }
        EXPECT_NE(s.Output.find("\x1b[<u", pushed), std::string::npos);
        EXPECT_EQ(s.Output.find("\x1b[>1u", pushed + 1), std::string::npos) << "pushed twice";
        ExpectTerminalGivenBack(s);
    }
}

TEST(Terminal, ASequenceSplitAcrossReadsIsOneKeyAndALoneEscArrivesAfterTheDelay) {
    PtySession s;
    PtyOptions o;
    o.Env = {"ESCDELAY=400"};  // a wide margin, so a slow machine cannot split the sequence
    ASSERT_TRUE(StartAndShowTitle(s, o)) << ScreenDump(s);
    ASSERT_TRUE(WaitForText(s, HelpRow, 1, HotKeyHelp)) << ScreenDump(s);

    SendBytes(s, "\x1b[");
    // The pause of 30 is far below the ESCDELAY of 400, so the program sees an unfinished sequence
    // and has to keep waiting. Were it to give up early, Esc would count as a key of its own and
    // the help line would not move on to ColorsHelp.
    Settle(s, 30);
    SendBytes(s, "C");  // Right, in two pieces
    ASSERT_TRUE(WaitForText(s, HelpRow, 1, ColorsHelp)) << ScreenDump(s);
    SendBytes(s, "\x1b[D");  // Left, back to "Hot key"
    ASSERT_TRUE(WaitForText(s, HelpRow, 1, HotKeyHelp)) << ScreenDump(s);

    // Nothing follows this Esc, so only the end of the delay can turn it into a key. The dialog's
    // text is looked for anywhere in the dump, which keeps the test independent of where the
    // dialog stands.
    SendBytes(s, "\x1b");
    ASSERT_TRUE(WaitUntil(s, [](const PtySession& p) {
        return ScreenDump(p).find(HotKeyDialogText) != std::string::npos;
    })) << ScreenDump(s);
    SignalProgram(s, SIGTERM);
    ASSERT_TRUE(WaitForExit(s));
    ExpectTerminalGivenBack(s);
}

TEST(Terminal, LineGraphicsAreSwitchedOffOnEveryWayOut) {
    struct Case {
        const char* Term;
        const char* On;
        const char* Off;
    };
    // The two terminals switch differently: xterm selects the line-drawing set with an escape
    // sequence, and the Linux console uses the single control bytes SO and SI. LANG=C below is
    // what makes the program need either.
    const Case cases[] = {{"xterm-256color", "\x1b(0", "\x1b(B"}, {"linux", "\x0e", "\x0f"}};
    for (const Case& c : cases) {
        for (const bool bySignal : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << c.Term << (bySignal ? ", ended by SIGTERM" : ", left"));
            PtySession s;
            PtyOptions o;
            o.Env = {"LANG=C", std::string("TERM=") + c.Term};
            ASSERT_TRUE(StartAndShowTitle(s, o)) << ScreenDump(s);
            // Without proof that line graphics were switched on, finding them switched off later
            // would mean little.
            EXPECT_NE(s.Output.find(c.On), std::string::npos);
            if (bySignal)
                SignalProgram(s, SIGTERM);
            else
                SendBytes(s, ExitKeys);
            ASSERT_TRUE(WaitForExit(s)) << ScreenDump(s);
            // What gives the terminal back begins with CAN and switches the lines off.
            const std::size_t restore = s.Output.rfind('\x18');
            ASSERT_NE(restore, std::string::npos);
            EXPECT_NE(s.Output.find(c.Off, restore), std::string::npos);
            ExpectTerminalGivenBack(s);
        }
    }
}
