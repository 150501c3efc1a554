// On a screen 800 pixels high every menu and submenu, opened where the menu bar opens it, lies
// within the screen: each of its items can be reached with the mouse.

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
    for (int w = 0; w < int(design::all().size()); ++w)
        QTest::addRow("%s", qPrintable(design::all()[size_t(w)]->name)) << w;
}

void MenusOnSmallScreenTest::everyItemIsOnTheScreen()
{
    QFETCH(int, window);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(screen.height() <= 800, "run on a screen 800 pixels high");
    OpenWindow open(*design::all()[size_t(window)]);
    open->show();
    QVERIFY(QTest::qWaitForWindowExposed(open.window.get()));
    QMenuBar *bar = open->menuBar();
    // Each menu opened as its bar or its parent item opens it, then every item's place.
    std::function<void(QMenu *, QPoint)> check = [&](QMenu *menu, QPoint at) {
        menu->popup(at);
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        for (QAction *item : menu->actions()) {
            if (item->isSeparator())
                continue;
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
