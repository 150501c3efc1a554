#pragma once
// What tuning writes the chosen entry's name into.

#include "failure.h"

#include <QString>

class NowPlayingLabel {
public:
    virtual ~NowPlayingLabel() = default;
    virtual Outcome setText(const QString &text) = 0;
};
