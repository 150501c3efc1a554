// The three windows as clients of a Wayland compositor (headless weston, started by
// with-weston): they show at their design size under a title bar of their own that offers no
// maximise, their menus open, the video window's picture is drawn, and a maximise or full
// screen the compositor makes anyway is taken back.

#include "engine_test_support.h"
#include "http_test_server.h"
#include "playback_session.h"
#include "video_display.h"
#include "video_view.h"
#include "window_designs.h"
#include "window_factory.h"

#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QtTest>

namespace {

class NoEvents final : public WindowEvents {
public:
    void itemChosen(WindowId, const QString &) override {}
    void clipButtonPressed(WindowId, ClipButton) override {}
};

class QuietEngines final : public EngineFactory {
public:
    EngineCreation create(EngineKind kind, QWidget *parent) override
    {
        if (kind == EngineKind::VideoEngine)
            return std::unique_ptr<MediaEngine>(EngineTest::makeVideoEngine(parent));
        return std::unique_ptr<MediaEngine>(EngineTest::makeAudioEngine(parent));
    }
};

const WindowDesign &windowAt(int index)
{
    return *design::all()[std::size_t(index)];
}

} // namespace

class WaylandTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowsShowWithTheirMenus_data();
    void windowsShowWithTheirMenus();
    void titleBarOffersNoMaximise_data() { windowsShowWithTheirMenus_data(); }
    void titleBarOffersNoMaximise();
    void enlargementIsTakenBack_data();
    void enlargementIsTakenBack();
    void titleBarCloses();
    void videoPictureIsDrawn();

private:
    std::unique_ptr<CatalogueWindow> open(int index);
    // The window opened and shown, once the compositor has exposed it; null otherwise.
    std::unique_ptr<CatalogueWindow> openShown(int index);
    // Opens the bar's first menu; once it is on the screen, the compositor has answered every
    // request made before.
    static bool firstMenuOpens(CatalogueWindow *window);

    QuietEngines m_engines;
    NoEvents m_events;
    QTemporaryDir m_dir;
    TestHttp::Server m_server;
};

void WaylandTest::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName().startsWith("wayland"),
             "run through with-weston (QT_QPA_PLATFORM=wayland)");
    QVERIFY(m_dir.isValid());
    const QString wmv = m_dir.filePath("bars.wmv");
    QVERIFY(EngineTest::makeTestWmv(wmv, 20));
    QFile file(wmv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_server.route("/tv/bars.wmv", TestHttp::Reply::ok(file.readAll(), "video/x-ms-wmv"));
    QVERIFY(m_server.listen());
}

std::unique_ptr<CatalogueWindow> WaylandTest::open(int index)
{
    WindowCreation created = createWindow(windowAt(index).id, m_engines, m_events);
    auto *window = std::get_if<std::unique_ptr<CatalogueWindow>>(&created);
    return window ? std::move(*window) : nullptr;
}

std::unique_ptr<CatalogueWindow> WaylandTest::openShown(int index)
{
    std::unique_ptr<CatalogueWindow> window = open(index);
    if (!window)
        return nullptr;
    window->show();
    return QTest::qWaitForWindowExposed(window.get()) ? std::move(window) : nullptr;
}

bool WaylandTest::firstMenuOpens(CatalogueWindow *window)
{
    QMenuBar *bar = window->menuBar();
    QAction *first = bar->actions().constFirst();
    if (!first->menu())
        return false;
    first->menu()->popup(bar->mapToGlobal(bar->actionGeometry(first).bottomLeft()));
    const bool shown = QTest::qWaitForWindowExposed(first->menu());
    first->menu()->hide();
    return shown && !first->menu()->actions().isEmpty();
}

void WaylandTest::windowsShowWithTheirMenus_data()
{
    QTest::addColumn<int>("window");
    for (int w = 0; w < 3; ++w)
        QTest::newRow(qPrintable(windowAt(w).name)) << w;
}

