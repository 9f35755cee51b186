// Pictures of the emulated screen: video memory as an SVG image in the CGA colours
// and the code page 437 glyphs. The same screen always gives the same bytes, so a
// committed picture can be compared with what the code renders now.
#pragma once
#include <string>
#include <string_view>

#include "kit/Video.h"

constexpr int SvgCellWidth = 9;  // pixels of one character cell, as VGA text mode
constexpr int SvgCellHeight = 16;

// The whole 80x25 screen, the cursor included when it is shown; title becomes the
// picture's <title> (its text alternative).
std::string ScreenSvg(const VideoMemory& screen, std::string_view title);
