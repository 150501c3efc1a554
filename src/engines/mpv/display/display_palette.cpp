#include "display_palette.h"

#include <QPalette>
#include <QWidget>

void displayPalette::apply(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Face);
    palette.setColor(QPalette::WindowText, TitleText);
    palette.setColor(QPalette::Button, QColor(0xd4, 0xd0, 0xc8));
    palette.setColor(QPalette::ButtonText, Qt::black);
    // The style draws the keyboard focus and the played part of a bar in this: green shows on
    // black where the standard blue hardly does.
    palette.setColor(QPalette::Highlight, StateText);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}