void WaylandTest::windowsShowWithTheirMenus()
{
    QFETCH(int, window);
    auto shown = openShown(window);
    QVERIFY(shown);
    QCOMPARE(shown->clientArea()->size(), windowAt(window).clientSize);
    // Qt's own decoration is not drawn; the window's title bar sits above its menu bar.
    QVERIFY(shown->windowHandle()->frameMargins().isNull());
    auto *bar = shown->findChild<QWidget *>(QStringLiteral("titleBar"));
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(bar->geometry().bottom() + 1, shown->menuBar()->geometry().top());
    QCOMPARE(bar->width(), shown->width());
    QVERIFY(firstMenuOpens(shown.get()));
}

void WaylandTest::titleBarOffersNoMaximise()
{
    QFETCH(int, window);
    auto shown = openShown(window);
    QVERIFY(shown);
    auto *bar = shown->findChild<QWidget *>(QStringLiteral("titleBar"));
    QVERIFY(bar);
    QStringList buttons;
    for (const QToolButton *button : bar->findChildren<QToolButton *>())
        buttons << button->objectName();
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"close", "minimise"}));
    // A double click on a title bar maximises under many decorations; here it asks nothing.
    const QSize before = shown->size();
    QTest::mouseDClick(bar, Qt::LeftButton, {}, QPoint(20, bar->height() / 2));
    QVERIFY(firstMenuOpens(shown.get()));
    QCOMPARE(shown->windowHandle()->windowStates(), Qt::WindowNoState);
    QCOMPARE(shown->size(), before);
}

void WaylandTest::enlargementIsTakenBack_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<Qt::WindowState>("state");
    for (int w = 0; w < 3; ++w) {
        const QByteArray name = windowAt(w).name.toUtf8();
        QTest::newRow(name + " maximised") << w << Qt::WindowMaximized;
        QTest::newRow(name + " full screen") << w << Qt::WindowFullScreen;
    }
}

// The compositor enlarges the window (here at the client's request, as weston's own key
// binding would on its own); the window goes back to its design size, and the compositor
// agrees: a protocol error would end the connection and the test with it.
void WaylandTest::enlargementIsTakenBack()
{
    QFETCH(int, window);
    QFETCH(Qt::WindowState, state);
    auto shown = openShown(window);
    QVERIFY(shown);
    const QSize before = shown->size();
    QSignalSpy resized(shown->windowHandle(), &QWindow::widthChanged);
    shown->windowHandle()->setWindowStates(state);
    QTRY_VERIFY(!resized.isEmpty()); // the compositor's enlarged size
    QTRY_COMPARE(shown->size(), before);
    QVERIFY(firstMenuOpens(shown.get()));
    QCOMPARE(shown->size(), before);
    QCOMPARE(shown->windowHandle()->windowStates(), Qt::WindowNoState);
    QCOMPARE(shown->clientArea()->size(), windowAt(window).clientSize);
}

void WaylandTest::titleBarCloses()
{
    CatalogueWindow *shown = open(0).release(); // it deletes itself once closed
    QVERIFY(shown);
    QSignalSpy destroyed(shown, &QObject::destroyed);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    auto *close = shown->findChild<QToolButton *>(QStringLiteral("close"));
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!shown->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(destroyed.count(), 1);
}

void WaylandTest::videoPictureIsDrawn()
{
    auto shown = openShown(1);
    QVERIFY(shown);
    auto *engine = static_cast<VideoEngine *>(shown->tuningTarget().videoEngine);
    QVERIFY(!engine->setAddress(m_server.url("/tv/bars.wmv").toString()));
    QTRY_VERIFY_WITH_TIMEOUT(engine->session()->decodedSeconds() >= 1.0, 15000);
    QVERIFY(engine->display()->statusLine().startsWith(QStringLiteral("正在播放")));
    VideoView *view = engine->display()->view();
    QVERIFY(view->isVisible());
    // The frames are drawn with the window and go on reaching it.
    QTRY_VERIFY_WITH_TIMEOUT(view->isReady(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(view->framesPainted() > 0, 5000);
    const int painted = view->framesPainted();
    QTRY_VERIFY_WITH_TIMEOUT(view->framesPainted() >= painted + 10, 15000);
}

QTEST_MAIN(WaylandTest)
#include "tst_wayland.moc"
