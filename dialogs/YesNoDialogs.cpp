// Not written yet.
#include "dialogs/Dialogs.h"

void SoundWindowDialog() {}
void SwapModeDialog() {}
void DiskSwapDialog() {}
