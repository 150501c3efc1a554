#pragma once
// Colours as the window designs give them: 0x00BBGGRR for an explicit colour, 0x800000nn for
// system colour nn, resolved through the platform palette so another colour scheme changes them.

#include <QColor>
#include <QPalette>

#include <cstdint>

using ColourRef = std::uint32_t;

inline constexpr ColourRef SystemColourFlag = 0x80000000u;

namespace colours {
inline constexpr ColourRef WindowFrame = 0x80000006;
inline constexpr ColourRef MenuText = 0x80000007;
inline constexpr ColourRef WindowText = 0x80000008;
inline constexpr ColourRef HighlightText = 0x8000000E;
inline constexpr ColourRef ButtonText = 0x80000012;
inline constexpr ColourRef Red = 0x000000FF;
inline constexpr ColourRef Green = 0x0000FF00;
} // namespace colours

// The colour as this palette shows it (system colours read from palette itself).
QColor resolveColour(ColourRef colour, const QPalette &palette);
// The colour as the application's palettes show it now (menu text from the menu palette).
QColor resolveColour(ColourRef colour);
