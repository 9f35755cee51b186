// What the terminal tests need to know about the program itself: where it is, where
// it draws its title, which keys end it and what it must leave behind. Kept in one
// place so the tests follow the program when its screens change.
#pragma once
#include <termios.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/PtyScreen.h"

// Starts the zolcfg under test (options.Program, when empty) in s; a program that
// could not be started is a test failure.
bool StartZolcfg(PtySession& s, PtyOptions options);
// A run from a script: the exit code (-1 when it did not end), standard output and
// standard error.
struct ScriptRun {
    int Exit = -1;
    std::string Out, Err;
};
// Runs zolcfg with args and PATH set to path, its standard output to a pipe, to its end.
ScriptRun RunScripted(const std::vector<std::string>& args,
                      const std::string& path = "/usr/bin:/bin");

// The same, then waits for the menu bar and, where the program reads a file at start
// (one named, or a ZOL.EXE in its working directory), for Get's window over the bar
// to come and go.
bool StartAtTheMenu(PtySession& s, PtyOptions options);
// Files, Save; waits until the status window has come and gone and the menu is back.
void SaveFromTheMenu(PtySession& s);
// Waits until the menu shows alone, as after a dialog or a status window has closed:
// the bar, and below it no pull-down and nothing of a window, every row blank. False
// (and s.Failure names the first row that was not) when it did not come in time.
bool WaitForMenuAlone(PtySession& s, int timeoutMs = 5000);

// The terminal after the program has let it go (ended, or stopped with now being
// its settings then): the same settings as before it started, the alternate screen
// left, the cursor shown in the terminal's own shape, the pen at the default, and
// every mode the program turned on turned off again after it was last turned on.
void ExpectTerminalGivenBack(const PtySession& s, const termios& now);
inline void ExpectTerminalGivenBack(const PtySession& s) { ExpectTerminalGivenBack(s, s.After); }

// Ctrl-Z from outside (SIGTSTP): the program stops, having given the terminal back
// first; then SIGCONT lets it go on. mark is the length of the output before SIGCONT,
// so that the caller waits for what is drawn anew after it. Call it inside
// ASSERT_NO_FATAL_FAILURE.
void StopAndContinue(PtySession& s, std::size_t& mark);

// What the program asks the terminal right after its first frame (where the terminal
// is no Linux console): kitty's keyboard query, then the secondary and the primary
// device attributes.
constexpr std::string_view StartProbe = "\x1b[?u\x1b[>c\x1b[c";

// The title box: rows 1 to 4, the whole width, in attribute 0x0E (yellow on black).
constexpr int TitleTopRow = 1;
constexpr int TitleTextRow = 2;
constexpr int TitleTextCol = 10;
constexpr std::string_view TitleText = "ZOL Configuration Program Ver 1.0";
constexpr std::string_view TitleTopLeft = "╒═";   // code page 437 213, 205
constexpr std::string_view TitleTopRight = "═╕";  // 205, 184
constexpr std::string_view TitleTopLeftAscii = "+=";
constexpr std::string_view TitleTopRightAscii = "=+";
// Without UTF-8, in DEC line graphics: single lines stand for the double ones.
constexpr std::string_view TitleTopLeftDec = "┌─";
constexpr std::string_view TitleTopRightDec = "─┐";
// Colour 14 of the attribute: exact CGA yellow, or the terminal's bright yellow (ANSI 11).
constexpr std::uint32_t TitleRgb = 0xFFFF55;
constexpr int TitleAnsiIndex = 11;

// Keys that leave the program from its first screen, with exit code 0 and the screen
// cleared: "f" opens Files, "e" takes Exit to DOS. After changes not saved, "y"
// answers "Exit to DOS without saving?".
constexpr std::string_view ExitKeys = "fe";
constexpr std::string_view ExitDroppingChanges = "fey";

// The first screen's menu: Right moves the bar from "Hot key" to "Colors", whose help
// text shows on the help line; Esc on the bar runs the highlighted item, and "Hot key"
// opens its dialog.
constexpr int HelpRow = 6;
constexpr std::string_view HotKeyHelp = "Define your special Hot Key that pops up ZOL";
constexpr std::string_view ColorsHelp = "Change the colors of the help window and marking block";
constexpr std::string_view HotKeyDialogText = "Enter Your Hot Key Selection";
