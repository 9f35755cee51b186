// --describe: for each setting what it means, the values it takes, its factory value
// and where the menu sets it; for a switch, which answer to its question stores which
// of its words. Made from the settings' table and the menu tree, so it cannot drift
// from either.
#pragma once
#include <string>
#include <vector>

#include "config/ConfigBlock.h"

// The descriptions of which (every setting when empty), in the block's order, a blank
// line between two.
std::string DescribeText(const std::vector<const Setting*>& which);

// The command: the exit code (2 for a name of no setting).
int DescribeSettings(const std::vector<std::string>& names);
