/*
 * Marks the selected menu-bar item as sunken while the bar has the focus, so the base style draws
 * it as it draws a pressed one. Any other drawing goes to the base style unchanged.
 */
#include "menu_bar_style.h"

#include <QApplication>
#include <QStyleOptionMenuItem>

// Made by name: a proxy takes ownership of a style object passed to it, and the application's own
// must stay with the application.
MenuBarStyle::MenuBarStyle(QObject *owner) : QProxyStyle(QApplication::style()->name())
{
    setParent(owner);
}

void MenuBarStyle::drawControl(ControlElement element, const QStyleOption *option,
                               QPainter *painter, const QWidget *widget) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    // The bar has the focus only in keyboard mode.
    if (element == CE_MenuBarItem && item && (item->state & State_Selected) && widget &&
        widget->hasFocus()) {
        // The option is const, so the extra state goes into a copy.
        QStyleOptionMenuItem current(*item);
        current.state |= State_Sunken;
        QProxyStyle::drawControl(element, &current, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}
