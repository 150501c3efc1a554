#include "graphical_button.h"

#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

GraphicalButton::GraphicalButton(const QString &name, const QString &caption, QWidget *parent)
    : QPushButton(caption, parent)
{
    setObjectName(name);
    setAutoDefault(false);
}

void GraphicalButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette &colours = palette();
    const QBrush face = colours.brush(QPalette::Button);
    const bool sunken = isDown() || isChecked();
    qDrawWinButton(&painter, rect(), colours, sunken, &face);

    // Inside the two-pixel bevel; a pressed face shifts its caption by one pixel.
    QRect inner = rect().adjusted(2, 2, -2, -2);
    if (sunken)
        inner.translate(1, 1);
    painter.save();
    painter.setClipRect(rect().adjusted(2, 2, -2, -2));
    painter.setPen(colours.color(QPalette::ButtonText));
    painter.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, text());
    painter.restore();

    if (hasFocus()) {
        // A dotted ring in the colour farthest from the face: the style's own ring is drawn in
        // the highlight colour, navy, which cannot be seen on the buttons' black face.
        QPen ring(face.color().lightness() < 128 ? Qt::white : Qt::black, 1, Qt::DotLine);
        painter.setPen(ring);
        painter.drawRect(rect().adjusted(3, 3, -4, -4));
    }
}
