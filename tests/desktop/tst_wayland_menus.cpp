// The three windows' menus under a weston whose screen is 1024x800, opened and walked with a
// real pointer (through with-weston-on-x11): where weston puts each menu (read from its scene
// graph) lies on the screen, and the pointer reaches every item of every menu and submenu.
// Weston places a new window anywhere in its work area; the window is dragged by its title bar
// to the corners a user may find it in.

#include "window_fixture.h"

#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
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

// Weston 10 puts a popup where the positioner asks, ignoring its constraint adjustment (slide,
// flip), and Qt cannot know where weston put the window: a menu taller than the room below the
// window's menu bar runs off the screen. Open: the menus do not yet bound themselves.
const char *const MenusNotBounded =
    "weston 10 ignores the popup's constraint adjustment; long menus run off the bottom";

} // namespace

class WaylandMenusTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void everyItemIsReached_data();
    void everyItemIsReached();

private:
    // Checks where weston shows the open menu (noting in m_offScreen where it is off the
    // screen), then moves the pointer onto each item and walks each submenu it opens.
    void walk(QMenu *menu);

    QRect m_output;
    QString m_offScreen; // the first menu weston showed off the screen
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
    QTest::addColumn<int>("corner");   // 0 top left, 1 bottom left, 2 bottom right
    QTest::addColumn<bool>("runsOff"); // the fault, as measured, until it is mended
    for (int w = 0; w < int(design::all().size()); ++w) {
        const QByteArray name = design::all()[size_t(w)]->name.toUtf8();
        // The video window's menus are short enough for any place of the window.
        const bool runsOff = design::all()[size_t(w)]->id != WindowId::VideoWindow;
        QTest::newRow(name + " top left") << w << 0 << false;
        QTest::newRow(name + " bottom left") << w << 1 << runsOff;
        QTest::newRow(name + " bottom right") << w << 2 << runsOff;
    }
}

void WaylandMenusTest::everyItemIsReached()
{
    QFETCH(int, window);
    QFETCH(int, corner);
    QFETCH(bool, runsOff);
    m_offScreen.clear();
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
        QTRY_VERIFY(hover(placed.topLeft() + item) && seen.last == item);
        QVERIFY(pointer({"click", "1"}));
        QTRY_VERIFY(menu->isVisible());
        walk(menu);
        if (QTest::currentTestFailed())
            return;
        if (!m_offScreen.isEmpty())
            break;
        menu->hide();
        QTRY_VERIFY(!placeOf("xdg_popup", menu->size()).isValid());
    }
    if (runsOff)
        QEXPECT_FAIL("", MenusNotBounded, Abort);
    QVERIFY2(m_offScreen.isEmpty(), qPrintable(m_offScreen));
}

void WaylandMenusTest::walk(QMenu *menu)
{
    QRect place;
    QTRY_VERIFY((place = placeOf("xdg_popup", menu->size())).isValid());
    if (!m_output.contains(place)) {
        m_offScreen = QStringLiteral("%1 shown at %2,%3 %4x%5")
                          .arg(menu->title())
                          .arg(place.x())
                          .arg(place.y())
                          .arg(place.width())
                          .arg(place.height());
        return;
    }
    for (QAction *item : menu->actions()) {
        if (item->isSeparator() || !item->isVisible())
            continue;
        const QPoint centre = place.topLeft() + menu->actionGeometry(item).center();
        QTRY_VERIFY2(hover(centre) && menu->activeAction() == item,
                     qPrintable(item->text() + QStringLiteral(" not reached by the pointer")));
        if (QMenu *submenu = item->menu()) {
            QTRY_VERIFY(submenu->isVisible());
            walk(submenu);
            if (QTest::currentTestFailed() || !m_offScreen.isEmpty())
                return;
            // Back onto the parent's item: the submenu stays, the next item closes it.
            QVERIFY(pointerTo(centre));
        }
    }
}

QTEST_MAIN(WaylandMenusTest)
#include "tst_wayland_menus.moc"
