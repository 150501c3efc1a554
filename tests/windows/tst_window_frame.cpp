// The frame of each window: caption, icon, title-bar buttons, no maximising, the client area
// of design size below the menu bar, centred at creation, a border that moves nothing inside.

#include "window_fixture.h"

#include <QMenuBar>
#include <QScreen>
#include <QtTest>

namespace {

// Expects an index from 0 to 2, as addWindowRows supplies it. The reference is to the design
// itself and not to the list returned by design::all().
const WindowDesign &windowAt(int index)
{
    return *design::all()[std::size_t(index)];
}

// Shared by the _data slots that need nothing but a window, so their rows carry the same names and
// the same "window" column that QFETCH asks for.
void addWindowRows()
{
    QTest::addColumn<int>("window");
    for (int w = 0; w < 3; ++w)
        QTest::newRow(qPrintable(windowAt(w).name)) << w;
}

// Keyed by name, so comparing two of these maps checks both which elements exist and where they
// are. Each designed element must be present, as the pointer is used without a check.
QMap<QString, QRect> elementGeometries(const OpenWindow &open)
{
    QMap<QString, QRect> placed;
    for (const ElementDesign &e : open.design.elements)
        placed[e.name] = open.element(e.name)->geometry();
    return placed;
}

} // namespace

// Each test builds its own OpenWindow from the design of its row, so no state passes from one row
// to the next. Tests about size or placement also wait until the window is exposed, because a
// shown window may still be laid out or moved.
class WindowFrameTest : public QObject {
    Q_OBJECT
private slots:
    void captionAndIcon_data() { addWindowRows(); }
    void captionAndIcon();
    void minimiseAndCloseButNoMaximise_data() { addWindowRows(); }
    void minimiseAndCloseButNoMaximise();
    void maximiseRequestLeavesTheWindowAsItWas_data() { addWindowRows(); }
    void maximiseRequestLeavesTheWindowAsItWas();
    void clientAreaHasTheDesignSizeBelowTheMenuBar_data() { addWindowRows(); }
    void clientAreaHasTheDesignSizeBelowTheMenuBar();
    void centredOnTheScreenWhenCreated_data() { addWindowRows(); }
    void centredOnTheScreenWhenCreated();
    void resizingMovesNothingInside_data();
    void resizingMovesNothingInside();
};

void WindowFrameTest::captionAndIcon()
{
    QFETCH(int, window);
    const WindowDesign &d = windowAt(window);
    OpenWindow open(d);
    QCOMPARE(open->windowTitle(), d.caption);
    // Checked apart because QIcon accepts a missing path silently and would just give an empty
    // picture later; this message names the path.
    QVERIFY2(QFile::exists(d.icon), qPrintable(d.icon + " is not among the resources"));
    const QImage shown = open->windowIcon().pixmap(32, 32).toImage();
    QVERIFY(!shown.isNull());
    // Both sides go through QIcon at the same size, so any scaling is the same and the images can
    // be compared exactly.
    QCOMPARE(shown, QIcon(d.icon).pixmap(32, 32).toImage());
}

void WindowFrameTest::minimiseAndCloseButNoMaximise()
{
    QFETCH(int, window);
    OpenWindow open(windowAt(window));
    const Qt::WindowFlags flags = open->windowFlags();
    // Without this hint the platform may add its default buttons, and the absence of a flag below
    // would prove little.
    QVERIFY(flags & Qt::CustomizeWindowHint); // only the buttons asked for
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowFullscreenButtonHint));
    // Equal limits would mean a fixed size.
    QVERIFY(open->minimumSize() != open->maximumSize()); // the border resizes
}

void WindowFrameTest::maximiseRequestLeavesTheWindowAsItWas()
{
    QFETCH(int, window);
    OpenWindow open(windowAt(window));
    open->show();
    QVERIFY(QTest::qWaitForWindowExposed(open.window.get()));
    // Taken once the window is exposed, so that the placement done on showing isn't mistaken for
    // an effect of the request.
    const QRect before = open->geometry();
    open->showMaximized();
    // Nothing signals that a change did not happen, so the test allows the event loop 50 ms in
    // which a wrong change could show up.
    QTest::qWait(50);
    QVERIFY(!open->isMaximized());
    QCOMPARE(open->geometry(), before);
    // Takes the other route, setting the state directly instead of calling a show function, and
    // asks for full screen.
    open->setWindowState(Qt::WindowFullScreen);
    QTest::qWait(50);
    QVERIFY(!open->isFullScreen());
    QCOMPARE(open->geometry(), before);
}

