// --show and --set: the settings of a block as NAME=VALUE lines, and changes given in
// the same form. What --show prints (less its first line, a comment) is what --set
// takes back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "config/ConfigBlock.h"

// The lines of --show, in the block's order, after a comment naming the file.
std::string SettingsText(const ConfigBlockImage& block, const std::string& fileName);

// One checked change of --set.
struct SettingChange {
    const Setting* Of;
    std::uint16_t Value;  // the value, or for the hot key's name the hot key code
};

// Checks every pair; true with the changes in order, or false with a one-line
// message (without the program's name) about the first bad pair.
bool ParseSettings(const std::vector<std::string>& pairs, std::vector<SettingChange>& changes,
                   std::string& error);
// Makes the changes in order, the hot key's name as the hot key dialog stores it.
void ApplySettings(const std::vector<SettingChange>& changes, ConfigBlockImage& block);

// The two commands as a whole, with their messages; both return the exit code.
// --show reads the file that Get would read, --set writes the one Save would write.
int ShowSettings();
int SetSettings(const std::vector<std::string>& pairs);

// text to standard output; on failure a message on standard error. Returns the exit
// code: 0, or 1 when the text could not be written.
int PrintOut(const std::string& text);
