#include "colours.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>
#include <array>
#include <utility>

namespace {

struct SystemColour {
    ColourRef ref;
    const char *paletteClass; // the widget class whose palette holds it, or null for the base
    QPalette::ColorRole role;
};

// Every system colour the windows use, and the palette role that carries it. Under the
// standard light scheme all of them are black but the highlight text, which is white; other
// schemes change them with the palette. Qt has no role for the window frame: its outline is
// drawn in the text colour (Shadow would be grey under Fusion's standard palette). The menu
// text's role is the one the style draws menu items with (see menuTextRole).
constexpr SystemColour systemColours[] = {
    {colours::WindowFrame, nullptr, QPalette::WindowText},
    {colours::MenuText, "QMenu", QPalette::WindowText},
    {colours::WindowText, nullptr, QPalette::WindowText},
    {colours::HighlightText, nullptr, QPalette::HighlightedText},
    {colours::ButtonText, nullptr, QPalette::ButtonText},
};

// The role the application's style draws a menu item's text in (Fusion: Text; the Windows
// style: ButtonText): one item is drawn with a palette that gives every candidate role a colour
// of its own, and the role whose colour covers most pixels wins.
QPalette::ColorRole menuTextRole()
{
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!application)
        return QPalette::WindowText;
    static QString probed; // by name: a new style may take the address of one destroyed
    static QPalette::ColorRole role = QPalette::WindowText;
    QStyle *style = QApplication::style();
    if (std::exchange(probed, style->name()) == style->name())
        return role;
    constexpr std::array candidates = {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                       QPalette::BrightText};
    QStyleOptionMenuItem item;
    item.menuItemType = QStyleOptionMenuItem::Normal;
    item.state = QStyle::State_Enabled;
    item.text = QStringLiteral("MWMW");
    item.font = QFont(QStringLiteral("WenQuanYi Micro Hei"), 14, QFont::Bold);
    item.fontMetrics = QFontMetrics(item.font);
    item.rect = QRect(0, 0, 120, 32);
    item.maxIconWidth = 0;
    QPalette markers(Qt::white, Qt::white);
    for (std::size_t i = 0; i < candidates.size(); ++i)
        markers.setColor(candidates[i], QColor::fromHsv(int(i) * 80, 255, 200));
    item.palette = markers;
    QImage drawn(item.rect.size(), QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        style->drawControl(QStyle::CE_MenuItem, &item, &painter);
    }
    std::array<int, candidates.size()> pixels{};
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            for (std::size_t i = 0; i < candidates.size(); ++i)
                pixels[i] += drawn.pixel(x, y) == markers.color(candidates[i]).rgb();
    const auto most = std::max_element(pixels.begin(), pixels.end());
    role = *most > 0 ? candidates[std::size_t(most - pixels.begin())] : QPalette::WindowText;
    return role;
}

QPalette::ColorRole roleOf(const SystemColour &system)
{
    return system.ref == colours::MenuText ? menuTextRole() : system.role;
}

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
            return palette.color(QPalette::Active, roleOf(system));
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
