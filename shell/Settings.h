// The command line's verbs over the settings: --show and --get print them, --set and
// --reset change them (or, with --dry-run, say what would change). What --show prints
// (less its first line, a comment) and what --get prints are what --set takes back.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigBlock.h"

// A setting's value in the form --set takes, as --get prints it: a colour by its name
// where the colour dialog keeps it, a switch by its word, any value no dialog writes
// as its number; the hot key's name through TerminalText.
std::string ValueText(const Setting& s, const ConfigBlockImage& block);

// The lines of --show: a comment naming the file, then NAME=VALUE for each setting
// of which (every one when empty), in the block's order. A value a shell would take
// apart (a hot key name such as <Alt>Z) is written in single quotes, as a shell reads
// them, so that eval "$(zolcfg --show)" sets a variable for each setting.
std::string SettingsText(const ConfigBlockImage& block, const std::string& fileName,
                         const std::vector<const Setting*>& which = {});
// The values of which, one a line, in the order given (--get).
std::string ValuesText(const ConfigBlockImage& block, const std::vector<const Setting*>& which);
// One JSON object of which, each setting once, in the order given, each value as its
// row's JsonValue says: numbers, switches as true and false or as their words, the hot
// key's name as a string; a switch no dialog wrote stays its number.
std::string SettingsJson(const ConfigBlockImage& block, const std::vector<const Setting*>& which);

// The rows of names (any case), in the order given; false with a one-line message
// (without the program's name) about the first that names no setting.
bool FindSettings(const std::vector<std::string>& names, std::vector<const Setting*>& found,
                  std::string& error);

// One checked change of --set.
struct SettingChange {
    const Setting* Of;
    std::uint16_t Value;  // the value, or for the hot key's name the hot key code
};

// Checks every pair; true with the changes in order, or false with a one-line
// message (without the program's name) about the first bad pair. A value may be
// quoted as --show quotes it.
bool ParseSettings(const std::vector<std::string>& pairs, std::vector<SettingChange>& changes,
                   std::string& error);
// The changes that put back the factory values of which (every setting when empty).
std::vector<SettingChange> FactoryChanges(const std::vector<const Setting*>& which);
// Makes the changes in order, the hot key's name as the hot key dialog stores it. The
// hot key stays one key: when the code changed and no change named the hot key, its
// name becomes the one the dialog gives the new code.
void ApplySettings(const std::vector<SettingChange>& changes, ConfigBlockImage& block);
// --dry-run's lines: "NAME: OLD -> NEW" for each setting that differs.
std::string ChangesText(const ConfigBlockImage& before, const ConfigBlockImage& after);

// The commands as a whole, with their messages; each returns the exit code. --show
// and --get read the file that Get would read, --set and --reset write the one Save
// would write (with dryRun they only read it, as a write would).
int ShowSettings(const std::vector<std::string>& names, bool json);
int GetSettings(const std::vector<std::string>& names, bool json);
int SetSettings(const std::vector<std::string>& pairs, bool dryRun);
int ResetSettings(const std::vector<std::string>& names, bool dryRun);

// text to standard output; on failure a message on standard error. Returns the exit
// code: 0, or 1 when the text could not be written.
int PrintOut(const std::string& text);
// A one-line message on standard error, after the program's name.
void Complain(const std::string& message);
