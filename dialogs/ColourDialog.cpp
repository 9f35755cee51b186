// Not written yet.
#include "dialogs/Dialogs.h"

void ColourDialog() {}
