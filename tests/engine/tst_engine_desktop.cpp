// The engines on the desktop, against a real dbus-daemon and a real PulseAudio started by the
// test: each engine with a source is an MPRIS player of its own that a D-Bus client drives as
// the engine's own controls would, and the sound server lists its streams under Sonfel's name.

#include "audio_display.h"
#include "desktop_bus.h"
#include "engine_test_support.h"
#include "file_reply.h"
#include "http_test_server.h"
#include "media_engine.h"
#include "mpris_player.h"
#include "playback_session.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

using namespace EngineTest;

namespace {

// MPRIS fixes this object path and the interface names below, so every player answers at the same
// path and only the bus name tells two engines apart.
const QString Path = QStringLiteral("/org/mpris/MediaPlayer2");
const QString Root = QStringLiteral("org.mpris.MediaPlayer2");
const QString Player = QStringLiteral("org.mpris.MediaPlayer2.Player");

// The interface is a parameter because transport calls go to the player interface while properties
// are read and set through org.freedesktop.DBus.Properties. An error comes back as an ordinary
// message of another type, so a caller that drops the reply has to check the effect on the session
// instead.
QDBusMessage callOn(const QString &service, const QString &interface, const QString &method,
                    const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, Path, interface, method);
    call.setArguments(arguments);
    // The player that answers is a child of an element in this same process and thread, so the
    // wait has to keep the event loop running. The cost is that timers and signals are delivered
    // during the call, and the session may have moved on when it returns.
    return QDBusConnection::sessionBus().call(call, QDBus::BlockWithGui, 5000);
}

QVariant busProperty(const QString &service, const QString &interface, const QString &name)
{
    const QDBusMessage reply = callOn(service, QStringLiteral("org.freedesktop.DBus.Properties"),
                                      QStringLiteral("Get"), {interface, name});
    // Without a usable reply the result is an invalid QVariant, which reads as an empty string,
    // false, zero or an empty map, so a polling check simply tries again.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Properties.Get wraps its answer in a D-Bus variant, which has to be unwrapped before the
    // value itself can be looked at.
    QVariant value = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
    // Qt hands over a map nested in a variant as a QDBusArgument not yet read out. Metadata is the
    // property read here that needs this step; strings, booleans and numbers arrive ready to use.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value;
}

QVariantMap metadata(const QString &service)
{
    return busProperty(service, Player, QStringLiteral("Metadata")).toMap();
}

// Every PropertiesChanged signal of one player, as a D-Bus client hears it.
class ChangeRecorder : public QObject {
    Q_OBJECT
public:
    // The recorder hears only what is sent after it is made, and it subscribes by bus name, so it
    // needs the name that busName() returns. The slot's parameters must keep matching the
    // signal's: an interface name, a map and a list of names.
    explicit ChangeRecorder(const QString &service)
    {
        QDBusConnection::sessionBus().connect(service, Path,
                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                              QStringLiteral("PropertiesChanged"), this,
                                              SLOT(changed(QString, QVariantMap, QStringList)));
    }
    // This counts signals, not properties: one signal that tells three properties adds one.
    qsizetype changeCount() const { return m_changes.size(); }
    // The values told for name, in order.
    QVariantList told(const QString &name) const
    {
        QVariantList values;
        for (const QVariantMap &change : m_changes)
            if (change.contains(name))
                values << change.value(name);
        return values;
    }

public slots:
    // The signal comes from the same path for each interface there, so changes of other interfaces
    // are dropped. The list of properties invalidated without a value is not recorded.
    void changed(const QString &interface, const QVariantMap &properties, const QStringList &)
    {
        if (interface == Player)
            m_changes << properties;
    }

private:
    QList<QVariantMap> m_changes;
};

} // namespace

// The tests share one bus, one sound server, one HTTP server and one window, all set up in
// initTestCase(). Each test makes its own engine, gives it an address, waits with busName() and
// decodes() until it is published and heard, then drives it from one side and checks the other.
// The engine is a local, so it is gone before the next test starts. Members are destroyed in
// reverse order, so the window goes first and the bus last.
class EngineDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void publishesEachEngineWithASource();
    void transportActsAsTheEngineControls();
    void liveStreamPauseStops();
    void volumeGoesBothWays();
    void clipListSteps();
    void seeksWhereTheClipCanSeek();
    void soundServerNamesSonfel();
    void serverTextReachesTheBusInert_data();
    void serverTextReachesTheBusInert();

