// The three windows' menus under a weston whose screen is 1024x800, opened and walked with a
// real pointer and real keys (through with-weston-on-x11): where weston puts each menu (read
// from its scene graph) lies on the screen, and the pointer and the keys reach every item of
// every menu and submenu, scrolling a menu where it is taller than the window has room for.
// Weston places a new window anywhere in its work area; the window is dragged by its title bar
// to the corners a user may find it in.

#include "window_fixture.h"

#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QStyle>
#include <QtTest>

namespace {

struct View {
    QString role;
    QRect place;
};

// Every surface of this process weston shows, topmost first, as weston-debug reports them.
std::vector<View> viewsOnScreen(QRect *output = nullptr)
{
    QProcess debug;
    debug.start(QStringLiteral("weston-debug"), {QStringLiteral("scene-graph")});
    if (!debug.waitForFinished(5000))
        return {};
    const QString scene = QString::fromUtf8(debug.readAllStandardOutput());
    const QString corners = QStringLiteral("position: \\((-?\\d+), (-?\\d+)\\) -> \\((-?\\d+), "
                                           "(-?\\d+)\\)");
    const auto place = [](const QRegularExpressionMatch &m, int first) {
        return QRect(QPoint(m.captured(first).toInt(), m.captured(first + 1).toInt()),
                     QPoint(m.captured(first + 2).toInt() - 1, m.captured(first + 3).toInt() - 1));
    };
    if (output) {
        const auto m =
            QRegularExpression(QStringLiteral("Output 0 [^\\n]*\\n\\s*") + corners).match(scene);
        *output = m.hasMatch() ? place(m, 1) : QRect();
    }
    std::vector<View> views;
    const QRegularExpression view(QStringLiteral("role ([^,]+), PID %1,[^\\n]*\\n\\s*")
                                      .arg(QCoreApplication::applicationPid()) +
                                  corners);
    for (auto it = view.globalMatch(scene); it.hasNext();) {
        const auto m = it.next();
        views.push_back({m.captured(1), place(m, 2)});
    }
    return views;
}

// Where weston shows the surface of this role and size, or a null rectangle.
QRect placeOf(const QString &role, QSize size)
{
    for (const View &view : viewsOnScreen())
        if (view.role == role && view.place.size() == size)
            return view.place;
    return {};
}

// What reaches a window from the pointer: presses, and where it last moved to.
class PointerSeen : public QObject {
public:
    explicit PointerSeen(QObject *window) { window->installEventFilter(this); }
    int presses = 0;
    QPoint last{-1, -1};

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        presses += event->type() == QEvent::MouseButtonPress;
        if (event->type() == QEvent::MouseMove)
            last = static_cast<QMouseEvent *>(event)->position().toPoint();
        return false;
    }
};

bool pointer(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

bool pointerTo(QPoint at)
{
    return pointer({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
}

// Moves the pointer onto the point by a last step of one pixel: weston picks the surface under
// the pointer as it moves, and one just mapped may not be picked on the first move.
bool hover(QPoint at)
{
    return pointerTo(at + QPoint(1, 0)) && pointerTo(at);
}

bool key(const QString &name)
{
    return pointer({QStringLiteral("key"), name});
}

// How far a menu's items start inside it, and the height of the arrows of a menu that scrolls.
int menuEdge(const QMenu *menu)
{
    return menu->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu) +
           menu->style()->pixelMetric(QStyle::PM_MenuVMargin, nullptr, menu);
}

int arrowHeight(const QMenu *menu)
{
    return menu->style()->pixelMetric(QStyle::PM_MenuScrollerHeight, nullptr, menu);
}

// Points at the item as a user does: on it where the menu shows it, otherwise on the arrow
// towards it, which scrolls the menu while the pointer rests there. True once it is active.
class ItemPointer {
public:
    ItemPointer(QMenu *menu, QPoint menuOnScreen) : m_menu(menu), m_origin(menuOnScreen) {}

    bool reach(QAction *item)
    {
        const int near = menuEdge(m_menu) + arrowHeight(m_menu);
        QPoint to = m_menu->actionGeometry(item).center();
        if (to.y() > m_menu->height() - near)
            to.setY(
                std::min(to.y(), m_menu->height() - menuEdge(m_menu) - arrowHeight(m_menu) / 2));
        else if (to.y() < near)
            to.setY(std::max(to.y(), menuEdge(m_menu) + arrowHeight(m_menu) / 2));
        // Moving again while on an arrow would restart its scrolling.
        if (to != std::exchange(m_at, to) && !hover(m_origin + to))
            return false;
        return m_menu->activeAction() == item;
    }

private:
    QMenu *m_menu;
    QPoint m_origin;
    QPoint m_at{-1, -1};
};

} // namespace

class WaylandMenusTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void everyItemIsReached_data();
    void everyItemIsReached();

private:
    // Checks that weston shows the open menu on the screen, then moves the pointer onto each
    // item and walks each submenu it opens.
    void walk(QMenu *menu);
    // Checks that weston shows the open menu on the screen, then goes down its items by key,
    // each shown once chosen, and into and out of each submenu.
    void walkByKeys(QMenu *menu);

    QRect m_output;
};

void WaylandMenusTest::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName().startsWith("wayland"),
             "run through with-weston-on-x11");
    viewsOnScreen(&m_output);
    QCOMPARE(m_output, QRect(0, 0, 1024, 800));
}

void WaylandMenusTest::init()
{
    // Weston's pointer follows the X pointer's moves from where it is, within the screen:
    // both are at 0,0 after this.
    QVERIFY(pointerTo({0, 0}));
}

