// The engines against real RTSP and MMS-over-HTTP servers on loopback: a RAM pointing to an
// RTSP mount whose path holds Chinese characters and a colon, pnm:// reached over RTSP, an
// ASX pointing to mms:// served by VLC, the mms:// rollover to RTSP, and the connect watchdog
// that ends an open which never gets an answer.

#include "engine_test_support.h"
#include "http_test_server.h"
#include "mmsh_vlc_server.h"
#include "playback_session.h"
#include "rtsp_test_server.h"
#include "wav_sound.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace EngineTest;

namespace {

// Plays tones of known pitch through whole engines and judges the result by what was decoded.
// initTestCase mounts the tones and starts the RTSP and HTTP servers, which the tests then share;
// a test adds the HTTP routes it needs and makes its own engine. Where the pitch matters, the
// engine writes its sound to a WAV file whose dominant frequency is measured; elsewhere
// decodedSeconds is enough. Several tests also record the opening signal, to compare the addresses
// really tried with currentClip, which keeps the address as it was given.
const QByteArray ChineseMount = QStringLiteral("/音乐:台/节目.rm").toUtf8();

} // namespace

class EngineStreamsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void ramPointsToRtspWithChinesePath();
    void pnmIsReachedOverRtsp();
    void asxPointsToMmsOverHttp();
    void mmsRollsOverToRtsp();
    void openThatNeverAnswersIsAbandoned();

private:
    // Other schemes give the same host, port and path, so one mount serves the pnm and mms tests
    // too.
    QString rtsp(const QByteArray &path, const char *scheme = "rtsp") const;

    QTemporaryDir m_dir;
    TestHttp::Server m_http;
    RtspTestServer m_rtsp;
    QWidget m_window;
};

void EngineStreamsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The two mounts differ in pitch, so sound from the wrong one is told apart by its frequency.
    m_rtsp.mountTone(ChineseMount, 523);
    m_rtsp.mountTone("/live/tone", 700);
    QVERIFY(m_rtsp.listen());
    QVERIFY(m_http.listen());
    m_window.show();
}

QString EngineStreamsTest::rtsp(const QByteArray &path, const char *scheme) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(QLatin1String(scheme))
        .arg(m_rtsp.port())
        .arg(QString::fromUtf8(path));
}

void EngineStreamsTest::ramPointsToRtspWithChinesePath()
{
    const QString clip = rtsp(ChineseMount);
    // A comment line, the clip and a stop marker, with CRLF line ends; the path stays raw UTF-8,
    // not percent-encoded.
    m_http.route("/script/live.ram",
                 TestHttp::Reply::ok("# the station\r\n" + clip.toUtf8() + "\r\n--stop--\r\n",
                                     "audio/x-pn-realaudio"));
    const QString wav = m_dir.filePath("rtsp.wav");
    auto engine = makeAudioEngine(&m_window, quietSettings(wav));
    QVERIFY(engine);
    engine->setAddress(m_http.url("/script/live.ram").toString());
    engine->play();
    // Two seconds of written sound give the frequency measurement enough to work on.
    QTRY_VERIFY_WITH_TIMEOUT(readWav(wav).seconds() >= 2.0, 10000);
    QCOMPARE(engine->session()->currentClip(), clip);
    QCOMPARE(engine->session()->status().state, PlaybackState::Playing);
    const double hz = dominantFrequency(wav);
    // Passes between 508 and 538 Hz, so the 700 Hz mount would fail.
    QVERIFY2(qAbs(hz - 523) < 15, qPrintable(QStringLiteral("heard %1 Hz").arg(hz)));
}

void EngineStreamsTest::pnmIsReachedOverRtsp()
{
    auto engine = makeAudioEngine(&m_window);
    QVERIFY(engine);
    QStringList opened;
    // Connected before play, so that the first open is recorded too.
    QObject::connect(engine->session(), &PlaybackSession::opening, engine->session(),
                     [&opened](const QString &url) { opened << url; });
    const QString address = rtsp("/live/tone", "pnm");
    engine->setAddress(address);
    engine->play();
    QTRY_VERIFY_WITH_TIMEOUT(engine->session()->decodedSeconds() >= 1.0, 10000);
    // Exactly one open, already rewritten to rtsp: pnm itself is not tried first.
    QCOMPARE(opened, QStringList{rtsp("/live/tone")});
    QCOMPARE(engine->session()->currentClip(), address); // what was handed over, unchanged
}