private:
    QString song(int number) const;
    std::unique_ptr<AudioEngine> audioEngine();
    // The engine's bus name, once it is on the bus.
    static QString busName(QWidget *element);
    static bool decodes(PlaybackSession *session, double seconds);

    PrivateSessionBus m_bus;
    PrivateSoundServer m_sound;
    QTemporaryDir m_dir;
    TestHttp::Server m_server;
    // Its caption is part of each player's identity, and its NowPlayingProperty becomes the album
    // name, so a test that changes either must put it back.
    QWidget m_window;
};

void EngineDesktopTest::initTestCase()
{
    // The bus has to come first: Qt makes the shared sessionBus() connection at its first use and
    // keeps it, so anything that asked earlier would be tied to another bus.
    QVERIFY(m_bus.start());
    QVERIFY(m_sound.start());
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.listen());
    // Three songs of 30 seconds at 440, 660 and 880 Hz. The files stay in m_dir, where song1.mp3
    // is read again for the live station and for the hostile titles.
    for (int i = 1; i <= 3; ++i) {
        const QByteArray mp3 =
            toneMp3Bytes(m_dir.filePath(QStringLiteral("song%1.mp3").arg(i)), 220 * (i + 1), 30);
        QVERIFY(!mp3.isEmpty());
        m_server.route("/music/song" + QByteArray::number(i) + ".mp3",
                       servedFile(mp3, "audio/mpeg"));
    }
    // Only the first line carries a title, so clipListSteps() sees both cases: a clip named by its
    // list, and clips that fall back to their file names.
    m_server.route("/music/album.ram",
                   TestHttp::Reply::ok(song(1).toUtf8() + "?title=One\r\n" + song(2).toUtf8() +
                                           "\r\n" + song(3).toUtf8() + "\r\n",
                                       "audio/x-pn-realaudio"));
    // A 128 kbit/s station, paced in real time, without end, with a stream title.
    QFile live(m_dir.filePath(QStringLiteral("song1.mp3")));
    QVERIFY(live.open(QIODevice::ReadOnly));
    m_server.route("/live",
                   TestHttp::Reply::icyStation(live.readAll(), {QStringLiteral("晚间新闻")}));
    // A clip whose metafile names it: the display, the desktop and the mixer say that name.
    m_server.route(
        "/music/titled.asx",
        TestHttp::Reply::ok("<asx version=\"3.0\"><entry><title>片名</title><ref href=\"" +
                                song(3).toUtf8() + "\"/></entry></asx>",
                            "video/x-ms-asf"));
    m_window.setWindowTitle(QStringLiteral("测试窗口"));
    m_window.show();
}

QString EngineDesktopTest::song(int number) const
{
    return m_server.url(QStringLiteral("/music/song%1.mp3").arg(number)).toString();
}

std::unique_ptr<AudioEngine> EngineDesktopTest::audioEngine()
{
    // Only the output differs from the quiet settings: the streams must reach the test's own
    // PulseAudio to be listed there.
    EngineSettings settings = quietSettings();
    settings.audioOutput = QStringLiteral("pulse");
    return makeAudioEngine(&m_window, settings);
}

// An element without a player gives an empty name at once; otherwise the wait is 250 rounds of 20
// ms, about five seconds. The event loop runs in between, so that registration can go on.
QString EngineDesktopTest::busName(QWidget *element)
{
    auto *player = element->findChild<MprisPlayer *>();
    if (!player)
        return {};
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    for (int waited = 0; waited < 5000; waited += 20) {
        // Both are asked for: the player must know its name, and the bus must confirm that it is
        // owned, or a call made right afterwards could find nobody there.
        if (!player->serviceName().isEmpty() && bus->isServiceRegistered(player->serviceName()))
            return player->serviceName();
        QTest::qWait(20);
    }
    return {};
}

// Waits for sound gained since the call, not for a total, so it also proves that playback goes on
// after a step or a pause. Called with 1.0 when 3.2 seconds have been decoded, it returns true at
// 4.2; it gives up after about ten seconds.
bool EngineDesktopTest::decodes(PlaybackSession *session, double seconds)
{
    const double from = session->decodedSeconds();
    for (int waited = 0; waited < 10000; waited += 20) {
        if (session->decodedSeconds() >= from + seconds)
            return true;
        QTest::qWait(20);
    }
    return false;
}

