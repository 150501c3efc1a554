// Live HLS lists through the audio engine, whose every reload goes through the engine's relay:
// a station whose list slides on plays on across its reloads, and a list that turns hostile on a
// later reload (a target duration of 0, an address nearer than the list's own, a size beyond
// the first read's bound, a stuck list that FFmpeg would ask for twice a second) is paced and
// refused there, the reason shown in the engine's display; a live DASH manifest, which FFmpeg
// would read again without pause, is not opened.

#include "audio_display.h"
#include "engine_test_support.h"
#include "failure_cause.h"
#include "http_test_server.h"
#include "playback_session.h"
#include "session_test_access.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace EngineTest;

namespace {

// Segments of this many seconds; a live list shows this many at a time.
constexpr int SegmentSeconds = 2;
constexpr int ListedSegments = 3;
// The relay reads a list at most once a second; a connection a few milliseconds late may make a
// gap between two reads at the server a little shorter.
constexpr qint64 ShortestGapMs = 950;

// This machine's name when it resolves to loopback: an address by name counts as public.
QString publicName()
{
    const QString name = QHostInfo::localHostName();
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return {};
    for (const QHostAddress &address : QHostInfo::fromName(name).addresses())
        if (address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
            return name;
    return {};
}

} // namespace

class EngineLiveListsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void stationPlaysOnAcrossReloads();
    void hostileReloadIsRefused_data();
    void hostileReloadIsRefused();
    void liveManifestIsNotOpened();
    void relayIsReachedPastAProxy();

private:
    // The station's list now: the segments of the last few seconds, slid on with the clock.
    QByteArray slidingList(int target) const;
    QString station(const QString &host = QStringLiteral("127.0.0.1")) const
    {
        return QStringLiteral("http://%1:%2/live/list.m3u8").arg(host).arg(m_server.port());
    }
    bool playsFor(AudioEngine &engine, double seconds);

    QTemporaryDir m_dir;
    QList<QByteArray> m_segments;
    TestHttp::Server m_server;
    QTcpServer m_bait; // where a hostile list leads; nothing may connect to it
    int m_baitConnections = 0;
    QElapsedTimer m_clock;
    // What every read of the list gets from the moment it is set, in place of the station's.
    std::function<QByteArray()> m_hostile;
    QList<qint64> m_listReads; // when the list was read, on m_clock
    QWidget m_window;
};

void EngineLiveListsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // One minute of tone cut into MPEG-TS segments whose timestamps run on from one to the next.
    QVERIFY(run(QStringLiteral("ffmpeg"), {"-loglevel",
                                           "error",
                                           "-y",
                                           "-f",
                                           "lavfi",
                                           "-i",
                                           "sine=frequency=440:sample_rate=44100:duration=60",
                                           "-ac",
                                           "2",
                                           "-c:a",
                                           "libmp3lame",
                                           "-b:a",
                                           "64k",
                                           "-f",
                                           "hls",
                                           "-hls_time",
                                           QString::number(SegmentSeconds),
                                           "-hls_list_size",
                                           "0",
                                           "-hls_segment_filename",
                                           m_dir.filePath(QStringLiteral("seg%d.ts")),
                                           m_dir.filePath("all.m3u8")}));
    for (int i = 0;; ++i) {
        QFile file(m_dir.filePath(QStringLiteral("seg%1.ts").arg(i)));
        if (!file.open(QIODevice::ReadOnly))
            break;
        m_segments.append(file.readAll());
    }
    QVERIFY(m_segments.size() > 20);
    QVERIFY(m_server.listen());
    QVERIFY(m_bait.listen(QHostAddress::LocalHost));
    connect(&m_bait, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_bait.nextPendingConnection()) {
            ++m_baitConnections;
            socket->abort();
            socket->deleteLater();
        }
    });
    m_server.route("/live/list.m3u8", [this](const TestHttp::Request &) {
        m_listReads.append(m_clock.elapsed());
        return TestHttp::Reply::ok(m_hostile ? m_hostile() : slidingList(SegmentSeconds),
                                   "application/vnd.apple.mpegurl");
    });
    m_server.route("/live/*", [this](const TestHttp::Request &request) {
        const QByteArray name = request.path.mid(request.path.lastIndexOf('/') + 1);
        bool ok = false;
        const int index = name.mid(3, name.size() - 6).toInt(&ok);
        if (!name.startsWith("seg") || !name.endsWith(".ts") || !ok || index < 0 ||
            index >= m_segments.size())
            return TestHttp::Reply::error(404);
        return TestHttp::Reply::ok(m_segments[index], "video/mp2t");
    });
    m_window.show();
}

