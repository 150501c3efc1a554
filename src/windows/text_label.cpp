/*
 * Paints one-line labels, condensing a text that is wider than its label. paintEvent measures the
 * text without trailing blanks, squeezeFor turns the two widths into a scale, and the painter
 * applies it to the x axis only. The now-playing variant also publishes its text as a property of
 * its window.
 */
#include "text_label.h"

#include "media_engine.h"

#include <QPainter>

#include <algorithm>

TextLabel::TextLabel(const QString &name, const QString &text, QWidget *parent) : QLabel(parent)
{
    setObjectName(name);
    setTextFormat(Qt::PlainText); // a station's name is shown as it is, never as markup
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setWordWrap(false);
    QLabel::setText(text);
}

double TextLabel::squeezeFor(double naturalWidth, double availableWidth)
{
    if (naturalWidth <= availableWidth || naturalWidth <= 0)
        return 1.0;
    // A text 200 wide in a label of 180 gives 0.9; one 400 wide would need 0.45 and gets 0.8. The
    // floor also keeps paintEvent from dividing by zero.
    return std::max(MinimumSqueeze, availableWidth / naturalWidth);
}

void TextLabel::paintEvent(QPaintEvent *)
{
    // The background is already filled: the label is opaque (autoFillBackground).
    const QRect area = contentsRect();
    const QString shown = text();
    qsizetype inked = shown.size();
    while (inked > 0 && shown.at(inked - 1).isSpace())
        --inked; // trailing blanks draw nothing and need no room
    const double squeeze =
        squeezeFor(QFontMetricsF(font()).horizontalAdvance(shown.left(inked)), area.width());

    QPainter painter(this);
    painter.setClipRect(area);
    painter.setPen(palette().color(foregroundRole()));
    painter.translate(area.left(), 0);
    painter.scale(squeeze, 1.0);
    // The rectangle is in units before scaling: 180 / 0.9 = 200, which the painter brings back to
    // 180.
    painter.drawText(QRectF(0, area.top(), area.width() / squeeze, area.height()),
                     int(alignment()) | Qt::TextSingleLine, shown);
}

Outcome NowPlayingLabelElement::setText(const QString &text)
{
    QLabel::setText(text);
    window()->setProperty(NowPlayingProperty, text);
    return {};
}
