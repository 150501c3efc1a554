// The menu bar from the keyboard: Alt alone puts it in keyboard mode, and the top-level menu
// it is on shows highlighted before any submenu opens, as it moves with the arrow keys.

#include "window_fixture.h"

#include <QMenuBar>
#include <QtTest>

class WindowMenuKeysTest : public QObject {
    Q_OBJECT

private slots:
    void altShowsTheCurrentMenu_data();
    void altShowsTheCurrentMenu();
};

void WindowMenuKeysTest::altShowsTheCurrentMenu_data()
{
    QTest::addColumn<int>("window");
    for (int w = 0; w < int(design::all().size()); ++w)
        QTest::addRow("%s", qPrintable(design::all()[size_t(w)]->name)) << w;
}

void WindowMenuKeysTest::altShowsTheCurrentMenu()
{
    QFETCH(int, window);
    OpenWindow open(*design::all()[size_t(window)]);
    open->show();
    open->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(open.window.get()));
    QMenuBar *bar = open->menuBar();
    const QList<QAction *> menus = bar->actions();
    QVERIFY(menus.size() >= 2);
    const auto itemImage = [bar](QAction *action) {
        return bar->grab(bar->actionGeometry(action)).toImage();
    };
    const QImage first = itemImage(menus[0]), second = itemImage(menus[1]);

    QTest::keyClick(open.window.get(), Qt::Key_Alt);
    QTRY_COMPARE(bar->activeAction(), menus[0]);
    QVERIFY(!menus[0]->menu() || !menus[0]->menu()->isVisible());
    QVERIFY2(itemImage(menus[0]) != first, "the menu Alt is on is highlighted");
    QCOMPARE(itemImage(menus[1]), second);

    QTest::keyClick(bar, Qt::Key_Right);
    QTRY_COMPARE(bar->activeAction(), menus[1]);
    QVERIFY2(itemImage(menus[1]) != second, "the highlight moves with the arrow keys");
    QCOMPARE(itemImage(menus[0]), first);
    QTest::keyClick(bar, Qt::Key_Escape);
    QTRY_VERIFY(!bar->activeAction());
}

QTEST_MAIN(WindowMenuKeysTest)
#include "tst_window_menu_keys.moc"
