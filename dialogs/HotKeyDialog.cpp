// Not written yet.
#include "dialogs/Dialogs.h"

void HotKeyDialog(WordRef, NameField&) {}
