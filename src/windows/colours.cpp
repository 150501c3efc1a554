#include "colours.h"

namespace {

struct SystemColour {
    ColourRef ref;
    QPalette::ColorRole role;
};

// The system colours the windows use and the palette role that plays each part here.
// Under the standard (light) scheme every one of them is black but the highlight text.
constexpr SystemColour systemColours[] = {
    {colours::WindowFrame, QPalette::Shadow},
    {colours::MenuText, QPalette::Text},
    {colours::WindowText, QPalette::WindowText},
    {colours::HighlightText, QPalette::HighlightedText},
    {colours::ButtonText, QPalette::ButtonText},
};

} // namespace

QColor resolveColour(ColourRef colour, const QPalette &palette)
{
    if (colour & 0x80000000u) {
        for (const SystemColour &system : systemColours)
            if (system.ref == colour)
                return palette.color(QPalette::Active, system.role);
        return palette.color(QPalette::Active, QPalette::Window);
    }
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}
