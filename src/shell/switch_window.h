#pragma once
// The four window-switch actions, each a fixed list of load/show/hide steps.

#include "window_table.h"

// Runs the steps of the action that owner holds, in order, up to the first that fails.
Outcome switchWindow(WindowTable &windows, WindowId owner, const MenuAction &action);
