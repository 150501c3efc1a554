/*
 * Paints the control symbols as vector shapes through an icon engine that QIcon calls for each
 * size and mode it needs. The pixmap methods end in paint, so a symbol looks the same drawn
 * directly or through a pixmap.
 */
#include "control_icons.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace {

class ControlIconEngine final : public QIconEngine {
public:
    explicit ControlIconEngine(ControlIcon which) : m_which(which) {}

    // QIcon calls this when a shared icon has to be detached; the caller owns the copy.
    QIconEngine *clone() const override { return new ControlIconEngine(m_which); }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        // A 16 x 16 icon at scale 2 gets 32 x 32 pixels, and the ratio lets paint go on working in
        // 16 x 16 units. It is set before the painter opens, and the fill clears the undefined
        // contents of a new pixmap.
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        const QPalette::ColorGroup group =
            mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
        // Looked up at each painting, so a changed application palette shows without building the
        // icon anew.
        const QColor ink = QGuiApplication::palette().color(group, QPalette::ButtonText);
        // The painter may be the caller's, so its transform, pen and brush are put back at the
        // end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Drawn on a 12 x 12 grid, centred in a square of the rectangle's shorter side.
        const qreal side = qMin(rect.width(), rect.height());
        // In a 20 x 12 rectangle the side is 12 and the symbol moves 4 to the right; a side of 16
        // scales the grid by 4/3.
        painter->translate(rect.x() + (rect.width() - side) / 2,
                           rect.y() + (rect.height() - side) / 2);
        painter->scale(side / 12, side / 12);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ink);
        switch (m_which) {
        case ControlIcon::Play:
            painter->drawPolygon(QPolygonF{{3, 1.5}, {10.5, 6}, {3, 10.5}});
            break;
        case ControlIcon::Pause:
            painter->drawRect(QRectF(2.5, 2, 2.5, 8));
            painter->drawRect(QRectF(7, 2, 2.5, 8));
            break;
        case ControlIcon::Stop:
            painter->drawRect(QRectF(2.5, 2.5, 7, 7));
            break;
        case ControlIcon::Volume:
        case ControlIcon::Muted: {
            painter->drawPolygon(
                QPolygonF{{1, 4.5}, {3.5, 4.5}, {6.5, 1.5}, {6.5, 10.5}, {3.5, 7.5}, {1, 7.5}});
            // The speaker is filled without an outline; the cross or the waves over it are strokes
            // without a fill.
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(ink, 1.1, Qt::SolidLine, Qt::RoundCap));
            if (m_which == ControlIcon::Muted) {
                painter->drawLine(QLineF(8, 4, 11, 8));
                painter->drawLine(QLineF(11, 4, 8, 8));
            } else {
                // Qt counts angles in sixteenths of a degree from three o'clock: from -50 over 100
                // degrees gives an arc centred on the right.
                painter->drawArc(QRectF(4.5, 3.5, 5, 5), -50 * 16, 100 * 16);
                painter->drawArc(QRectF(3, 1.5, 8.5, 9), -50 * 16, 100 * 16);
            }
            break;
        }
        }
        painter->restore();
    }

private:
    ControlIcon m_which;
};

} // namespace

QIcon controlIcon(ControlIcon which)
{
    // QIcon takes ownership of the engine.
    return QIcon(new ControlIconEngine(which));
}
