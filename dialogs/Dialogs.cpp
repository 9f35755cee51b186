#include "dialogs/Dialogs.h"

std::uint8_t DialogFore = 14;