// Checks the size before and after showing, since the layout runs again on show. For the menu
// items, right() is the last column inside a rectangle, so it has to be less than the width: at a
// width of 300 it may be 299 at most.
void WindowFrameTest::clientAreaHasTheDesignSizeBelowTheMenuBar()
{
    QFETCH(int, window);
    const WindowDesign &d = windowAt(window);
    OpenWindow open(d);
    QCOMPARE(open->designSize(), d.clientSize);
    QCOMPARE(open->clientArea()->size(), d.clientSize); // already before it is shown
    open->show();
    QVERIFY(QTest::qWaitForWindowExposed(open.window.get()));
    QCOMPARE(open->clientArea()->size(), d.clientSize);
    QCOMPARE(open->clientArea()->pos(), QPoint(0, open->menuBar()->height()));
    // The menu bar adds to the height and takes nothing from the client area: with a bar 20 high,
    // a client area of 300 by 200 needs a window of 300 by 220.
    QCOMPARE(open->size(), d.clientSize + QSize(0, open->menuBar()->height()));
    QVERIFY(open->menuBar()->isVisible());
    // Every top-level item of the menu bar is on it, none folded away behind an extension.
    for (QAction *item : open->menuBar()->actions())
        QVERIFY2(!open->menuBar()->actionGeometry(item).isEmpty() &&
                     open->menuBar()->actionGeometry(item).right() < d.clientSize.width(),
                 qPrintable(item->text()));
}

void WindowFrameTest::centredOnTheScreenWhenCreated()
{
    QFETCH(int, window);
    OpenWindow open(windowAt(window));
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // QRect::center() rounds to whole pixels, giving 49 for a span from 0 to 99 whose true middle
    // is 49.5. An offset of one pixel each way is therefore accepted.
    const QPoint offset = open->frameGeometry().center() - centre;
    QVERIFY2(std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1,
             qPrintable(QString("%1, %2 off the centre").arg(offset.x()).arg(offset.y())));
    open->show();
    QVERIFY(QTest::qWaitForWindowExposed(open.window.get()));
    // Measured again because showing the window must not move it off the centre.
    const QPoint shownOffset = open->geometry().center() - centre;
    QVERIFY(std::abs(shownOffset.x()) <= 1 && std::abs(shownOffset.y()) <= 1);
}

// Three windows with three changes each: growing both ways, shrinking both ways, and growing in
// width alone.
void WindowFrameTest::resizingMovesNothingInside_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<QSize>("change");
    for (int w = 0; w < 3; ++w) {
        QTest::addRow("%s/larger", qPrintable(windowAt(w).name)) << w << QSize(120, 90);
        QTest::addRow("%s/smaller", qPrintable(windowAt(w).name)) << w << QSize(-60, -50);
        QTest::addRow("%s/wider only", qPrintable(windowAt(w).name)) << w << QSize(200, 0);
    }
}

// Elements keep their places and sizes; space the window gains shows its background colour.
void WindowFrameTest::resizingMovesNothingInside()
{
    QFETCH(int, window);
    QFETCH(QSize, change);
    const WindowDesign &d = windowAt(window);
    OpenWindow open(d);
    open->show();
    QVERIFY(QTest::qWaitForWindowExposed(open.window.get()));
    // Recorded after exposure, when the layout has settled, so that later differences come from
    // the resize.
    const QMap<QString, QRect> before = elementGeometries(open);
    const QPoint clientAt = open->clientArea()->pos();

    open->resize(open->size() + change);
    QTRY_COMPARE(open->size(), open->size().expandedTo(open->minimumSizeHint()));
    QTest::qWait(20);
    QCOMPARE(open->clientArea()->pos(), clientAt);
    QCOMPARE(elementGeometries(open), before);
    // The client area takes all the height below its own top edge: starting at y = 20 in a window
    // 290 high, it is 270 high.
    QCOMPARE(open->clientArea()->size(), open->size() - QSize(0, clientAt.y()));

    // The shrinking rows gain no space, so there is no new ground to look at.
    if (change.width() > 0) {
        const QImage drawn = open.grabClient();
        const QColor ground = expectedColour(d.background, Scheme::Standard);
        const QPoint farCorner(drawn.width() - 1, drawn.height() - 1);
        QCOMPARE(QColor(drawn.pixel(farCorner)), ground);
        // A point 5 pixels beyond the design's right edge. The widths gained are 120 and 200, so
        // it lies inside the grabbed image.
        const QPoint rightOfDesign(d.clientSize.width() + 5, 2);
        QCOMPARE(QColor(drawn.pixel(rightOfDesign)), ground);
    }
}

// Provides main and the QApplication that the windows need.
QTEST_MAIN(WindowFrameTest)
#include "tst_window_frame.moc"
