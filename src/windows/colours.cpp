#include "colours.h"

#include <QApplication>

namespace {

struct SystemColour {
    ColourRef ref;
    const char *paletteClass; // the widget class whose palette holds it, or null for the base
    QPalette::ColorRole role;
};

// Every system colour the windows use, and the palette role that carries it. Under the
// standard light scheme all of them are black but the highlight text, which is white; other
// schemes change them with the palette. Qt has no role for the window frame: its outline is
// drawn in the text colour (Shadow would be grey under Fusion's standard palette).
constexpr SystemColour systemColours[] = {
    {colours::WindowFrame, nullptr, QPalette::WindowText},
    {colours::MenuText, "QMenu", QPalette::WindowText},
    {colours::WindowText, nullptr, QPalette::WindowText},
    {colours::HighlightText, nullptr, QPalette::HighlightedText},
    {colours::ButtonText, nullptr, QPalette::ButtonText},
};

QColor explicitColour(ColourRef colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

} // namespace

QColor resolveColour(ColourRef colour, const QPalette &palette)
{
    if (!(colour & SystemColourFlag))
        return explicitColour(colour);
    for (const SystemColour &system : systemColours)
        if (system.ref == colour)
            return palette.color(QPalette::Active, system.role);
    return palette.color(QPalette::Active, QPalette::Window);
}

QColor resolveColour(ColourRef colour)
{
    if (!(colour & SystemColourFlag))
        return explicitColour(colour);
    for (const SystemColour &system : systemColours)
        if (system.ref == colour)
            return resolveColour(colour, QApplication::palette(system.paletteClass));
    return resolveColour(colour, QApplication::palette());
}
