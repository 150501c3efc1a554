#pragma once
// The menu bar's style: the application's, except that in keyboard mode (Alt) the top-level
// menu it is on is drawn highlighted, as it is once its submenu opens. Fusion highlights an item
// only while it is pressed or open, which leaves keyboard users guessing.

#include <QProxyStyle>

class MenuBarStyle : public QProxyStyle {
public:
    explicit MenuBarStyle(QObject *owner);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
};
