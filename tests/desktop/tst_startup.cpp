// The program itself at start-up, watched from the display: the radio window when libmpv can
// be used, only the message box when it cannot, and the exit status after each.

#include "desktop_bus.h"
#include "x11_display.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QProcess>
#include <QtTest>

#include <algorithm>

namespace {

// A desktop's global menu bar, on a private session bus: it counts the windows that would hand
// their menus to it.
class GlobalMenuRegistrar : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.AppMenu.Registrar")
public:
    int registered = 0;

public slots:
    Q_SCRIPTABLE void RegisterWindow(uint, const QDBusObjectPath &) { ++registered; }
    Q_SCRIPTABLE void UnregisterWindow(uint) {}
};

const QString RadioCaption = QStringLiteral("Sonfel－精简友情版 ");
const QString MessageBoxTitle = QStringLiteral("Sonfel");

bool mapsLibmpv(qint64 process)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(process));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libmpv.so.2");
}

// libmpv is opened by the radio's player processes, each its own; never by the radio itself.
bool libraryLoaded(qint64 process)
{
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(process));
    if (!children.open(QIODevice::ReadOnly) || mapsLibmpv(process))
        return false;
    const QList<QByteArray> players = children.readAll().simplified().split(' ');
    return std::any_of(players.begin(), players.end(),
                       [](const QByteArray &player) { return mapsLibmpv(player.toLongLong()); });
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void usableLibraryShowsTheRadioWindow();
    void argumentsChangeNothing();
    void unusableLibraryMapsOnlyTheMessageBox_data();
    void unusableLibraryMapsOnlyTheMessageBox();
    void menusStayInTheWindowUnderAGlobalMenu();

private:
    void start(const QString &libraryPath, const QStringList &arguments = {});

    std::unique_ptr<X11Display> m_display;
    QProcess m_radio;
};

// One connection throughout: the X server resets when its last client leaves.
void StartupTest::initTestCase()
{
    m_display = std::make_unique<X11Display>();
    QVERIFY2(m_display->isOpen(), "no X display (run under xvfb-run)");
}

void StartupTest::init()
{
    m_display->history();
    m_display->forgetHistory();
}

void StartupTest::cleanup()
{
    if (m_radio.state() != QProcess::NotRunning) {
        m_radio.kill();
        m_radio.waitForFinished();
    }
}

void StartupTest::start(const QString &libraryPath, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!libraryPath.isEmpty())
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), libraryPath);
    m_radio.setProcessEnvironment(environment);
    m_radio.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_radio.start(QStringLiteral(SONFEL_PROGRAM), arguments);
    QVERIFY(m_radio.waitForStarted());
}

void StartupTest::usableLibraryShowsTheRadioWindow()
{
    start({});
    QTRY_VERIFY_WITH_TIMEOUT(m_display->mappedWindow(RadioCaption), 20000);
    // libmpv is opened behind the window, in the players' processes.
    QTRY_VERIFY_WITH_TIMEOUT(libraryLoaded(m_radio.processId()), 20000);
    const xcb_window_t radio = m_display->mappedWindow(RadioCaption);
    m_display->requestClose(radio);
    QVERIFY(m_radio.waitForFinished(20000));
    QCOMPARE(m_radio.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_radio.exitCode(), 0);
    QCOMPARE(m_display->history(), QStringList({"map " + RadioCaption, "unmap " + RadioCaption}));
}

// Qt's own options are not taken from the command line: the window still comes on this display,
// under its own caption, and the program ends as it always does.
void StartupTest::argumentsChangeNothing()
{
    start({}, {"-platform", "offscreen", "-qwindowtitle", "HACKED", "-reverse", "-style", "Windows",
               "-display", ":12345", "--unknown"});
    QTRY_VERIFY_WITH_TIMEOUT(m_display->mappedWindow(RadioCaption), 20000);
    m_display->requestClose(m_display->mappedWindow(RadioCaption));
    QVERIFY(m_radio.waitForFinished(20000));
    QCOMPARE(m_radio.exitCode(), 0);
    QCOMPARE(m_display->history(), QStringList({"map " + RadioCaption, "unmap " + RadioCaption}));
}

void StartupTest::unusableLibraryMapsOnlyTheMessageBox_data()
{
    QTest::addColumn<QString>("libraryPath");
    QTest::newRow("no client API") << QStringLiteral(UNUSABLE_MPV_DIR);
    QTest::newRow("a library below it missing") << QStringLiteral(MPV_WITHOUT_DEPENDENCY_DIR);
}

// The radio window could not be created, so it never comes on the screen, not even for the
// moment before the message box.
void StartupTest::unusableLibraryMapsOnlyTheMessageBox()
{
    QFETCH(QString, libraryPath);
    start(libraryPath);
    QTRY_VERIFY_WITH_TIMEOUT(m_display->mappedWindow(MessageBoxTitle), 20000);
    QCOMPARE(m_display->history(), QStringList{"map " + MessageBoxTitle});
    m_display->requestClose(m_display->mappedWindow(MessageBoxTitle));
    QVERIFY(m_radio.waitForFinished(20000));
    QCOMPARE(m_radio.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_radio.exitCode(), 1);
    QCOMPARE(m_display->history(),
             QStringList({"map " + MessageBoxTitle, "unmap " + MessageBoxTitle}));
}

// The menus are the windows' own: a desktop's global menu bar is neither asked for nor given
// them (asking would wait on the bus before the window is drawn).
void StartupTest::menusStayInTheWindowUnderAGlobalMenu()
{
    const QByteArray desktopBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    EngineTest::PrivateSessionBus bus;
    if (!bus.start())
        QSKIP("dbus-daemon would not start");
    GlobalMenuRegistrar registrar;
    {
        QDBusConnection connection =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("menus"));
        QVERIFY(connection.registerObject(QStringLiteral("/com/canonical/AppMenu/Registrar"),
                                          &registrar, QDBusConnection::ExportScriptableSlots));
        QVERIFY(connection.registerService(QStringLiteral("com.canonical.AppMenu.Registrar")));
    }
    start({});
    QTRY_VERIFY_WITH_TIMEOUT(m_display->mappedWindow(RadioCaption), 20000);
    // The players open libmpv after the first paint; the menu bar has long been made by then.
    QTRY_VERIFY_WITH_TIMEOUT(libraryLoaded(m_radio.processId()), 20000);
    QCoreApplication::processEvents();
    QCOMPARE(registrar.registered, 0);
    m_display->requestClose(m_display->mappedWindow(RadioCaption));
    QVERIFY(m_radio.waitForFinished(20000));
    QDBusConnection::disconnectFromBus(QStringLiteral("menus"));
    desktopBus.isNull() ? qunsetenv("DBUS_SESSION_BUS_ADDRESS")
                        : qputenv("DBUS_SESSION_BUS_ADDRESS", desktopBus);
}

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
