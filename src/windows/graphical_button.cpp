#include "graphical_button.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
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
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        focus.backgroundColor = face.color();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}
