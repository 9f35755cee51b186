#include "kit/Menu.h"

void ResetMenus() {}
