// The engines against real HTTP servers on loopback: a progressive MP3 file, a live ICY stream
// with titles, a PLS, RealAudio in an .rm file, a stream that drops, pausing live radio, and
// four engines playing at once. Playback is proven by what libmpv decoded.

#include "audio_display.h"
#include "engine_test_support.h"
#include "http_test_server.h"
#include "mpv_player.h"
#include "playback_session.h"
#include "status_text.h"
#include "wav_sound.h"

#include "session_test_access.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace EngineTest;

// Plays generated tones from a local HTTP server through real audio engines. initTestCase encodes
// the tones and starts the server; each test then routes its own path, makes its own engines, sets
// an address and plays. What was heard is judged by the session's decoded seconds or by a WAV
// recording, and what was shown by the session's status and the display. The server, its routes
// and the window outlive the single tests, so each test keeps to paths no other test uses.
class EngineHttpTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void progressiveMp3PlaysItsOwnSound();
    void liveIcyStreamShowsItsTitles();
    void plsBecomesAClipList();
    void real144RealMediaOverHttpPlays();
    void droppedLiveStreamIsReconnected();
    void stalledLiveStreamIsReconnected();
    void pausingLiveRadioStopsAndPlayRejoins();
    void fourEnginesPlayAtOnce();
    void playedPartOfALiveStreamIsLetGo();
    void failureIsNamedWhileAnotherEngineOpens();

private:
    QByteArray media(const QString &name) const;
    TestHttp::Reply liveReply(const QStringList &titles = {}) const;
    // A live station at path whose first player connection breaks off after bytes, as limit
    // says (reset or held open); connections counts the player's connections.
    void routeBreakingOff(const QByteArray &path, qint64 TestHttp::Reply::*limit, qint64 bytes,
                          int &connections);
    // Decoded seconds of the engine's current clip reach seconds within timeoutMs.
    static bool heard(const AudioEngine &engine, double seconds, int timeoutMs = 8000);

    QTemporaryDir m_dir;
    TestHttp::Server m_server;
    // A QWidget needs the application object to exist first; QTEST_MAIN creates it before it
    // constructs this fixture.
    QWidget m_window;
};

// The arguments after the path are the tone in Hz and its length in seconds. The lengths matter to
// the tests: the 3 second file has to end by itself within a 10 second wait, while the 20 seconds
// of live.mp3 outlast the few seconds a live test listens.
void EngineHttpTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(makeToneMp3(m_dir.filePath("tone440.mp3"), 440, 3));
    QVERIFY(makeToneMp3(m_dir.filePath("live.mp3"), 330, 20));
    QVERIFY(makeToneMp3(m_dir.filePath("one.mp3"), 550, 8));
    QVERIFY(makeToneMp3(m_dir.filePath("two.mp3"), 770, 8));
    QVERIFY(makeReal144(m_dir.filePath("voice.rm"), 400, 4));
    QVERIFY(m_server.listen());
    m_window.resize(420, 120);
    m_window.show();
}

