#include "window_bound_menu_style.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

namespace {

// QMenu judges from the screen and this margin (how far a menu keeps from the screen's edges)
// whether a menu must scroll, and lets one that scrolls grow towards the edges first, out of
// the window. For a menu taller than the window's room, a margin larger than any screen makes
// it open scrolling and keep the size given; its place and size are set when it is shown.
constexpr int FarFromTheScreenEdges = 1 << 16;

} // namespace

WindowBoundMenuStyle::WindowBoundMenuStyle(QMenuBar *bar)
    : QProxyStyle(QApplication::style()->name()), m_bar(bar)
{
    setParent(bar->window()); // outlives the bar and its menus
}

bool WindowBoundMenuStyle::wanted()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void WindowBoundMenuStyle::bound(QMenu *menu)
{
    menu->setStyle(this); // scrollable from here on
    menu->installEventFilter(this);
    // Emitted before QMenu sizes the menu, while it still asks for the margin.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        if (menu->sizeHint().height() > room().height())
            m_scrolling.insert(menu);
        else
            m_scrolling.remove(menu);
    });
    connect(menu, &QObject::destroyed, this, [this, menu] { m_scrolling.remove(menu); });
}

int WindowBoundMenuStyle::styleHint(StyleHint hint, const QStyleOption *option,
                                    const QWidget *widget, QStyleHintReturn *returnData) const
{
    if (hint == SH_Menu_Scrollable)
        return true;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int WindowBoundMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
                                      const QWidget *widget) const
{
    if (metric == PM_MenuDesktopFrameWidth && m_scrolling.contains(widget))
        return FarFromTheScreenEdges;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

bool WindowBoundMenuStyle::eventFilter(QObject *watched, QEvent *event)
{
    // The show event comes after QMenu has placed the menu and before the popup is mapped,
    // which is when its place is sent to the compositor.
    if (event->type() == QEvent::Show)
        if (auto *menu = qobject_cast<QMenu *>(watched))
            menu->setGeometry(placeOf(menu));
    return QProxyStyle::eventFilter(watched, event);
}

QRect WindowBoundMenuStyle::room() const
{
    const QWidget *window = m_bar->window();
    const QPoint below = m_bar->mapToGlobal(QPoint(0, m_bar->height()));
    const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
    return QRect(QPoint(frame.left(), below.y()), frame.bottomRight());
}

QRect WindowBoundMenuStyle::placeOf(QMenu *menu) const
{
    const QRect room = this->room();
    QSize size = menu->sizeHint();
    size.setHeight(std::min(size.height(), room.height()));
    QPoint at;
    auto *parent = qobject_cast<QMenu *>(menu->parentWidget());
    QAction *item = parent ? parent->activeAction() : nullptr;
    if (item && item->menu() == menu) {
        // Right of its item, the first entries side by side, as QMenu places a submenu.
        const QRect itemPlace = parent->actionGeometry(item);
        const int overlap = parent->style()->pixelMetric(PM_SubMenuOverlap, nullptr, parent);
        at = parent->mapToGlobal(QPoint(itemPlace.right() + 1 + overlap, itemPlace.top()));
        if (!menu->actions().isEmpty())
            at.ry() -= menu->actionGeometry(menu->actions().constFirst()).top();
    } else {
        const QRect title = m_bar->actionGeometry(menu->menuAction());
        at = m_bar->mapToGlobal(QPoint(title.left(), title.bottom() + 1));
    }
    // Where the window has no room to the right or below, the menu covers part of its parent.
    at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - size.width())));
    at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - size.height())));
    return QRect(at, size);
}
