#pragma once
// Routes a chosen item or a pressed button to the operation its kind calls for.

#include "window_table.h"

Outcome dispatchItem(WindowTable &windows, WindowId window, const QString &key);
Outcome dispatchClipButton(WindowTable &windows, WindowId window, ClipButton button);