void EngineDesktopTest::publishesEachEngineWithASource()
{
    auto audio = audioEngine();
    auto video = makeVideoEngine(&m_window);
    QVERIFY(audio && video);
    // An absence is checked next, so a name published by mistake gets time to appear first.
    QTest::qWait(200);
    const QString prefix = QStringLiteral("org.mpris.MediaPlayer2.Sonfel.");
    // The list is fetched from the bus at each call, so it can be compared before and after the
    // engines get a source.
    const auto ours = [&] {
        QStringList names = QDBusConnection::sessionBus().interface()->registeredServiceNames();
        return names.filter(prefix);
    };
    QVERIFY2(ours().isEmpty(), "an engine without a source is no player");

    // The video engine is hidden, as the radio window's is, and still heard: it is a player too.
    QVERIFY(!video->setVisible(false));
    // The list's type is spelled out because the two pointers have different types and none could
    // be deduced. setAddress() and play() return something that tests false on success, hence the
    // negations here and in the other tests.
    for (MediaEngine *engine : std::initializer_list<MediaEngine *>{audio.get(), video.get()}) {
        QVERIFY(!engine->setAddress(song(1)));
        QVERIFY(!engine->play());
    }
    const QString audioName = busName(audio->element());
    const QString videoName = busName(video->element());
    // The process id keeps two running programs apart, and what follows the dot keeps the engines
    // of one program apart: process 4321 gives names that begin with
    // org.mpris.MediaPlayer2.Sonfel.instance4321.
    QVERIFY(audioName.startsWith(
        prefix + QStringLiteral("instance%1.").arg(QCoreApplication::applicationPid())));
    QVERIFY(!videoName.isEmpty() && videoName != audioName);
    QCOMPARE(ours().size(), 2);

    for (const QString &name : {audioName, videoName}) {
        const QString identity = busProperty(name, Root, QStringLiteral("Identity")).toString();
        QVERIFY2(identity.contains(u"Sonfel") && identity.contains(u"测试窗口"),
                 qPrintable(identity));
        QCOMPARE(busProperty(name, Root, QStringLiteral("DesktopEntry")).toString(),
                 QStringLiteral("local.sonfel.Sonfel"));
    }
    // Both identities hold the program's name and the same caption, so something more has to
    // differ for a user to choose between them.
    QVERIFY(busProperty(audioName, Root, QStringLiteral("Identity")) !=
            busProperty(videoName, Root, QStringLiteral("Identity")));
    QVERIFY(decodes(video->session(), 1.0));
    QTRY_COMPARE(busProperty(videoName, Player, QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Playing"));
    callOn(videoName, Player, QStringLiteral("Stop"));
    QTRY_COMPARE(video->session()->status().state, PlaybackState::Stopped);

    audio.reset();
    // Destroying the engine must give up its name. The bus handles that in its own time, so the
    // check polls.
    QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(audioName));
}

void EngineDesktopTest::transportActsAsTheEngineControls()
{
    auto engine = audioEngine();
    QVERIFY(!engine->setAddress(song(1)));
    QVERIFY(!engine->play());
    const QString name = busName(engine->element());
    QVERIFY(!name.isEmpty());
    ChangeRecorder recorder(name);
    PlaybackSession *session = engine->session();
    QVERIFY(decodes(session, 1.0));
    QCOMPARE(busProperty(name, Player, QStringLiteral("PlaybackStatus")).toString(),
             QStringLiteral("Playing"));
    QCOMPARE(metadata(name).value(QStringLiteral("xesam:title")).toString(),
             QStringLiteral("song1.mp3"));
    // The time moves several times a second; once the clip's length has held (and it can
    // seek), the properties told do not change with it.
    QTRY_VERIFY(busProperty(name, Player, QStringLiteral("CanSeek")).toBool());
    // Taken only after CanSeek has turned true, since that change is itself told. A further second
    // of sound must then add no signal: MPRIS has clients read Position when they want it.
    const qsizetype toldBefore = recorder.changeCount();
    QVERIFY(decodes(session, 1.0));
    QCOMPARE(recorder.changeCount(), toldBefore);

    struct Step {
        const char *method;
        PlaybackState state;
        const char *status;
    };
    // The order matters, as each step starts from the state the last one left: PlayPause is tried
    // from paused and from playing, and Stop comes last.
    for (const Step &step : {Step{"Pause", PlaybackState::Paused, "Paused"},
                             Step{"PlayPause", PlaybackState::Playing, "Playing"},
                             Step{"PlayPause", PlaybackState::Paused, "Paused"},
                             Step{"Play", PlaybackState::Playing, "Playing"},
                             Step{"Stop", PlaybackState::Stopped, "Stopped"}}) {
        const QDBusMessage reply = callOn(name, Player, QString::fromLatin1(step.method));
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, step.method);
        QTRY_COMPARE(session->status().state, step.state);
        QCOMPARE(busProperty(name, Player, QStringLiteral("PlaybackStatus")).toString(),
                 QString::fromLatin1(step.status));
    }
    // The signals may arrive after the session has changed, so this waits for the fifth status.
    // While the list is shorter, value(4) gives an invalid QVariant, which reads as an empty
    // string.
    QTRY_COMPARE(recorder.told(QStringLiteral("PlaybackStatus")).value(4).toString(),
                 QStringLiteral("Stopped"));
    const QStringList told = [&] {
        QStringList list;
        for (const QVariant &value : recorder.told(QStringLiteral("PlaybackStatus")))
            list << value.toString();
        return list;
    }();
    // The whole list is compared, so a status told twice or out of order fails, as would a Playing
    // recorded before the first Pause.
    QCOMPARE(told, (QStringList{"Paused", "Playing", "Paused", "Playing", "Stopped"}));
}

