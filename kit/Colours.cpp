/*
 * Defines the dialog foreground that the windows share, yellow at start.
 */
#include "kit/Colours.h"

std::uint8_t DialogFore = 14;
