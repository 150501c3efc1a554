// The sound server's buffer for each load, against a real PulseAudio started by the test: a
// source whose data arrives ahead of playback plays with the large buffer, one that arrives
// strictly in real time with the small one, and a load of the other kind on the same engine
// makes its output again with the buffer it needs. Read from the outside, as the sound server
// reports its streams: the latency each playback stream asked for. (How full a stream's buffer
// is says nothing of its size where the data arrives in real time: on a loaded machine a paced
// stream plays on with 39 ms in a buffer of 200.)

#include "desktop_bus.h"
#include "engine_test_support.h"
#include "file_reply.h"
#include "http_test_server.h"
#include "media_engine.h"
#include "output_buffer.h"
#include "playback_session.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace EngineTest;

namespace {

// Each load of a row: the route to play and the buffer it should get.
using Loads = QList<std::pair<QByteArray, Arrival>>;

} // namespace

class EngineOutputBufferTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void bufferFollowsHowTheSourceArrives_data();
    void bufferFollowsHowTheSourceArrives();

private:
    // The latency every playback stream the sound server has asked for, in milliseconds.
    QList<int> askedLatenciesMs() const;
    // Whether the server has one stream and its latency is that of a buffer of bufferMs: the
    // server keeps the room of one request for more out of the buffer (500 ms asks for 460).
    bool playsOneStreamWithBuffer(int bufferMs) const;
    QString askedText() const;

    PrivateSoundServer m_sound;
    QTemporaryDir m_dir;
    TestHttp::Server m_server;
    QWidget m_window;
};

void EngineOutputBufferTest::initTestCase()
{
    QVERIFY(m_sound.start());
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.listen());
    const QByteArray mp3 = toneMp3Bytes(m_dir.filePath(QStringLiteral("tone.mp3")), 330, 30);
    QVERIFY(!mp3.isEmpty());
    // A clip of known length, sent as fast as it is read.
    m_server.route("/clip.mp3", servedFile(mp3, "audio/mpeg"));
    // A station paced in real time from its first byte: the open waits for its data.
    m_server.route("/paced", TestHttp::Reply::icyStation(mp3));
    // A station without end whose data is there as soon as it is asked for.
    TestHttp::Reply waiting = TestHttp::Reply::icyStation(mp3);
    waiting.bytesPerSecond = 0;
    m_server.route("/waiting", waiting);
}

QList<int> EngineOutputBufferTest::askedLatenciesMs() const
{
    static const QRegularExpression line(QStringLiteral("requested latency: ([\\d.]+) ms"));
    QList<int> latencies;
    auto found = line.globalMatch(m_sound.sinkInputsAsked());
    while (found.hasNext())
        latencies.append(qRound(found.next().captured(1).toDouble()));
    return latencies;
}

bool EngineOutputBufferTest::playsOneStreamWithBuffer(int bufferMs) const
{
    const QList<int> latencies = askedLatenciesMs();
    return latencies.size() == 1 && latencies[0] > bufferMs / 2 && latencies[0] <= bufferMs;
}

QString EngineOutputBufferTest::askedText() const
{
    QStringList asked;
    for (int latency : askedLatenciesMs())
        asked << QString::number(latency);
    return asked.join(QStringLiteral(", "));
}

void EngineOutputBufferTest::bufferFollowsHowTheSourceArrives_data()
{
    QTest::addColumn<Loads>("loads");
    QTest::newRow("clip of known length") << Loads{{"/clip.mp3", Arrival::AheadOfPlayback}};
    QTest::newRow("station with its data waiting") << Loads{{"/waiting", Arrival::AheadOfPlayback}};
    QTest::newRow("station paced from its first byte") << Loads{{"/paced", Arrival::RealTime}};
    // mpv keeps its sound output from load to load: the next load must make it again.
    QTest::newRow("paced station after a clip")
        << Loads{{"/clip.mp3", Arrival::AheadOfPlayback}, {"/paced", Arrival::RealTime}};
    QTest::newRow("waiting station after a paced one")
        << Loads{{"/paced", Arrival::RealTime}, {"/waiting", Arrival::AheadOfPlayback}};
}

void EngineOutputBufferTest::bufferFollowsHowTheSourceArrives()
{
    QFETCH(Loads, loads);
    // The system's own output, as the radio plays: PulseAudio first.
    EngineSettings settings = quietSettings();
    settings.audioOutput.clear();
    auto engine = makeAudioEngine(&m_window, settings);
    QVERIFY(engine);
    for (const auto &[route, arrival] : loads) {
        const int wanted = outputBufferMs(arrival);
        QVERIFY(!engine->setAddress(m_server.url(QString::fromLatin1(route)).toString()));
        QVERIFY(!engine->play());
        PlaybackSession *session = engine->session();
        const double from = session->decodedSeconds();
        QTRY_VERIFY_WITH_TIMEOUT(session->decodedSeconds() >= from + 0.5, 10000);
        // The load's own stream, once the one of the load before is gone.
        QTRY_VERIFY2_WITH_TIMEOUT(playsOneStreamWithBuffer(wanted),
                                  qPrintable(QStringLiteral("the streams asked for %1 ms, not a "
                                                            "buffer of %2 ms")
                                                 .arg(askedText())
                                                 .arg(wanted)),
                                  5000);
    }
}

QTEST_MAIN(EngineOutputBufferTest)
#include "tst_engine_output_buffer.moc"
