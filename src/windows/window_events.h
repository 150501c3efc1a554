#pragma once
// What a window reports to the shell: a chosen menu item, or a press of an album button.

#include "catalogue.h"

enum class ClipButton { Next, Previous }; // Command1, Command2

class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    virtual void itemChosen(WindowId window, const QString &key) = 0;
    virtual void clipButtonPressed(WindowId window, ClipButton button) = 0;
};
