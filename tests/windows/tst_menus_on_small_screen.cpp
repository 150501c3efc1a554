// On a screen 800 pixels high every menu and submenu, opened where the menu bar opens it, lies
// within the screen wherever the window is, centred as it is created or moved to a bottom
// corner: each of its items can be reached with the mouse. (X11, where Qt knows where the
// window is and moves a menu that would run off the screen.)

#include "window_fixture.h"

#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QtTest>

class MenusOnSmallScreenTest : public QObject {
    Q_OBJECT

private slots:
    void everyItemIsOnTheScreen_data();
    void everyItemIsOnTheScreen();
};

void MenusOnSmallScreenTest::everyItemIsOnTheScreen_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("corner"); // 0 none (centred), 1 bottom left, 2 bottom right
    for (int w = 0; w < int(design::all().size()); ++w) {
        const QByteArray name = design::all()[size_t(w)]->name.toUtf8();
        QTest::newRow(name + " centred") << w << 0;
        QTest::newRow(name + " bottom left") << w << 1;
        QTest::newRow(name + " bottom right") << w << 2;
    }
}

void MenusOnSmallScreenTest::everyItemIsOnTheScreen()
{
    QFETCH(int, window);
    QFETCH(int, corner);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(screen.height() <= 800, "run on a screen 800 pixels high");
    OpenWindow open(*design::all()[size_t(window)]);
    if (corner != 0)
        open->move(corner == 1 ? screen.left() : screen.right() + 1 - open->width(),
                   screen.bottom() + 1 - open->height());
    open->show();
    QVERIFY(QTest::qWaitForWindowExposed(open.window.get()));
    if (corner != 0)
        QTRY_COMPARE(open->geometry().bottom(), screen.bottom());
    QMenuBar *bar = open->menuBar();
    // Each menu opened as its bar or its parent item opens it, then every item's place.
    std::function<void(QMenu *, QPoint)> check = [&](QMenu *menu, QPoint at) {
        menu->popup(at);
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        for (QAction *item : menu->actions()) {
            if (item->isSeparator())
                continue;
            // Shown whole at once: under X11 a menu is moved, never cut to scroll.
            QVERIFY2(menu->rect().contains(menu->actionGeometry(item)),
                     qPrintable(item->text() + QStringLiteral(" outside its menu")));
            const QRect place = menu->actionGeometry(item).translated(menu->pos());
            QVERIFY2(screen.contains(place),
                     qPrintable(QStringLiteral("%1 at %2,%3 off a screen %4 high")
                                    .arg(item->text())
                                    .arg(place.x())
                                    .arg(place.y())
                                    .arg(screen.height())));
            if (QMenu *submenu = item->menu())
                check(submenu, menu->mapToGlobal(menu->actionGeometry(item).topRight()));
        }
        menu->hide();
    };
    for (QAction *top : bar->actions())
        if (QMenu *menu = top->menu())
            check(menu, bar->mapToGlobal(bar->actionGeometry(top).bottomLeft()));
}

QTEST_MAIN(MenusOnSmallScreenTest)
#include "tst_menus_on_small_screen.moc"