void EngineStreamsTest::asxPointsToMmsOverHttp()
{
    const QString wma = m_dir.filePath("tone660.wma");
    QVERIFY(makeToneWma(wma, 660, 60));
    // VLC runs as an unprivileged user and must be able to read the file.
    QFile::setPermissions(m_dir.path(),
                          QFile::permissions(m_dir.path()) | QFile::ExeOther | QFile::ReadOther);
    MmshVlcServer vlc;
    // VLC must be started before the ASX is written, since the clip's address holds its port.
    QVERIFY(vlc.start(wma, freePort()));
    const QString clip = QStringLiteral("mms://127.0.0.1:%1/").arg(vlc.port());
    m_http.route("/class.asx",
                 TestHttp::Reply::ok("<ASX version=\"3.0\"><Entry><Title>Class</Title>"
                                     "<REF HREF=\"" +
                                         clip.toUtf8() + "\"/></Entry></ASX>",
                                     "video/x-ms-asf"));
    const QString wav = m_dir.filePath("mmsh.wav");
    auto engine = makeAudioEngine(&m_window, quietSettings(wav));
    QVERIFY(engine);
    QStringList opened;
    QObject::connect(engine->session(), &PlaybackSession::opening, engine->session(),
                     [&opened](const QString &url) { opened << url; });
    engine->setAddress(m_http.url("/class.asx").toString());
    engine->play();
    QTRY_VERIFY_WITH_TIMEOUT(readWav(wav).seconds() >= 2.0, 15000);
    // value(0) gives an empty string if nothing was opened, so the test fails here instead of
    // reading past the end. The mms address of the ASX is tried over HTTP first.
    QCOMPARE(opened.value(0), QStringLiteral("mmsh://127.0.0.1:%1/").arg(vlc.port()));
    QCOMPARE(engine->session()->currentClip(), clip);
    const double hz = dominantFrequency(wav);
    QVERIFY2(qAbs(hz - 660) < 15, qPrintable(QStringLiteral("heard %1 Hz").arg(hz)));
}

void EngineStreamsTest::mmsRollsOverToRtsp()
{
    // Only RTSP answers at this host and port: MMS over HTTP and over TCP must give way to it.
    EngineSettings settings = quietSettings();
    // Bounds each attempt that gets no answer: two of them at 2 seconds leave most of the 15
    // seconds below for RTSP.
    settings.connectTimeoutMs = 2000;
    auto engine = makeAudioEngine(&m_window, settings);
    QVERIFY(engine);
    QStringList opened;
    QObject::connect(engine->session(), &PlaybackSession::opening, engine->session(),
                     [&opened](const QString &url) { opened << url; });
    const QString address = rtsp("/live/tone", "mms");
    engine->setAddress(address);
    engine->play();
    QTRY_VERIFY_WITH_TIMEOUT(engine->session()->decodedSeconds() >= 1.0, 15000);
    // The parentheses keep the commas of the list from splitting the macro's arguments.
    QCOMPARE(opened, (QStringList{rtsp("/live/tone", "mmsh"), rtsp("/live/tone", "mmst"),
                                  rtsp("/live/tone")}));
    QCOMPARE(engine->session()->currentClip(), address);
}

void EngineStreamsTest::openThatNeverAnswersIsAbandoned()
{
    // FFmpeg's MMS ignores every timeout: only the engine's own watchdog ends this open.
    m_http.route("/hangs", TestHttp::Reply::neverAnswer());
    EngineSettings settings = quietSettings();
    // Well under the 4 seconds checked below, which leaves 2.5 seconds for a slow machine.
    settings.connectTimeoutMs = 1500;
    auto engine = makeAudioEngine(&m_window, settings);
    QVERIFY(engine);
    QElapsedTimer clock;
    // Started before the address is set, so the measured time covers the whole open.
    clock.start();
    engine->setAddress(QStringLiteral("mmsh://127.0.0.1:%1/hangs").arg(m_http.port()));
    engine->play();
    QTRY_COMPARE_WITH_TIMEOUT(engine->session()->status().state, PlaybackState::Failed, 6000);
    // The wait above allows 6 seconds; this is the stricter limit, and it shows that the shortened
    // timeout was the one in force.
    QVERIFY(clock.elapsed() < 4000);
    QCOMPARE(engine->session()->status().problem.cause, FailureCause::TimedOut);
    QCOMPARE(engine->session()->decodedSeconds(), 0.0);
}

QTEST_MAIN(EngineStreamsTest)
#include "tst_engine_streams.moc"
