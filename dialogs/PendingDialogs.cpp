// Dialogs not written yet; each moves to its own file when it is.
#include "dialogs/Dialogs.h"

void SoundWindowDialog() {}
void SwapModeDialog() {}
void DiskSwapDialog() {}
void MarkerDialog() {}
void ColourDialog() {}
void HotKeyDialog(WordRef, NameField&) {}