void EngineDesktopTest::liveStreamPauseStops()
{
    auto engine = audioEngine();
    QVERIFY(!engine->setAddress(m_server.url(QStringLiteral("/live")).toString()));
    QVERIFY(!engine->play());
    const QString name = busName(engine->element());
    QVERIFY(decodes(engine->session(), 1.0));
    QTRY_COMPARE(metadata(name).value(QStringLiteral("xesam:title")).toString(),
                 QStringLiteral("晚间新闻"));
    QCOMPARE(busProperty(name, Player, QStringLiteral("CanSeek")).toBool(), false);
    QVERIFY(!metadata(name).contains(QStringLiteral("mpris:length")));
    // A live stream cannot be taken up where it was left, so Pause ends in Stopped, and the bus
    // must say the same as the session.
    callOn(name, Player, QStringLiteral("Pause"));
    QTRY_COMPARE(engine->session()->status().state, PlaybackState::Stopped);
    QCOMPARE(busProperty(name, Player, QStringLiteral("PlaybackStatus")).toString(),
             QStringLiteral("Stopped"));
    callOn(name, Player, QStringLiteral("PlayPause")); // rejoins the station live
    QVERIFY(decodes(engine->session(), 1.0));
}

void EngineDesktopTest::volumeGoesBothWays()
{
    auto engine = audioEngine();
    QVERIFY(!engine->setAddress(song(2)));
    QVERIFY(!engine->play());
    const QString name = busName(engine->element());
    ChangeRecorder recorder(name);
    // The session counts volume from 0 to 100 and MPRIS from 0.0 to 1.0, so an engine's initial 50
    // reads as 0.5.
    QCOMPARE(busProperty(name, Player, QStringLiteral("Volume")).toDouble(), 0.5);

    // Properties.Set takes its value as a D-Bus variant, so the number is wrapped; 0.3 must arrive
    // as 30 in the session and on the slider.
    callOn(name, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
           {Player, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(0.3))});
    auto *slider = engine->element()->findChild<QSlider *>(QStringLiteral("volume"));
    QVERIFY(slider);
    QTRY_COMPARE(engine->session()->volume(), 30);
    QCOMPARE(slider->value(), 30);
    QCOMPARE(slider->accessibleDescription(), QStringLiteral("30%")); // what a reader hears

    // The way back: moving the slider sets the session's volume, which the property gives at once
    // as 0.8, while the signal to clients needs a turn of the event loop.
    slider->setValue(80);
    QCOMPARE(busProperty(name, Player, QStringLiteral("Volume")).toDouble(), 0.8);
    QTRY_VERIFY(recorder.told(QStringLiteral("Volume")).contains(0.8));
}

