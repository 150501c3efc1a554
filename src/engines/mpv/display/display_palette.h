#pragma once
// The engines' look: a black face with a green state line, light title text and grey buttons.

#include <QColor>

class QWidget;

namespace displayPalette {
inline const QColor Face{0, 0, 0};
inline const QColor StateText{0x66, 0xff, 0x66};
inline const QColor TitleText{0xe8, 0xe8, 0xe8};

// Black face, light text, classic grey buttons, on widget and its children.
void apply(QWidget *widget);
} // namespace displayPalette
