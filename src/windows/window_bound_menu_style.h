#pragma once
// The style of a menu bar's menus where the platform cannot be trusted to keep a popup on the
// screen (Wayland): a client knows neither where its window is nor, on weston 10 (which ignores
// the positioner's constraint adjustment), whether the compositor moves a popup that runs off
// the screen. The only space known to be on the screen is the window itself, so each menu opens
// inside the window below the bar, no taller than that space, and scrolls where its items need
// more. The look is the application style's; only the scroll arrows are added, where they are
// needed.

#include <QProxyStyle>

#include <QSet>

class QMenu;
class QMenuBar;

class WindowBoundMenuStyle : public QProxyStyle {
public:
    explicit WindowBoundMenuStyle(QMenuBar *bar);

    // Whether a window's menus must keep themselves inside it on this platform.
    static bool wanted();

    // Gives menu, a menu of the bar or a submenu of one, this style and keeps it in the window.
    void bound(QMenu *menu);

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window's space below the bar, in the coordinates Qt gives the menus.
    QRect room() const;
    // Where the menu goes: as the bar or its parent item would open it, moved into the room and
    // no taller than it.
    QRect placeOf(QMenu *menu) const;

    QMenuBar *m_bar;
    QSet<const QWidget *> m_scrolling; // menus taller than the room, while they are open
};