// What a server names its stream or clip is shown by the desktop as it is by the engine: no
// control characters, no bidirectional overrides.
void EngineDesktopTest::serverTextReachesTheBusInert_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("title");
    QFile tone(m_dir.filePath(QStringLiteral("song1.mp3")));
    QVERIFY(tone.open(QIODevice::ReadOnly));
    const QByteArray mp3 = tone.readAll();
    // Only the control and override characters go; the printable rest of a sequence stays. Escape
    // followed by [2J therefore leaves [2J in the expected title.
    m_server.route("/hostile/station",
                   TestHttp::Reply::icyStation(mp3, {QStringLiteral("\u202E晚间\x1b[2J新闻\a")}));
    // The same kinds of characters, percent-encoded in the title: %1B and %07 are control
    // characters and %E2%80%AE is the override in UTF-8, which leaves ]0;One.
    m_server.route("/hostile/list.ram",
                   TestHttp::Reply::ok(song(1).toUtf8() + "?title=%1B]0;%07%E2%80%AEOne\r\n",
                                       "audio/x-pn-realaudio"));
    // The path is registered in its encoded form, the form the data row asks for; the title is its
    // last segment, decoded and then stripped.
    m_server.route("/hostile/%1B%5B2J%E2%80%AEtwo.mp3", servedFile(mp3, "audio/mpeg"));
    QTest::newRow("ICY title") << QByteArray("/hostile/station") << QStringLiteral("晚间[2J新闻");
    QTest::newRow("title in a RAM line")
        << QByteArray("/hostile/list.ram") << QStringLiteral("]0;One");
    QTest::newRow("file name of the address")
        << QByteArray("/hostile/%1B%5B2J%E2%80%AEtwo.mp3") << QStringLiteral("[2Jtwo.mp3");
}

void EngineDesktopTest::serverTextReachesTheBusInert()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, title);
    auto engine = audioEngine();
    QVERIFY(!engine->setAddress(m_server.url(QString::fromLatin1(path)).toString()));
    QVERIFY(!engine->play());
    const QString name = busName(engine->element());
    QVERIFY(decodes(engine->session(), 0.5));
    // A title can come later than the first sound, so it is polled for.
    QTRY_COMPARE(metadata(name).value(QStringLiteral("xesam:title")).toString(), title);
}

void EngineDesktopTest::clipListSteps()
{
    auto engine = audioEngine();
    QVERIFY(!engine->setAddress(m_server.url(QStringLiteral("/music/album.ram")).toString()));
    QVERIFY(!engine->play());
    const QString name = busName(engine->element());
    PlaybackSession *session = engine->session();
    QVERIFY(decodes(session, 0.5));
    QVariantMap first = metadata(name);
    QCOMPARE(first.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("One"));
    // No album name until the window names what was chosen; then that, not the caption.
    QVERIFY(!first.contains(QStringLiteral("xesam:album")));
    // Set only after the first clip's metadata was taken, so the same test sees the album absent
    // and then present.
    m_window.setProperty(NowPlayingProperty, QStringLiteral("乐与怒"));
    QCOMPARE(busProperty(name, Player, QStringLiteral("CanGoPrevious")).toBool(), false);
    QCOMPARE(busProperty(name, Player, QStringLiteral("CanGoNext")).toBool(), true);

    callOn(name, Player, QStringLiteral("Next"));
    QTRY_COMPARE(session->currentClip(), song(2));
    QVERIFY(decodes(session, 0.5));
    QVariantMap second = metadata(name);
    QCOMPARE(second.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("song2.mp3"));
    QCOMPARE(second.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("乐与怒"));
    // Clients tell clips apart by track id, so a new clip needs a new one even within the same
    // list.
    QVERIFY(second.value(QStringLiteral("mpris:trackid")) !=
            first.value(QStringLiteral("mpris:trackid")));
    QCOMPARE(busProperty(name, Player, QStringLiteral("CanGoPrevious")).toBool(), true);

    callOn(name, Player, QStringLiteral("Next"));
    QTRY_COMPARE(session->currentClip(), song(3));
    QTRY_COMPARE(busProperty(name, Player, QStringLiteral("CanGoNext")).toBool(), false);
    callOn(name, Player, QStringLiteral("Next")); // past the end: nothing
    // Landing on the second song shows that the extra Next left the list at its third: had it
    // wrapped round to the first, Previous could not lead here.
    callOn(name, Player, QStringLiteral("Previous"));
    QTRY_COMPARE(session->currentClip(), song(2));
    // The window is shared, so the property is removed again; an invalid QVariant does that.
    m_window.setProperty(NowPlayingProperty, QVariant());
}

