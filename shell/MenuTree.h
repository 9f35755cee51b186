// The main menu: a bar of six items, two of them with pull-downs, and a help line
// above the bar. The item keys are what the main loop dispatches on.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/Menu.h"
#include "shell/Commands.h"

// Item keys of the main menu.
constexpr std::int32_t HotKeyItem = 11;
constexpr std::int32_t ColorsItem = 22;
constexpr std::int32_t SoundItem = 33;
constexpr std::int32_t MarkerItem = 50;
constexpr std::int32_t TsrItem = 60;
constexpr std::int32_t SwapModeItem = 61;
constexpr std::int32_t DiskSwapItem = 62;
constexpr std::int32_t FilesItem = 0;
constexpr std::int32_t GetItem = 40;
constexpr std::int32_t SaveItem = 41;
constexpr std::int32_t ExitItem = 42;

// Menu colours by use: frame, header, item text, highlighted item, hot letter, help line.
// clang-format off
constexpr MenuColourSet StartMenuColors = {0x0E, 0x2E, 0x03, 0x1E, 0x0B, 0x0E};
constexpr MenuColourSet MonoMenuColors  = {0x0F, 0x0F, 0x07, 0x70, 0x0F, 0x0F};
// Frames: top-left, bottom-left, top-right, bottom-right, horizontal, vertical.
constexpr MenuFrameChars BarFrame = {201, 200, 187, 188, 205, 186};  // ╔ ╚ ╗ ╝ ═ ║
constexpr MenuFrameChars SubFrame = {203, 200, 203, 188, 205, 186};  // ╦ ╚ ╦ ╝ ═ ║
// clang-format on

// The colours every menu level copies when it is opened: StartMenuColors, or
// MonoMenuColors once the monochrome switch is seen.
extern MenuColourSet MenuColors;

// Builds the whole tree once, with every highlight on the first item of its level.
MenuHandle BuildMainMenu();

// The command an item key runs, or nullptr for keys that run nothing (the bar items
// that only open pull-downs, and any unknown key).
Command CommandFor(std::int32_t key);

// The way to the item with the text item, as the user goes there: "Tsr handling >
// Force to disk swap?", or "Colors" for an item of the bar; empty when there is none.
std::string MenuPathTo(std::string_view item);