void EngineLiveListsTest::init()
{
    m_clock.start();
    m_hostile = {};
    m_listReads.clear();
    m_baitConnections = 0;
}

QByteArray EngineLiveListsTest::slidingList(int target) const
{
    const int first = int(std::min<qint64>(m_clock.elapsed() / 1000 / SegmentSeconds,
                                           m_segments.size() - ListedSegments));
    QByteArray list =
        "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + QByteArray::number(target) +
        "\n#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(first) + '\n';
    for (int i = first; i < first + ListedSegments; ++i)
        list += "#EXTINF:" + QByteArray::number(SegmentSeconds) + ".0,\nseg" +
                QByteArray::number(i) + ".ts\n";
    return list;
}

bool EngineLiveListsTest::playsFor(AudioEngine &engine, double seconds)
{
    QElapsedTimer waited;
    waited.start();
    while (engine.session()->decodedSeconds() < seconds &&
           waited.elapsed() < seconds * 1000 + 10000)
        QTest::qWait(50);
    if (engine.session()->decodedSeconds() >= seconds)
        return true;
    qWarning().noquote() << "heard" << engine.session()->decodedSeconds() << "s, shown"
                         << engine.display()->stateLine();
    return false;
}

void EngineLiveListsTest::stationPlaysOnAcrossReloads()
{
    auto engine = makeAudioEngine(&m_window);
    QVERIFY(engine);
    QVERIFY(!engine->setAddress(station()));
    QVERIFY(!engine->play());
    // Beyond the segments listed at first: new ones came with the reloads.
    QVERIFY(playsFor(*engine, ListedSegments * SegmentSeconds + 4));
    QCOMPARE(engine->session()->status().state, PlaybackState::Playing);
    QVERIFY2(m_listReads.size() >= 4, qPrintable(QString::number(m_listReads.size())));
    // The player reads the list from the relay, at an address of its own.
    const std::optional<QString> path = playerProperty(*playerOf(engine->session()), "path");
    QVERIFY(path);
    const QUrl relay(*path);
    QCOMPARE(relay.host(), QStringLiteral("127.0.0.1"));
    QVERIFY2(relay.port() != m_server.port() && relay.path() != u"/live/list.m3u8",
             qPrintable(*path));
    engine->session()->stop();
}

void EngineLiveListsTest::hostileReloadIsRefused_data()
{
    QTest::addColumn<bool>("byName"); // the station reached by a name: a public origin
    QTest::addColumn<QString>("hostileList");
    QTest::addColumn<QString>("reason"); // empty: the list is paced, not refused

    const QString bait = QStringLiteral("http://127.0.0.1:%1/seg.ts").arg(m_bait.serverPort());
    QTest::newRow("stuck with a target of 1 s, asked for twice a second")
        << false << QStringLiteral("target 1") << QString();
    QTest::newRow("target duration turns to 0")
        << false << QStringLiteral("target 0") << causeText(FailureCause::ReloadsTooOften);
    QTest::newRow("grows past the first read's bound")
        << false << QStringLiteral("huge") << causeText(FailureCause::PlaylistTooLarge);
    QTest::newRow("segment on another loopback port, from a public origin")
        << true << QStringLiteral("segment ") + bait << causeText(FailureCause::UnsafeAddress);
    QTest::newRow("segment in a private range, from a public origin")
        << true << QStringLiteral("segment http://10.1.2.3/seg.ts")
        << causeText(FailureCause::UnsafeAddress);
    QTest::newRow("key on another loopback port, in a second URI attribute")
        << true
        << QStringLiteral("key #EXT-X-KEY:METHOD=AES-128,IV=0x1,URI=\"seg1.ts\",URI=\"%1\"")
               .arg(bait)
        << causeText(FailureCause::UnsafeAddress);
    QTest::newRow("key read from a local file")
        << false << QStringLiteral("key #EXT-X-KEY:METHOD=AES-128,URI=\"file:///etc/passwd\"")
        << causeText(FailureCause::UnsafeAddress);
}

