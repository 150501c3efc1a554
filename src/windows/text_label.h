#pragma once
// An opaque, borderless, left-aligned text label that never takes the focus. A text wider
// than the label is condensed to fit, down to MinimumSqueeze of its width; what is still
// too wide is cut off at the label's right edge.

#include "now_playing_label.h"

#include <QLabel>

class TextLabel : public QLabel {
public:
    TextLabel(const QString &name, const QString &text, QWidget *parent);

    static constexpr double MinimumSqueeze = 0.8;
    // The horizontal scale that fits a text of this natural width into the available width.
    static double squeezeFor(double naturalWidth, double availableWidth);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The now-playing label, as tuning writes it.
class NowPlayingLabelElement final : public TextLabel, public NowPlayingLabel {
public:
    using TextLabel::TextLabel;
    Outcome setText(const QString &text) override;
};
