// What the terminal tests need to know about the program itself: where it draws its
// title and which keys end it. Kept in one place so the tests follow the program when
// its screens change.
#pragma once
#include <cstdint>
#include <string_view>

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
// cleared: "f" opens Files, "e" takes Exit to DOS.
constexpr std::string_view ExitKeys = "fe";

// The first screen's menu: Right moves the bar from "Hot key" to "Colors", whose help
// text shows on the help line; Esc on the bar runs the highlighted item, and "Hot key"
// opens its dialog.
constexpr int HelpRow = 6;
constexpr std::string_view HotKeyHelp = "Define your special Hot Key that pops up ZOL";
constexpr std::string_view ColorsHelp = "Change the colors of the help window and marking block";
constexpr std::string_view HotKeyDialogText = "Enter Your Hot Key Selection";