void WaylandMenusTest::everyItemIsReached_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("corner"); // 0 top left, 1 bottom left, 2 bottom right
    for (int w = 0; w < int(design::all().size()); ++w) {
        const QByteArray name = design::all()[size_t(w)]->name.toUtf8();
        QTest::newRow(name + " top left") << w << 0;
        QTest::newRow(name + " bottom left") << w << 1;
        QTest::newRow(name + " bottom right") << w << 2;
    }
}

void WaylandMenusTest::everyItemIsReached()
{
    QFETCH(int, window);
    QFETCH(int, corner);
    OpenWindow open(*design::all()[size_t(window)]);
    open->show();
    QVERIFY(QTest::qWaitForWindowExposed(open.window.get()));
    QRect placed;
    QTRY_VERIFY((placed = placeOf("xdg_toplevel", open->size())).isValid());

    // Drag the window by its title bar until it touches the chosen corner of the screen.
    auto *title = open->findChild<QWidget *>(QStringLiteral("titleBar"));
    QVERIFY(title);
    const QPoint grip = title->mapTo(open.window.get(), QPoint(8, title->height() / 2));
    const QPoint target(corner == 2 ? m_output.right() + 1 - placed.width() : 0,
                        corner == 0 ? 32 : m_output.bottom() + 1 - placed.height());
    PointerSeen seen(open->windowHandle());
    QTRY_VERIFY(hover(placed.topLeft() + grip) && seen.last == grip);
    QVERIFY(pointer({"mousedown", "1"}));
    QTRY_COMPARE(seen.presses, 1); // weston moves the window once it is asked to
    QVERIFY(pointerTo(target + grip + QPoint(1, 1)));
    QVERIFY(pointerTo(target + grip));
    QVERIFY(pointer({"mouseup", "1"}));
    QTRY_COMPARE((placed = placeOf("xdg_toplevel", open->size())).topLeft(), target);

    QMenuBar *bar = open->menuBar();
    for (QAction *top : bar->actions()) {
        QMenu *menu = top->menu();
        if (!menu)
            continue;
        const QPoint item = bar->mapTo(open.window.get(), bar->actionGeometry(top).center());
        // Once walked by the pointer, once by the keys, each time opened by a click.
        for (auto walker : {&WaylandMenusTest::walk, &WaylandMenusTest::walkByKeys}) {
            QTRY_VERIFY(hover(placed.topLeft() + item) && seen.last == item);
            QVERIFY(pointer({"click", "1"}));
            QTRY_VERIFY(menu->isVisible());
            (this->*walker)(menu);
            if (QTest::currentTestFailed())
                return;
            menu->hide();
            QTRY_VERIFY(!placeOf("xdg_popup", menu->size()).isValid());
        }
    }
}

void WaylandMenusTest::walk(QMenu *menu)
{
    QRect place;
    QTRY_VERIFY((place = placeOf("xdg_popup", menu->size())).isValid());
    QVERIFY2(m_output.contains(place), qPrintable(QStringLiteral("%1 shown at %2,%3 %4x%5")
                                                      .arg(menu->title())
                                                      .arg(place.x())
                                                      .arg(place.y())
                                                      .arg(place.width())
                                                      .arg(place.height())));
    ItemPointer pointing(menu, place.topLeft());
    for (QAction *item : menu->actions()) {
        if (item->isSeparator() || !item->isVisible())
            continue;
        QTRY_VERIFY2(pointing.reach(item),
                     qPrintable(item->text() + QStringLiteral(" not reached by the pointer")));
        QVERIFY2(menu->rect().contains(menu->actionGeometry(item)),
                 qPrintable(item->text() + QStringLiteral(" not shown whole")));
        if (QMenu *submenu = item->menu()) {
            const QPoint centre = place.topLeft() + menu->actionGeometry(item).center();
            QTRY_VERIFY(submenu->isVisible());
            walk(submenu);
            if (QTest::currentTestFailed())
                return;
            // Back onto the parent's item: the submenu stays, the next item closes it.
            QVERIFY(pointerTo(centre));
        }
    }
}

void WaylandMenusTest::walkByKeys(QMenu *menu)
{
    QRect place;
    QTRY_VERIFY((place = placeOf("xdg_popup", menu->size())).isValid());
    QVERIFY2(m_output.contains(place),
             qPrintable(menu->title() + QStringLiteral(" off the screen")));
    for (QAction *item : menu->actions()) {
        if (item->isSeparator() || !item->isVisible())
            continue;
        // A submenu opened by key starts on its first item, a menu opened by the pointer on
        // none.
        if (menu->activeAction() != item)
            QVERIFY(key(QStringLiteral("Down")));
        QTRY_VERIFY2(menu->activeAction() == item,
                     qPrintable(item->text() + QStringLiteral(" not reached by the keys")));
        QTRY_VERIFY2(menu->rect().contains(menu->actionGeometry(item)),
                     qPrintable(item->text() + QStringLiteral(" chosen by key but not shown")));
        if (QMenu *submenu = item->menu()) {
            // Held until weston shows the submenu: weston grants a popup's grab only for the
            // key still held (a user's press lasts long enough, xdotool's tap may not).
            QVERIFY(pointer({QStringLiteral("keydown"), QStringLiteral("Right")}));
            QTRY_VERIFY(submenu->isVisible() && placeOf("xdg_popup", submenu->size()).isValid());
            QVERIFY(pointer({QStringLiteral("keyup"), QStringLiteral("Right")}));
            walkByKeys(submenu);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(key(QStringLiteral("Left")));
            QTRY_VERIFY(!submenu->isVisible());
        }
    }
}

QTEST_MAIN(WaylandMenusTest)
#include "tst_wayland_menus.moc"
