// Get and Save, not written yet.
#include "config/Patcher.h"

void GetCommand() {}
void SaveCommand() {}
