// The three windows under a real window manager (openbox, started here on the test's display):
// the frame it adds is centred, and it is never offered, nor made, to maximise a window.

#include "window_fixture.h"
#include "x11_display.h"

#include <QProcess>
#include <QScreen>
#include <QtTest>

namespace {

const WindowDesign &windowAt(int index)
{
    return *design::all()[std::size_t(index)];
}

// Every size and state the window goes through.
class FrameRecorder final : public QObject {
public:
    QList<QSize> sizes;
    bool everMaximised = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *window = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Resize)
            sizes << static_cast<QResizeEvent *>(event)->size();
        if (event->type() == QEvent::WindowStateChange)
            everMaximised |= bool(window->windowState() & Qt::WindowMaximized);
        return false;
    }
};

} // namespace

class WindowManagerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void theFrameIsCentred_data();
    void theFrameIsCentred();
    void maximiseIsNeverOfferedNorDone_data() { theFrameIsCentred_data(); }
    void maximiseIsNeverOfferedNorDone();

private:
    X11Display m_display;
    QTemporaryDir m_dir;
    QProcess m_manager;
};

void WindowManagerTest::initTestCase()
{
    QVERIFY2(m_display.isOpen(), "no X display (run under xvfb-run)");
    QVERIFY2(QGuiApplication::platformName() == "xcb", "the windows must be on the X display");
    m_manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // openbox runs its start-up command once it manages windows.
    QVERIFY(m_dir.isValid());
    const QString started = m_dir.filePath("started");
    m_manager.start(QStringLiteral("openbox"),
                    {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                     QStringLiteral("touch ") + started});
    QVERIFY2(m_manager.waitForStarted(), "openbox is missing (scripts/install-deps installs it)");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 20000);
}

void WindowManagerTest::cleanupTestCase()
{
    m_manager.terminate();
    m_manager.waitForFinished();
}

void WindowManagerTest::theFrameIsCentred_data()
{
    QTest::addColumn<int>("window");
    for (int w = 0; w < 3; ++w)
        QTest::newRow(qPrintable(windowAt(w).name)) << w;
}

void WindowManagerTest::theFrameIsCentred()
{
    QFETCH(int, window);
    OpenWindow open(windowAt(window));
    open->show();
    QVERIFY(QTest::qWaitForWindowExposed(open.window.get()));
    const xcb_window_t client = xcb_window_t(open->winId());
    // The manager has put its frame, title bar and border, around the window; where it does not
    // let the border resize, the frame it draws then is smaller and the window moves into it.
    const auto offCentre = [&] {
        const QRect frame = m_display.frameGeometry(client);
        const QPoint offset = frame.center() - QRect(QPoint(), m_display.screenSize()).center();
        if (frame.height() > open->height() && std::abs(offset.x()) <= 1 &&
            std::abs(offset.y()) <= 1)
            return QString();
        return QString("frame %1,%2 %3x%4 is %5, %6 off the centre")
            .arg(frame.x())
            .arg(frame.y())
            .arg(frame.width())
            .arg(frame.height())
            .arg(offset.x())
            .arg(offset.y());
    };
    QTRY_VERIFY2(offCentre().isEmpty(), qPrintable(offCentre()));
}

void WindowManagerTest::maximiseIsNeverOfferedNorDone()
{
    QFETCH(int, window);
    OpenWindow open(windowAt(window));
    FrameRecorder recorder;
    open->installEventFilter(&recorder);
    open->show();
    QVERIFY(QTest::qWaitForWindowExposed(open.window.get()));
    const xcb_window_t client = xcb_window_t(open->winId());
    QTRY_VERIFY(m_display.atoms(client, "_NET_WM_ALLOWED_ACTIONS").contains("_NET_WM_ACTION_MOVE"));
    QTRY_VERIFY(!m_display.atoms(client, "_NET_WM_ALLOWED_ACTIONS")
                     .contains("_NET_WM_ACTION_MAXIMIZE_VERT"));
    QVERIFY(!m_display.atoms(client, "_NET_WM_ALLOWED_ACTIONS")
                 .contains("_NET_WM_ACTION_MAXIMIZE_HORZ"));
    const QSize shown = open->size();
    recorder.sizes.clear();

    // As a pager or wmctrl would ask; the state asked for after it shows the manager is done.
    m_display.requestStates(client, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    m_display.requestStates(client, "_NET_WM_STATE_ABOVE");
    QTRY_VERIFY(m_display.atoms(client, "_NET_WM_STATE").contains("_NET_WM_STATE_ABOVE"));
    QVERIFY(!m_display.atoms(client, "_NET_WM_STATE").contains("_NET_WM_STATE_MAXIMIZED_VERT"));
    QVERIFY(!m_display.atoms(client, "_NET_WM_STATE").contains("_NET_WM_STATE_MAXIMIZED_HORZ"));
    QCoreApplication::processEvents();
    QVERIFY(!recorder.everMaximised);
    for (const QSize &size : recorder.sizes)
        QCOMPARE(size, shown);
    QCOMPARE(open->size(), shown);
}

QTEST_MAIN(WindowManagerTest)
#include "tst_window_manager.moc"
