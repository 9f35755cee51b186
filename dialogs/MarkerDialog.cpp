// Not written yet.
#include "dialogs/Dialogs.h"

void MarkerDialog() {}
