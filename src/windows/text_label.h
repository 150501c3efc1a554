#pragma once
// An opaque, borderless, left-aligned text label that never takes the focus. Text that does
// not fit is cut off at the label's right edge.

#include "now_playing_label.h"

#include <QLabel>

class TextLabel : public QLabel {
public:
    TextLabel(const QString &name, const QString &text, QWidget *parent);
};

// The now-playing label, as tuning writes it.
class NowPlayingLabelElement final : public TextLabel, public NowPlayingLabel {
public:
    using TextLabel::TextLabel;
    Outcome setText(const QString &text) override;
};
