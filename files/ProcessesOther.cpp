#include "files/Processes.h"

bool FindOtherWriter(int, FileWriter&) { return false; }

void EndWithParent(pid_t) {}
