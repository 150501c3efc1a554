// The engines against a session bus that takes the connection and never answers, as a stopped
// bus daemon does: they play, the window never waits for the bus, an engine may go while its
// connection hangs, and each becomes a player on the bus once the bus answers.

#include "audio_display.h"
#include "desktop_bus.h"
#include "engine_test_support.h"
#include "file_reply.h"
#include "gui_watch.h"
#include "http_test_server.h"
#include "mpris_player.h"
#include "playback_session.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace EngineTest;

namespace {

constexpr qint64 LongestEventMs = 50;
const QString Prefix = QStringLiteral("org.mpris.MediaPlayer2.Sonfel.");
// Set in the environment of the copy of this test that ends while its connection hangs.
const char *const EndWhileHeld = "SONFEL_TEST_END_WHILE_HELD";

// A local song served over HTTP, for as long as the fixture lives.
class SongServer {
public:
    bool start()
    {
        const QString path = m_dir.filePath(QStringLiteral("song.mp3"));
        QFile file(path);
        if (!m_dir.isValid() || !m_server.listen() || !makeToneMp3(path, 440, 30) ||
            !file.open(QIODevice::ReadOnly))
            return false;
        m_server.route("/song.mp3", servedFile(file.readAll(), "audio/mpeg"));
        return true;
    }
    QString song() const { return m_server.url(QStringLiteral("/song.mp3")).toString(); }

private:
    QTemporaryDir m_dir;
    TestHttp::Server m_server;
};

MprisPlayer *playerOf(MediaEngine *engine)
{
    return engine->element()->findChild<MprisPlayer *>();
}

} // namespace

class EngineBusTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void playsWhileTheBusHangs();
    void appearsOnceTheBusAnswers();
    void engineGoesWhileItsConnectionHangs();
    void endsWhileTheBusHangs();

private:
    // Plays the song while the GUI is watched; false when it did not reach 正在播放 and decode.
    bool playWatched(AudioEngine *engine);
    void verifyNoLongEvent();
    QStringList ourNames() const;
    // Connections the bus took in this test.
    int taken() const;

    PrivateSessionBus m_bus;
    HeldSessionBus m_held;
    int m_takenBefore = 0;
    QDBusConnection m_checker{QString()};
    SongServer m_songs;
    QWidget m_window;
    GuiWatch m_gui;
};

void EngineBusTest::initTestCase()
{
    QVERIFY(m_bus.start());
    QVERIFY(m_held.start(m_bus.socketPath()));
    // Qt's accessibility bridge connects on the GUI thread when a window first shows: it does
    // so through the bus let go, as does the test's own view of the real bus.
    m_held.letGo();
    m_window.setWindowTitle(QStringLiteral("测试窗口"));
    m_window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    m_checker = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("checker"));
    QVERIFY(m_checker.isConnected());
    QVERIFY(m_songs.start());
}

void EngineBusTest::init()
{
    m_held.hold();
    m_takenBefore = m_held.taken();
}

// Whatever connection still hangs goes on, so that the next test's is made afresh.
void EngineBusTest::cleanup()
{
    m_held.letGo();
}

int EngineBusTest::taken() const
{
    return m_held.taken() - m_takenBefore;
}

bool EngineBusTest::playWatched(AudioEngine *engine)
{
    m_gui.start();
    if (engine->setAddress(m_songs.song()) || engine->play())
        return false;
    const auto playing = [&] {
        return engine->display()->stateLine() == QStringLiteral("正在播放") &&
               engine->session()->decodedSeconds() >= 1.0;
    };
    for (int waited = 0; waited < 10000 && !playing(); waited += 20)
        QTest::qWait(20);
    m_gui.stop();
    return playing();
}

void EngineBusTest::verifyNoLongEvent()
{
    qInfo("longest GUI event %lld ms (%s)", m_gui.longestEventMs(),
          qPrintable(m_gui.longestEventName()));
    QVERIFY2(m_gui.longestEventMs() < LongestEventMs,
             qPrintable(QStringLiteral("the GUI thread spent %1 ms on one event (%2)")
                            .arg(m_gui.longestEventMs())
                            .arg(m_gui.longestEventName())));
}