void EngineLiveListsTest::hostileReloadIsRefused()
{
    QFETCH(bool, byName);
    QFETCH(QString, hostileList);
    QFETCH(QString, reason);
    const QString name = byName ? publicName() : QStringLiteral("127.0.0.1");
    if (name.isEmpty())
        QSKIP("this machine's name does not resolve to loopback");

    auto engine = makeAudioEngine(&m_window);
    QVERIFY(engine);
    QVERIFY(!engine->setAddress(station(name)));
    QVERIFY(!engine->play());
    QVERIFY(playsFor(*engine, 1));

    const QString kind = hostileList.section(u' ', 0, 0);
    const QByteArray line = hostileList.section(u' ', 1).toUtf8();
    m_hostile = [this, kind, line] {
        if (kind == u"target")
            return slidingList(line.toInt());
        QByteArray list = slidingList(SegmentSeconds);
        if (kind == u"huge") {
            while (list.size() <= 1024 * 1024)
                list += "#EXTINF:2.0,\nseg" + QByteArray::number(list.size()) + ".ts\n";
        } else if (kind == u"segment") {
            list += "#EXTINF:2.0,\n" + line + '\n';
        } else if (kind == u"key") {
            list.insert(list.indexOf("#EXTINF"), line + '\n');
        }
        return list;
    };
    // A stuck list is the same on every read from here on.
    const QByteArray stuck = slidingList(1);
    if (kind == u"target" && line == "1")
        m_hostile = [stuck] { return stuck; };
    const qsizetype readsBefore = m_listReads.size();

    if (reason.isEmpty()) {
        // FFmpeg asks every half target duration while nothing new is listed.
        QTest::qWait(4000);
        QVERIFY(m_listReads.size() - readsBefore >= 3);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(engine->display()->stateLine(), reason, 10000);
        QCOMPARE(engine->session()->status().state, PlaybackState::Failed);
    }
    for (qsizetype i = std::max<qsizetype>(readsBefore, 1); i < m_listReads.size(); ++i)
        QVERIFY2(m_listReads[i] - m_listReads[i - 1] >= ShortestGapMs,
                 qPrintable(
                     QStringLiteral("reads %1 ms apart").arg(m_listReads[i] - m_listReads[i - 1])));
    QCOMPARE(m_baitConnections, 0);
    engine->session()->stop();
}

// FFmpeg would read a live DASH manifest again hundreds of times a second: it is not opened.
void EngineLiveListsTest::liveManifestIsNotOpened()
{
    const QByteArray mpd =
        "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"dynamic\" "
        "availabilityStartTime=\"2020-01-01T00:00:00Z\" minimumUpdatePeriod=\"PT2S\" "
        "profiles=\"urn:mpeg:dash:profile:isoff-live:2011\"><Period id=\"0\" start=\"PT0S\">"
        "<AdaptationSet mimeType=\"audio/mp4\"><Representation id=\"a\" bandwidth=\"64000\" "
        "codecs=\"mp4a.40.2\"><SegmentTemplate media=\"a-$Number$.m4s\" "
        "initialization=\"a-init.m4s\" duration=\"2\"/></Representation></AdaptationSet>"
        "</Period></MPD>";
    m_server.route("/dash/live.mpd", TestHttp::Reply::ok(mpd, "application/dash+xml"));
    auto engine = makeAudioEngine(&m_window);
    QVERIFY(engine);
    QVERIFY(!engine->setAddress(m_server.url(QStringLiteral("/dash/live.mpd")).toString()));
    QVERIFY(!engine->play());
    QTRY_COMPARE_WITH_TIMEOUT(engine->display()->stateLine(),
                              causeText(FailureCause::ReloadsTooOften), 5000);
    QCOMPARE(engine->session()->status().state, PlaybackState::Failed);
    QCOMPARE(m_server.requestCount("/dash/live.mpd"), 1);
}

// A proxy named by http_proxy cannot reach the relay on this machine: the player goes there
// directly, whatever the radio's environment says of proxies.
void EngineLiveListsTest::relayIsReachedPastAProxy()
{
    const QString name = publicName();
    if (name.isEmpty())
        QSKIP("this machine's name does not resolve to loopback");
    const QByteArray proxy = qgetenv("http_proxy");
    const QByteArray noProxy = qgetenv("no_proxy");
    const auto restore = qScopeGuard([&] {
        qputenv("http_proxy", proxy);
        qputenv("no_proxy", noProxy);
    });
    // The bait stands for the proxy; the station, by its name, is not to be proxied.
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(m_bait.serverPort()) + '/');
    qputenv("no_proxy", name.toUtf8());
    auto engine = makeAudioEngine(&m_window);
    QVERIFY(engine);
    QVERIFY(!engine->setAddress(station(name)));
    QVERIFY(!engine->play());
    QVERIFY(playsFor(*engine, ListedSegments * SegmentSeconds + 2));
    QCOMPARE(m_baitConnections, 0);
    engine->session()->stop();
}

QTEST_MAIN(EngineLiveListsTest)
#include "tst_engine_live_lists.moc"