void EngineDesktopTest::seeksWhereTheClipCanSeek()
{
    auto engine = audioEngine();
    QVERIFY(!engine->setAddress(song(3)));
    QVERIFY(!engine->play());
    const QString name = busName(engine->element());
    PlaybackSession *session = engine->session();
    QTRY_VERIFY_WITH_TIMEOUT(busProperty(name, Player, QStringLiteral("CanSeek")).toBool(), 10000);
    const QVariantMap data = metadata(name);
    // MPRIS counts in microseconds: 30 seconds are 30,000,000, and the encoded file may be up to a
    // second off.
    QVERIFY(qAbs(data.value(QStringLiteral("mpris:length")).toLongLong() - 30'000'000) < 1'000'000);

    QSignalSpy seeked(engine->element()->findChild<MprisPlayer *>(), &MprisPlayer::seeked);
    // SetPosition names the track it is meant for, and MPRIS has a player ignore it if that is no
    // longer the current one.
    const auto track = data.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
    // The position must go out as a 64-bit integer, which is what the method's signature asks for;
    // a plain literal would be sent as a 32-bit one.
    callOn(name, Player, QStringLiteral("SetPosition"),
           {QVariant::fromValue(track), QVariant::fromValue(qlonglong(20'000'000))});
    QTRY_VERIFY(session->status().elapsed >= 19.5 && session->status().elapsed < 25);
    // Seek is relative: from about 20 seconds, 15 back lands near 5. The bounds here and below
    // leave room for the clip playing on meanwhile.
    callOn(name, Player, QStringLiteral("Seek"), {QVariant::fromValue(qlonglong(-15'000'000))});
    QTRY_VERIFY(session->status().elapsed < 10);
    QTRY_COMPARE(seeked.size(), 2);
    const qlonglong position = busProperty(name, Player, QStringLiteral("Position")).toLongLong();
    QVERIFY(position > 4'000'000 && position < 10'000'000);
    // Connected after the first two seeks were counted, so the clock starts at the third signal,
    // the one whose position is checked.
    QElapsedTimer sinceSeeked;
    connect(engine->element()->findChild<MprisPlayer *>(), &MprisPlayer::seeked, this,
            [&] { sinceSeeked.start(); });
    session->seek(25.7); // as the seek bar does (it may land between seconds): heard too
    QTRY_COMPARE(seeked.size(), 3);
    const double told = seeked.last().first().toLongLong() / 1e6;
    QVERIFY2(told >= 25.5 && told < 27, qPrintable(QString::number(told)));
    // Told where playback was then, not the whole second before it: playing on from there, the
    // clip reaches where the time since says.
    QTRY_VERIFY(session->status().position >= told + 1.5);
    // Told 25.7 and read 1.6 seconds later, the clip should stand at 27.3. Had the signal said 25
    // for 25.7, the drift would be about 0.7, beyond the half second allowed.
    const double drift = session->status().position - (told + sinceSeeked.elapsed() / 1000.0);
    QVERIFY2(std::abs(drift) < 0.5, qPrintable(QString::number(drift)));
}

void EngineDesktopTest::soundServerNamesSonfel()
{
    auto engine = audioEngine();
    QVERIFY(!engine->setAddress(m_server.url(QStringLiteral("/live")).toString()));
    QVERIFY(!engine->play());
    QVERIFY(decodes(engine->session(), 1.0));
    QTRY_COMPARE(engine->session()->status().title, QStringLiteral("晚间新闻"));
    QTRY_VERIFY(m_sound.sinkInputs().contains(u"media.name = \"晚间新闻\""));
    // The video engine's stream beside it, named after the title its metafile gives the clip.
    EngineSettings settings = quietSettings();
    settings.audioOutput = QStringLiteral("pulse");
    auto video = makeVideoEngine(&m_window, settings);
    QVERIFY(!video->setVisible(false));
    // This engine gets no play() call: setting the address is enough to start it, and its stream
    // is expected all the same.
    QVERIFY(!video->setAddress(m_server.url(QStringLiteral("/music/titled.asx")).toString()));
    QTRY_COMPARE(video->session()->status().title, QStringLiteral("片名"));
    QTRY_VERIFY(m_sound.sinkInputs().contains(u"media.name = \"片名\""));
    // Taken once both titles have been seen in the listing, so one text holds both streams and the
    // count of two below can be exact.
    const QString streams = m_sound.sinkInputs();
    // One name for the icon everywhere, the one the package installs; both streams music.
    for (const char *line : {"application.name = \"Sonfel\"", "application.icon_name = \"Sonfel\"",
                             "media.icon_name = \"Sonfel\""})
        QVERIFY2(streams.contains(QString::fromLatin1(line)), qPrintable(streams));
    QCOMPARE(streams.count(u"media.role = \"music\""), 2);
    // The library's own name must not show through anywhere in the listing, nor the icon's name in
    // lower case, since icon names are case-sensitive.
    QVERIFY2(!streams.contains(u"mpv") && !streams.contains(u"icon_name = \"sonfel\""),
             qPrintable(streams));
}

// The macro makes the QApplication that the widgets need. The include after it is required because
// classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(EngineDesktopTest)
#include "tst_engine_desktop.moc"