// A file that cannot be opened gives an empty body, which shows up later as a test that hears
// nothing.
QByteArray EngineHttpTest::media(const QString &name) const
{
    QFile file(m_dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The station sends the 330 Hz tone of live.mp3. With no titles given, as in the drop, stall,
// pause and four-engine tests, the reply is built from an empty title list.
TestHttp::Reply EngineHttpTest::liveReply(const QStringList &titles) const
{
    return TestHttp::Reply::icyStation(media("live.mp3"), titles)
        .withHeader("icy-name", "Sonfel Test FM");
}

// limit is a pointer to member, so one handler serves both ways of breaking off: resetAfter cuts
// the connection and holdAfter leaves it open in silence. The handler keeps a reference to
// connections and stays routed after this call, so the caller's counter must live as long as
// requests to path can arrive.
void EngineHttpTest::routeBreakingOff(const QByteArray &path, qint64 TestHttp::Reply::*limit,
                                      qint64 bytes, int &connections)
{
    m_server.route(path, [this, limit, bytes, &connections](const TestHttp::Request &request) {
        TestHttp::Reply reply = liveReply();
        // The order of the two conditions matters: a request without the header is not counted and
        // does not use up the break. The first player request raises the counter to 1 and gets the
        // limit; the second makes it 2 and gets an unlimited reply.
        if (request.header("Icy-MetaData") == "1" && ++connections == 1)
            reply.*limit = bytes;
        return reply;
    });
}

// Polls every 20 ms with qWait, which runs the event loop so that the session can go on working
// meanwhile. The value is read once more after the loop, so seconds reached during the last wait
// still count.
bool EngineHttpTest::heard(const AudioEngine &engine, double seconds, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (engine.session()->decodedSeconds() < seconds && clock.elapsed() < timeoutMs)
        QTest::qWait(20);
    return engine.session()->decodedSeconds() >= seconds;
}

void EngineHttpTest::progressiveMp3PlaysItsOwnSound()
{
    m_server.route("/music/tone440.mp3", TestHttp::Reply::ok(media("tone440.mp3"), "audio/mpeg"));
    const QString wav = m_dir.filePath("progressive.wav");
    auto engine = makeAudioEngine(&m_window, quietSettings(wav));
    QVERIFY(engine);
    const QString address = m_server.url("/music/tone440.mp3").toString();
    QVERIFY(!engine->setAddress(address));
    QVERIFY(!engine->play());
    // The file ends by itself and nothing follows it.
    QTRY_COMPARE_WITH_TIMEOUT(engine->session()->status().state, PlaybackState::Stopped, 10000);
    QCOMPARE(engine->session()->currentClip(), address);
    engine.reset(); // closes the WAV file
    // The tone lasts 3 seconds; up to half a second may be missing from the recording.
    QVERIFY2(readWav(wav).seconds() >= 2.5, qPrintable(QString::number(readWav(wav).seconds())));
    const double hz = dominantFrequency(wav);
    // Accepts more than 425 and less than 455 Hz, which keeps out the other tones made here, the
    // nearest being 400 Hz.
    QVERIFY2(qAbs(hz - 440) < 15, qPrintable(QStringLiteral("heard %1 Hz").arg(hz)));
}

void EngineHttpTest::liveIcyStreamShowsItsTitles()
{
    m_server.route("/live/fm",
                   liveReply({QStringLiteral("第一首歌 - 歌手"), QStringLiteral("Second Song")}));
    auto engine = makeAudioEngine(&m_window);
    QVERIFY(engine);
    QElapsedTimer clock;
    clock.start();
    engine->setAddress(m_server.url("/live/fm").toString());
    engine->play();
    QTRY_COMPARE_WITH_TIMEOUT(engine->session()->status().state, PlaybackState::Playing, 5000);
    qInfo("live ICY stream: playing after %lld ms", clock.elapsed());
    // Each the server's text, isolated from the engine's own.
    QTRY_COMPARE_WITH_TIMEOUT(engine->display()->titleLine(),
                              QStringLiteral("\u2068第一首歌 - 歌手\u2069"), 5000);
    // The titles are awaited in the order they were given to the station, so the second must
    // replace the first while the stream plays on.
    QTRY_COMPARE_WITH_TIMEOUT(engine->display()->titleLine(),
                              QStringLiteral("\u2068Second Song\u2069"), 5000);
    QCOMPARE(engine->display()->stateLine(), QStringLiteral("正在播放"));
    QVERIFY(engine->session()->isLive());
    QVERIFY(heard(*engine, 1.0));
}

void EngineHttpTest::plsBecomesAClipList()
{
    m_server.route("/music/one.mp3", TestHttp::Reply::ok(media("one.mp3"), "audio/mpeg"));
    m_server.route("/music/two.mp3", TestHttp::Reply::ok(media("two.mp3"), "audio/mpeg"));
    // File2 stands before File1 on purpose: the clips must follow the entry numbers, not the order
    // of the lines. The addresses are relative to the list, so ../music/one.mp3 under /lists/
    // becomes /music/one.mp3.
    m_server.route("/lists/station.pls",
                   TestHttp::Reply::ok("[playlist]\r\nnumberofentries=2\r\n"
                                       "File2=../music/two.mp3\r\nTitle2=Two\r\n"
                                       "File1=../music/one.mp3\r\nTitle1=One\r\n",
                                       "audio/x-scpls"));
    auto engine = makeAudioEngine(&m_window);
    QVERIFY(engine);
    engine->setAddress(m_server.url("/lists/station.pls").toString());
    engine->play();
    QVERIFY(heard(*engine, 1.0));
    QCOMPARE(engine->session()->currentClip(), m_server.url("/music/one.mp3").toString());
    QCOMPARE(engine->session()->status().clipCount, 2);
    // The text up to the first space is compared; whatever the line shows after it is left open.
    QCOMPARE(engine->display()->placeLine().section(QLatin1Char(' '), 0, 0), QStringLiteral("1/2"));
    QCOMPARE(engine->display()->titleLine(), QStringLiteral("\u2068One\u2069"));
}

void EngineHttpTest::real144RealMediaOverHttpPlays()
{
    m_server.route("/radio/voice.rm",
                   TestHttp::Reply::ok(media("voice.rm"), "application/vnd.rn-realmedia"));
    const QString wav = m_dir.filePath("real144.wav");
    auto engine = makeAudioEngine(&m_window, quietSettings(wav));
    QVERIFY(engine);
    engine->setAddress(m_server.url("/radio/voice.rm").toString());
    engine->play();
    QTRY_COMPARE_WITH_TIMEOUT(engine->session()->status().state, PlaybackState::Stopped, 10000);
    // The engine has to go before the WAV file is read, as the recording is complete once it is
    // closed.
    engine.reset();
    QVERIFY2(readWav(wav).seconds() >= 3, qPrintable(QString::number(readWav(wav).seconds())));
    const double hz = dominantFrequency(wav);
    // The tolerance is wider than for the MP3 file: more than 360 and less than 440 Hz passes.
    QVERIFY2(qAbs(hz - 400) < 40, qPrintable(QStringLiteral("heard %1 Hz").arg(hz)));
}

void EngineHttpTest::droppedLiveStreamIsReconnected()
{
    // The player's first connection is cut after two seconds of sound; later ones run on.
    int playerConnections = 0;
    // 2 * 16000 is 32000 bytes, at the 16000 bytes a second that this file counts for the MP3
    // sound.
    routeBreakingOff("/live/drops", &TestHttp::Reply::resetAfter, 2 * 16000, playerConnections);
    auto engine = makeAudioEngine(&m_window);
    QVERIFY(engine);
    QStringList shown;
    QObject::connect(engine->session(), &PlaybackSession::statusChanged, engine->session(),
                     [&shown](const PlaybackStatus &status) { shown << stateText(status); });
    engine->setAddress(m_server.url("/live/drops").toString());
    engine->play();
    QTRY_VERIFY_WITH_TIMEOUT(shown.contains(QStringLiteral("重新连接 1")), 8000);
    const qsizetype reconnecting = shown.indexOf(QStringLiteral("重新连接 1"));
    // The engine has already shown "正在播放" before the cut, so finding the text is not enough; its
    // last place must come after the reconnection. With playing at 1 and reconnecting at 2, the
    // check waits until playing turns up again, say at 4.
    QTRY_VERIFY_WITH_TIMEOUT(shown.lastIndexOf(QStringLiteral("正在播放")) > reconnecting, 8000);
    // One cut must lead to exactly one new connection; a third would mean that the engine
    // reconnected again without need.
    QCOMPARE(playerConnections, 2);
    // Sound from both connections counts: more than the first one carried.
    QVERIFY(heard(*engine, 3.0));
}

void EngineHttpTest::stalledLiveStreamIsReconnected()
{
    // The first connection sends three seconds of sound and then nothing, yet stays open: only
    // the time read from the player standing still tells that the sound has stopped.
    int playerConnections = 0;
    routeBreakingOff("/live/stalls", &TestHttp::Reply::holdAfter, 3 * 16000, playerConnections);
    // FFmpeg's own read timeout is put out of reach: the engine's watchdog must see the stall.
    EngineSettings settings = quietSettings();
    settings.connectTimeoutMs = 60000;
    // Three seconds of standing still count as a stall, well inside the 15 seconds the test waits
    // for the reconnection.
    settings.stallTimeoutMs = 3000;
    auto engine = makeAudioEngine(&m_window, settings);
    QVERIFY(engine);
    QStringList shown;
    // Stays at -1 if no status arrives during the first connection, and the check for at least 2
    // seconds then fails.
    double elapsedBeforeReconnect = -1;
    QObject::connect(engine->session(), &PlaybackSession::statusChanged, engine->session(),
                     [&](const PlaybackStatus &status) {
                         shown << stateText(status);
                         // Recording ends with the second connection, so the value kept is the
                         // last clock reading of the first one and not that of the stream after
                         // it.
                         if (playerConnections == 1)
                             elapsedBeforeReconnect = status.elapsed;
                     });
    engine->setAddress(m_server.url("/live/stalls").toString());
    engine->play();
    QTRY_VERIFY_WITH_TIMEOUT(shown.contains(QStringLiteral("重新连接 1")), 15000);
    // The clock went on while sound came, in whole seconds.
    QVERIFY2(elapsedBeforeReconnect >= 2, qPrintable(QString::number(elapsedBeforeReconnect)));
    // A value equal to its own floor has no fraction: 3.0 passes and 2.5 does not.
    QCOMPARE(elapsedBeforeReconnect, std::floor(elapsedBeforeReconnect));
    const qsizetype reconnecting = shown.indexOf(QStringLiteral("重新连接 1"));
    QTRY_VERIFY_WITH_TIMEOUT(shown.lastIndexOf(QStringLiteral("正在播放")) > reconnecting, 8000);
    QCOMPARE(playerConnections, 2);
}

void EngineHttpTest::pausingLiveRadioStopsAndPlayRejoins()
{
    int playerConnections = 0;
    m_server.route("/live/pause", [this, &playerConnections](const TestHttp::Request &request) {
        // Counts the player's requests alone, told by the header, so that the count of 2 further
        // down means one connection for each play.
        if (request.header("Icy-MetaData") == "1")
            ++playerConnections;
        return liveReply();
    });
    auto engine = makeAudioEngine(&m_window);
    QVERIFY(engine);
    engine->setAddress(m_server.url("/live/pause").toString());
    engine->play();
    QVERIFY(heard(*engine, 1.0));
    engine->session()->pause();
    // Compared without waiting: pause must have changed the state by the time it returns.
    QCOMPARE(engine->session()->status().state, PlaybackState::Stopped);
    QCOMPARE(engine->display()->stateLine(), QStringLiteral("已停止（直播）"));
    const double before = engine->session()->decodedSeconds();
    QTest::qWait(600);
    QCOMPARE(engine->session()->decodedSeconds(), before); // nothing decodes while stopped
    engine->play();
    QTRY_COMPARE_WITH_TIMEOUT(playerConnections, 2, 5000); // a fresh connection: the live edge
    QVERIFY(heard(*engine, 1.0));
}

void EngineHttpTest::fourEnginesPlayAtOnce()
{
    std::vector<std::unique_ptr<AudioEngine>> engines;
    for (int i = 0; i < 4; ++i) {
        const QByteArray path = "/live/four" + QByteArray::number(i);
        // Each engine gets its own path, /live/four0 to /live/four3, and so its own stream.
        m_server.route(path, liveReply());
        engines.push_back(makeAudioEngine(&m_window));
        QVERIFY(engines.back());
        engines.back()->setAddress(m_server.url(QString::fromLatin1(path)).toString());
        engines.back()->play();
    }
    QElapsedTimer clock;
    clock.start();
    // True when no engine is below the mark in the same look. One silent engine is enough to hold
    // the wait up until it times out.
    const auto allHeard = [&engines](double seconds) {
        for (const auto &engine : engines)
            if (engine->session()->decodedSeconds() < seconds)
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allHeard(2.0), 10000);
    for (const auto &engine : engines)
        QCOMPARE(engine->session()->status().state, PlaybackState::Playing);
}

void EngineHttpTest::playedPartOfALiveStreamIsLetGo()
{
    // A live stream keeps arriving; what has been played must not stay in memory. Plain PCM
    // (192 kB/s) passes the 1 MiB kept behind the playing position within seconds.
    const QString wav = m_dir.filePath("pcm.wav");
    // 48000 samples a second in 2 channels of 2 bytes make 192000 bytes a second, so the amount of
    // data follows directly from the time played.
    QVERIFY(run("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                           "sine=frequency=440:duration=40", "-ac", "2", "-ar", "48000", "-c:a",
                           "pcm_s16le", wav}));
    TestHttp::Reply live = TestHttp::Reply::ok(media("pcm.wav"), "audio/wav");
    // Without a length the file looks like an endless stream to the player.
    live.sendContentLength = false;
    // Sent at the speed it plays, as a station would; all 40 seconds at once would be 7.68 MB.
    live.bytesPerSecond = 192000;
    m_server.route("/live/pcm", live);
    auto engine = makeAudioEngine(&m_window);
    QVERIFY(engine);
    engine->setAddress(m_server.url("/live/pcm").toString());
    engine->play();
    // 14 seconds are 2,688,000 bytes played, about twice the limit checked below, so a player that
    // kept everything would fail.
    QVERIFY(heard(*engine, 14.0, 20000));
    const std::optional<QString> text =
        playerProperty(*playerOf(engine->session()), "demuxer-cache-state");
    QVERIFY(text);
    const QJsonObject cache = QJsonDocument::fromJson(text->toUtf8()).object();
    QVERIFY2(cache.contains("total-bytes"), qPrintable(QJsonDocument(cache).toJson()));
    // The total held less the part still ahead of the playing position leaves the bytes already
    // played.
    const double behind =
        cache.value("total-bytes").toDouble() - cache.value("fw-bytes").toDouble();
    // The limit is 1,310,720 bytes: the 1 MiB that may be kept, and a quarter more as slack.
    QVERIFY2(behind <= 1.25 * 1024 * 1024,
             qPrintable(QStringLiteral("%1 bytes kept behind").arg(behind, 0, 'f', 0)));
}

void EngineHttpTest::failureIsNamedWhileAnotherEngineOpens()
{
    // With two opens under way FFmpeg's lines cannot be placed; the engine whose open failed
    // still names the reason.
    m_server.route("/hanging.mp3", TestHttp::Reply::neverAnswer());
    m_server.route("/gone.mp3", TestHttp::Reply::error(404));
    auto waiting = makeAudioEngine(&m_window);
    auto failing = makeAudioEngine(&m_window);
    QVERIFY(waiting && failing);
    waiting->setAddress(m_server.url("/hanging.mp3").toString());
    waiting->play();
    // The first open has to be under way before the second begins, or the two would not overlap
    // and the test would prove nothing.
    QTRY_COMPARE(waiting->session()->status().state, PlaybackState::Connecting);
    failing->setAddress(m_server.url("/gone.mp3").toString());
    failing->play();
    QTRY_COMPARE_WITH_TIMEOUT(failing->session()->status().state, PlaybackState::Failed, 6000);
    // Checked after the failure has been seen: the other engine must neither have failed along
    // with it nor moved on.
    QCOMPARE(waiting->session()->status().state, PlaybackState::Connecting); // open throughout
    const Problem problem = failing->session()->status().problem;
    QVERIFY2(problem.cause == FailureCause::NotFound, qPrintable(problemText(problem)));
}

QTEST_MAIN(EngineHttpTest)
#include "tst_engine_http.moc"
