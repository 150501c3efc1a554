/*
 * Opens a real window over recording engines and compares what it draws with the design tables.
 * OpenWindow builds the window and grabClient turns its client area into an image whose pixels
 * line up with the tables' logical coordinates. uncoveredPart and bareGround work out from the
 * tables alone where an element or the background can be seen. expectedColour gives the colour due
 * there under a scheme, and dominantColour and nearestDistance read what was drawn.
 */
#include "window_fixture.h"

#include "window_factory.h"

#include <QApplication>
#include <QHash>
#include <QMenu>
#include <QPixmap>
#include <QtTest>

EngineCreation PaintedEngineFactory::create(EngineKind kind, QWidget *parent)
{
    EngineCreation created = m_recording.create(kind, parent);
    // A creation that holds no engine skips the painting and is returned as it came.
    if (auto *engine = std::get_if<std::unique_ptr<MediaEngine>>(&created)) {
        QWidget *shown = (*engine)->element();
        QPalette own = shown->palette();
        own.setColor(QPalette::Window, EngineColour);
        // palette() gives a copy, so it has to be set back. Without the auto fill a plain child
        // widget would leave its Window colour unpainted.
        shown->setPalette(own);
        shown->setAutoFillBackground(true);
        shown->setFocusPolicy(Qt::StrongFocus);
    }
    return created;
}

OpenWindow::OpenWindow(const WindowDesign &shape) : design(shape)
{
    // engines and events are declared before window, so they outlive it on destruction. design is
    // only a reference, so the caller's table must outlive this object.
    WindowCreation created = createWindow(design.id, engines, events);
    if (auto *made = std::get_if<std::unique_ptr<CatalogueWindow>>(&created))
        window = std::move(*made);
    // qFatal ends the program, which lets operator-> and the helpers use window without a null
    // check.
    if (!window)
        qFatal("the window could not be created");
}

QWidget *OpenWindow::element(const QString &name) const
{
    return window->clientArea()->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
}

QImage OpenWindow::grabClient() const
{
    return grabLogical(window->clientArea());
}

QImage grabLogical(QWidget *widget)
{
    QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // grab() returns device pixels: at a ratio of 2 a 201 by 49 widget comes back as 402 by 98.
    // The fast transformation picks existing pixels and blends none, so exact colour comparisons
    // still hold.
    if (image.size() != widget->size())
        image = image.scaled(widget->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    image.setDevicePixelRatio(1);
    return image;
}

QPalette darkScheme()
{
    QPalette dark(QColor(0x30, 0x30, 0x30)); // button, then derived shades
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
    dark.setColor(QPalette::Base, QColor(0x18, 0x18, 0x18));
    dark.setColor(QPalette::Text, QColor(0xe0, 0xe8, 0xe0));
    dark.setColor(QPalette::ButtonText, QColor(0xd0, 0xd0, 0xff));
    dark.setColor(QPalette::Highlight, QColor(0x30, 0x50, 0xa0));
    dark.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0x60));
    dark.setColor(QPalette::Shadow, QColor(0x08, 0x08, 0x08));
    dark.setColor(QPalette::Light, QColor(0x60, 0x60, 0x60));
    dark.setColor(QPalette::Dark, QColor(0x10, 0x10, 0x10));
    return dark;
}

QColor menuTextDrawn(const QPalette &palette)
{
    // The menu is never shown, so it is polished and sized by hand before its item has a geometry
    // to read. The big bold text gives solid strokes more pixels than their blended edges.
    QMenu menu;
    menu.setPalette(palette);
    menu.setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 20, QFont::Bold));
    QAction *item = menu.addAction(QStringLiteral("MWMW音乐台"));
    menu.ensurePolished();
    menu.resize(menu.sizeHint());
    const QImage drawn = menu.grab().toImage();
    const qreal ratio = drawn.devicePixelRatio();
    const QRect itemRect = menu.actionGeometry(item).adjusted(2, 2, -2, -2);
    // actionGeometry is in logical pixels and the image in device pixels, hence the scaling: at a
    // ratio of 2 a corner at (2, 2) is read at (4, 4).
    const QRect inside(itemRect.topLeft() * ratio, itemRect.size() * ratio);
    QMap<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[drawn.pixel(x, y)];
    const QRgb ground = drawn.pixel(inside.topLeft());
    QRgb text = ground;
    // text equal to ground means nothing is chosen yet, so the first other colour is taken
    // whatever its count. An item drawn in one colour yields the ground itself.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.key() != ground && (text == ground || it.value() > counts[text]))
            text = it.key();
    return QColor(text);
}

QColor expectedColour(std::uint32_t colour, Scheme scheme)
{
    // With the top bit clear the value is a plain colour with red in the lowest byte: 0x0000FF00
    // gives (0, 255, 0). With it set, the value names a system colour.
    if (!(colour & 0x80000000u))
        return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
    if (scheme == Scheme::Standard)
        return colour == design::HighlightText ? QColor(Qt::white) : QColor(Qt::black);
    const QPalette dark = darkScheme();
    switch (colour) {
    case design::HighlightText:
        return dark.color(QPalette::HighlightedText);
    case design::ButtonText:
        return dark.color(QPalette::ButtonText);
    case design::MenuText:
        // QPalette has no role for menu text, so the colour is measured from a drawn menu.
        return menuTextDrawn(dark);
    default: // window frame, window text
        return dark.color(QPalette::WindowText);
    }
}

QRegion uncoveredPart(const WindowDesign &design, const ElementDesign &element)
{
    QRegion part(element.rect);
    for (const ElementDesign &other : design.elements) {
        if (&other == &element || !other.visible)
            continue;
        // Only a strictly higher layer cuts. In the radio design RealAudio1 takes a 37 by 21
        // corner off Image3, while the hidden WindowsMediaPlayer1 takes nothing and neighbouring
        // pictures leave each other whole.
        if (layerOf(other.kind) > layerOf(element.kind))
            part -= other.rect;
    }
    return part;
}

QPoint bareGround(const WindowDesign &design, QSize clientSize)
{
    // Searches from the bottom right corner upwards and ignores hidden elements. The video
    // design's engine, 489 by 377, covers its whole 486 by 373 client area, so there the answer is
    // (-1, -1).
    for (int y = clientSize.height() - 1; y >= 0; --y)
        for (int x = clientSize.width() - 1; x >= 0; --x) {
            const QPoint p(x, y);
            bool covered = false;
            for (const ElementDesign &e : design.elements)
                covered |= e.visible && e.rect.contains(p);
            if (!covered)
                return p;
        }
    return {-1, -1};
}

QColor dominantColour(const QImage &image, const QRegion &region)
{
    QHash<QRgb, int> counts;
    for (const QRect &r : region)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (image.rect().contains(x, y))
                    ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor::fromRgb(best);
}

int colourDistance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

int nearestDistance(const QImage &image, const QRect &rect, const QColor &colour)
{
    // 765 is the largest distance colourDistance can return, so a rect that misses the image
    // counts as farthest from the colour.
    int nearest = 3 * 255;
    const QRect inside = rect & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            nearest = std::min(nearest, colourDistance(QColor::fromRgb(image.pixel(x, y)), colour));
    return nearest;
}
