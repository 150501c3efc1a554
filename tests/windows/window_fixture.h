#pragma once
// A created window with recording engines that paint themselves in EngineColour and take the
// focus, so their stacking and tab order show; palettes and pixel helpers for the checks.

#include "catalogue_window.h"
#include "recording_engine.h"
#include "window_designs.h"

#include <QImage>
#include <QRegion>

#include <memory>

class NullEvents final : public WindowEvents {
public:
    void itemChosen(WindowId, const QString &) override {}
    void clipButtonPressed(WindowId, ClipButton) override {}
};

inline const QColor EngineColour(255, 0, 255);

// Recording engines whose elements paint themselves in EngineColour and take the focus.
class PaintedEngineFactory final : public EngineFactory {
public:
    explicit PaintedEngineFactory(CallLog &log) : m_recording(log) {}
    EngineCreation create(EngineKind kind, QWidget *parent) override;

private:
    RecordingEngineFactory m_recording;
};

struct OpenWindow {
    explicit OpenWindow(const WindowDesign &design);

    CatalogueWindow *operator->() const { return window.get(); }
    // The client-area child with this object name, or null.
    QWidget *element(const QString &name) const;
    // The client area as drawn now, one image pixel per logical pixel.
    QImage grabClient() const;

    const WindowDesign &design;
    CallLog log;
    PaintedEngineFactory engines{log};
    NullEvents events;
    std::unique_ptr<CatalogueWindow> window;
};

enum class Scheme { Standard, Dark };

// A dark colour scheme in which every role the windows use has a colour of its own.
QPalette darkScheme();

// The colour a real menu draws its items' text in under palette: the commonest colour inside
// an item, the ground apart.
QColor menuTextDrawn(const QPalette &palette);

// What a design colour looks like under the scheme: the design's own values under the
// standard scheme, the palette roles that carry the system colours under the dark one.
QColor expectedColour(std::uint32_t colour, Scheme scheme);

// The part of the element's rectangle not covered by an element drawn above it.
QRegion uncoveredPart(const WindowDesign &design, const ElementDesign &element);
// A point of the client area no element covers.
QPoint bareGround(const WindowDesign &design, QSize clientSize);

// The widget as drawn now, one image pixel per logical pixel whatever the device-pixel ratio.
QImage grabLogical(QWidget *widget);

QColor dominantColour(const QImage &image, const QRegion &region);
int colourDistance(const QColor &a, const QColor &b);
// The smallest distance of a pixel inside rect from colour.
int nearestDistance(const QImage &image, const QRect &rect, const QColor &colour);
