// Pull-down menus: a tree of levels (a bar or a pull-down) and items, and the
// user's choice among them.
#pragma once

// Puts the menu support in its start-up state: no menu, no error.
void ResetMenus();