QStringList EngineBusTest::ourNames() const
{
    return m_checker.interface()->registeredServiceNames().value().filter(Prefix);
}

void EngineBusTest::playsWhileTheBusHangs()
{
    auto engine = makeAudioEngine(&m_window);
    QVERIFY(playWatched(engine.get()));
    verifyNoLongEvent();
    QTRY_COMPARE(taken(), 1);
    QVERIFY(playerOf(engine.get())->serviceName().isEmpty());
}

void EngineBusTest::appearsOnceTheBusAnswers()
{
    auto engine = makeAudioEngine(&m_window);
    QVERIFY(playWatched(engine.get()));
    verifyNoLongEvent();
    QTRY_COMPARE(taken(), 1);
    QVERIFY(ourNames().isEmpty());

    m_held.letGo();
    MprisPlayer *player = playerOf(engine.get());
    QTRY_VERIFY(!player->serviceName().isEmpty());
    QTRY_COMPARE(ourNames(), QStringList{player->serviceName()});
    const QDBusMessage reply = m_checker.call(
        QDBusMessage::createMethodCall(
            player->serviceName(), QStringLiteral("/org/mpris/MediaPlayer2"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"))
            << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus"),
        QDBus::BlockWithGui, 5000);
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant().toString(),
             QStringLiteral("Playing"));
}

void EngineBusTest::engineGoesWhileItsConnectionHangs()
{
    auto gone = makeAudioEngine(&m_window);
    QVERIFY(playWatched(gone.get()));
    QTRY_COMPARE(taken(), 1);

    // Destroyed in an event of its own, so that the watch times it too.
    auto engine = makeAudioEngine(&m_window);
    QTimer::singleShot(0, this, [&] { gone.reset(); });
    QVERIFY(playWatched(engine.get()));
    QVERIFY(!gone);
    verifyNoLongEvent();

    // The engine that went has its greeting answered and connects no further; the other
    // greets, connects and is published.
    m_held.letGo();
    MprisPlayer *player = playerOf(engine.get());
    QTRY_VERIFY(!player->serviceName().isEmpty());
    QCOMPARE(taken(), 3);
    QTRY_COMPARE(ourNames(), QStringList{player->serviceName()});
}

// A copy of this test ends while its engine's connection hangs: it ends at once, without a
// crash.
void EngineBusTest::endsWhileTheBusHangs()
{
    QProcess copy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(EndWhileHeld), QStringLiteral("1"));
    // Offscreen, so that no accessibility bridge waits for this bus as the copy's window shows.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    copy.setProcessEnvironment(environment);
    copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    copy.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(copy.waitForStarted());
    QElapsedTimer sinceHeld;
    while (!copy.canReadLine() && copy.waitForReadyRead(30000)) {
    }
    QCOMPARE(copy.readLine().trimmed(), QByteArray("ending"));
    sinceHeld.start();
    QVERIFY(copy.waitForFinished(60000));
    qInfo("the copy ended %lld ms after its connection was left hanging", sinceHeld.elapsed());
    QCOMPARE(taken(), 1);
    QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
    QCOMPARE(copy.exitCode(), 0);
    QVERIFY(sinceHeld.elapsed() < 5000);
}

// The copy: an engine plays against the test's bus, which holds its connection, and the
// program ends.
static int endWhileHeld(int argc, char **argv)
{
    QApplication app(argc, argv);
    SongServer songs;
    if (!songs.start())
        return 2;
    QWidget window;
    auto engine = makeAudioEngine(&window);
    engine->setAddress(songs.song());
    engine->play();
    QElapsedTimer clock;
    clock.start();
    while (engine->session()->decodedSeconds() < 0.5 && clock.elapsed() < 10000)
        QTest::qWait(20);
    if (engine->session()->decodedSeconds() < 0.5)
        return 3;
    QTextStream(stdout) << "ending" << Qt::endl;
    return 0;
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(EndWhileHeld))
        return endWhileHeld(argc, argv);
    TimedApplication app(argc, argv);
    EngineBusTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_engine_bus.moc"
