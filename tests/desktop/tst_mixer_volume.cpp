// The engine's volume and the sound server's volume of its stream are one figure, at a real
// PulseAudio and a real PipeWire started by the test: the mixer shows what the slider says, a
// change made in the mixer moves the slider, and mpv's own volume does not soften the sound a
// second time. Both engines' streams have the music role there, and every station is heard at
// the slider's loudness from its first sample.

#include "desktop_bus.h"
#include "engine_test_support.h"
#include "http_test_server.h"
#include "mpv_player.h"
#include "pipewire_server.h"
#include "playback_session.h"
#include "session_test_access.h"
#include "sink_monitor.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace EngineTest;

namespace {

QString pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The one playback stream's index and volume in percent, or -1s when there is none.
std::pair<int, int> soleStream()
{
    const QString streams = pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")});
    static const QRegularExpression shape(
        QStringLiteral(R"(Sink Input #(\d+).*?\n\s*Volume:[^/]*/\s*(\d+)%)"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = shape.match(streams);
    if (!match.hasMatch() || streams.count(QStringLiteral("Sink Input #")) != 1)
        return {-1, -1};
    return {match.captured(1).toInt(), match.captured(2).toInt()};
}

int streamVolume()
{
    return soleStream().second;
}

// mpv's own volume, which softens the sound before the stream's.
QString mpvVolume(MpvEngine *engine)
{
    return EngineTest::playerProperty(*playerOf(engine->session()), "volume").value_or(QString());
}

} // namespace

class MixerVolumeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void oneFigureBothWays_data();
    void oneFigureBothWays();
    void heardAtTheSlidersLoudnessFromTheStart_data();
    void heardAtTheSlidersLoudnessFromTheStart();
    void pausedBeforeItsFirstSampleIsHeardOnlyOnPlay_data();
    void pausedBeforeItsFirstSampleIsHeardOnlyOnPlay();
    void nextAfterALoadCutWhileHeldIsHeardWhole_data();
    void nextAfterALoadCutWhileHeldIsHeardWhole();

private:
    bool useServer(bool pipeWire);
    // An engine of the kind asked for, playing to the sound server in use.
    std::unique_ptr<MpvEngine> engineOnTheServer(bool video);
    QString song(int number) const
    {
        return m_server.url(QStringLiteral("/song%1.mp3").arg(number)).toString();
    }

    PrivateSoundServer m_pulseAudio;
    PipeWireServer m_pipeWire;
    QByteArray m_pulseAudioAddress;
    bool m_pipeWireRuns = false;
    // The sink's samples from from on, as loud at first as after: the failure's message when not.
    static std::optional<QByteArray> unevenStart(SinkMonitor &monitor, qsizetype start);

    QTemporaryDir m_dir;
    TestHttp::Server m_server;
    QWidget m_window;
};

void MixerVolumeTest::initTestCase()
{
    QVERIFY(m_pulseAudio.start());
    m_pulseAudioAddress = qgetenv("PULSE_SERVER");
    m_pipeWireRuns = m_pipeWire.start();
    QVERIFY(m_dir.isValid());
    // The third at another rate: the output of the songs before cannot take it.
    for (int i = 1; i <= 3; ++i) {
        const QByteArray mp3 = toneMp3Bytes(m_dir.filePath(QStringLiteral("song%1.mp3").arg(i)),
                                            220 * (i + 1), 60, i == 3 ? 48000 : 44100);
        QVERIFY(!mp3.isEmpty());
        m_server.route("/song" + QByteArray::number(i) + ".mp3",
                       TestHttp::Reply::ok(mp3, "audio/mpeg"));
        // Its first bytes slowly: opened seconds before its output has a sample to play.
        TestHttp::Reply slow = TestHttp::Reply::ok(mp3, "audio/mpeg");
        slow.bytesPerSecond = 1500;
        slow.pacedBytes = 6000;
        m_server.route("/slow" + QByteArray::number(i) + ".mp3", slow);
        // The player's first open of it is cut before it has sound, and the next never answered;
        // the engine's own look at its first bytes gets them whole.
        slow.resetAfter = 2500;
        m_server.route("/cut" + QByteArray::number(i) + ".mp3",
                       [slow, mp3, opens = 0](const TestHttp::Request &request) mutable {
                           if (request.header("Icy-MetaData").isEmpty())
                               return TestHttp::Reply::ok(mp3, "audio/mpeg");
                           return ++opens == 1 ? slow : TestHttp::Reply::neverAnswer();
                       });
    }
    QVERIFY(m_server.listen());
}

void MixerVolumeTest::oneFigureBothWays_data()
{
    QTest::addColumn<bool>("pipeWire");
    QTest::addColumn<bool>("video");
    for (bool pipeWire : {false, true})
        for (bool video : {false, true})
            QTest::addRow("%s, %s engine", pipeWire ? "PipeWire" : "PulseAudio",
                          video ? "video" : "audio")
                << pipeWire << video;
}

bool MixerVolumeTest::useServer(bool pipeWire)
{
    if (pipeWire && !m_pipeWireRuns)
        return false;
    qputenv("PULSE_SERVER", pipeWire ? m_pipeWire.pulseAddress() : m_pulseAudioAddress);
    return true;
}

std::unique_ptr<MpvEngine> MixerVolumeTest::engineOnTheServer(bool video)
{
    EngineSettings settings = quietSettings();
    settings.audioOutput = QStringLiteral("pulse");
    if (video)
        return makeVideoEngine(&m_window, settings);
    return makeAudioEngine(&m_window, settings);
}

void MixerVolumeTest::oneFigureBothWays()
{
    QFETCH(bool, pipeWire);
    QFETCH(bool, video);
    if (!useServer(pipeWire))
        QSKIP("pipewire, wireplumber and pipewire-pulse would not start");
    const std::unique_ptr<MpvEngine> engine = engineOnTheServer(video);
    QVERIFY(engine);
    auto *slider = engine->element()->findChild<QSlider *>(QStringLiteral("volume"));
    QVERIFY(slider);
    QCOMPARE(slider->value(), 50);

    QVERIFY(!engine->setAddress(song(1)));
    QVERIFY(!engine->play());
    // Once it plays, the stream carries the volume the slider shows, and mpv's is full.
    QTRY_COMPARE_WITH_TIMEOUT(streamVolume(), 50, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(mpvVolume(engine.get()), QStringLiteral("100.000000"), 5000);
    QVERIFY(pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")})
                .contains(QStringLiteral("media.role = \"music\"")));

    slider->setValue(30);
    QTRY_COMPARE(streamVolume(), 30);

    // The mixer's change reaches the slider (and the session behind it) within a reading.
    pactl({QStringLiteral("set-sink-input-volume"), QString::number(soleStream().first),
           QStringLiteral("70%")});
    QTRY_COMPARE_WITH_TIMEOUT(slider->value(), 70, 5000);
    QCOMPARE(engine->session()->volume(), 70);
    QCOMPARE(streamVolume(), 70);

    // The next stream keeps the figure, and mpv's volume is full again once it plays.
    QVERIFY(!engine->setAddress(song(2)));
    QVERIFY(!engine->play());
    QTRY_VERIFY_WITH_TIMEOUT(engine->session()->decodedSeconds() > 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(streamVolume(), 70, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(mpvVolume(engine.get()), QStringLiteral("100.000000"), 5000);
    QCOMPARE(slider->value(), 70);
}

void MixerVolumeTest::heardAtTheSlidersLoudnessFromTheStart_data()
{
    QTest::addColumn<bool>("pipeWire");
    QTest::addColumn<bool>("video");
    QTest::addColumn<int>("next"); // the song chosen while the first plays, or 0
    const std::pair<int, const char *> stations[] = {
        {0, "the first station"}, {2, "the next station"}, {3, "the next station at 48 kHz"}};
    for (bool pipeWire : {false, true})
        for (bool video : {false, true})
            for (auto [next, name] : stations)
                QTest::addRow("%s, %s engine, %s", pipeWire ? "PipeWire" : "PulseAudio",
                              video ? "video" : "audio", name)
                    << pipeWire << video << next;
}

// A steady tone at the slider's 50: its first half second of sound is as loud as the second
// that follows, neither softer (mpv's own volume and the stream's both applied to what the
// server already holds) nor louder (the stream at the server's own 100 % before it takes 50).
// The next station is chosen while the first plays: its output is the one kept open, or a new
// one where the rate differs.
void MixerVolumeTest::heardAtTheSlidersLoudnessFromTheStart()
{
    QFETCH(bool, pipeWire);
    QFETCH(bool, video);
    QFETCH(int, next);
    const bool change = next > 0;
    if (!useServer(pipeWire))
        QSKIP("pipewire, wireplumber and pipewire-pulse would not start");
    SinkMonitor monitor;
    QVERIFY(monitor.start());
    const std::unique_ptr<MpvEngine> engine = engineOnTheServer(video);
    QVERIFY(engine);
    QCOMPARE(engine->element()->findChild<QSlider *>(QStringLiteral("volume"))->value(), 50);

    QVERIFY(!engine->setAddress(song(1)));
    QVERIFY(!engine->play());
    qsizetype from = 0;
    if (change) {
        QTRY_VERIFY_WITH_TIMEOUT(monitor.soundAfter(0).has_value(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(
            monitor.samples().size() > *monitor.soundAfter(0) + SinkMonitor::Rate, 5000);
        from = monitor.samples().size();
        QVERIFY(!engine->setAddress(song(next)));
        QVERIFY(!engine->play());
    }
    // After the first station's last sample the sink is silent while the next one opens.
    const qsizetype gap = change ? SinkMonitor::Rate / 200 : 0;
    QTRY_VERIFY_WITH_TIMEOUT(monitor.soundAfter(from, gap).has_value(), 15000);
    const qsizetype start = *monitor.soundAfter(from, gap);
    const qsizetype half = SinkMonitor::Rate / 2;
    QTRY_VERIFY_WITH_TIMEOUT(monitor.samples().size() >= start + 3 * half, 10000);

    const std::optional<QByteArray> uneven = unevenStart(monitor, start);
    QVERIFY2(!uneven, uneven ? uneven->constData() : "");
}

std::optional<QByteArray> MixerVolumeTest::unevenStart(SinkMonitor &monitor, qsizetype start)
{
    const qsizetype half = SinkMonitor::Rate / 2;
    const double first = monitor.loudness(start, half);
    const double rest = monitor.loudness(start + half, 2 * half);
    QString envelope; // per 50 ms from the first sound, for the failure's message
    for (qsizetype at = start; at < start + 3 * half; at += SinkMonitor::Rate / 20)
        envelope += QString::number(monitor.loudness(at, SinkMonitor::Rate / 20), 'f', 0) + u' ';
    const QByteArray told = QStringLiteral("first 500 ms %1, the second after %2; per 50 ms: %3")
                                .arg(first, 0, 'f', 1)
                                .arg(rest, 0, 'f', 1)
                                .arg(envelope)
                                .toUtf8();
    qInfo("%s", told.constData());
    if (rest > 10 * SoundLevel && first >= 0.8 * rest && first <= 1.1 * rest)
        return std::nullopt;
    return told;
}

void MixerVolumeTest::pausedBeforeItsFirstSampleIsHeardOnlyOnPlay_data()
{
    oneFigureBothWays_data();
}

// A song paused after it opened and before its output played a sample (while the engine holds
// it for its volume): the hold's end leaves it paused and silent, as the display says, and Play
// starts it at the slider's loudness from its first sample.
void MixerVolumeTest::pausedBeforeItsFirstSampleIsHeardOnlyOnPlay()
{
    QFETCH(bool, pipeWire);
    QFETCH(bool, video);
    if (!useServer(pipeWire))
        QSKIP("pipewire, wireplumber and pipewire-pulse would not start");
    SinkMonitor monitor;
    QVERIFY(monitor.start());
    const std::unique_ptr<MpvEngine> engine = engineOnTheServer(video);
    QVERIFY(engine);
    const PlaybackSession *session = engine->session();
    auto *playPause = engine->element()->findChild<QToolButton *>(QStringLiteral("playPause"));
    QVERIFY(playPause);

    QVERIFY(!engine->setAddress(m_server.url(QStringLiteral("/slow1.mp3")).toString()));
    QVERIFY(!engine->play());
    // Opened: a song with a length, which pauses.
    QTRY_VERIFY_WITH_TIMEOUT(!session->status().live, 15000);
    QVERIFY2(session->decodedSeconds() == 0 && !monitor.soundAfter(0),
             "it played before it could be paused");
    playPause->click();
    QCOMPARE(session->status().state, PlaybackState::Paused);
    const qsizetype pausedAt = monitor.samples().size();
    // The hold ends when the output has its sound: the stream then takes the slider's volume.
    QTRY_COMPARE_WITH_TIMEOUT(streamVolume(), 50, 15000);
    QTest::qWait(1000); // within this a resumed output would be heard
    QVERIFY2(!monitor.soundAfter(pausedAt), "heard while paused");
    QCOMPARE(session->status().state, PlaybackState::Paused);

    const qsizetype playedAt = monitor.samples().size();
    playPause->click();
    QTRY_VERIFY_WITH_TIMEOUT(monitor.soundAfter(playedAt).has_value(), 10000);
    const qsizetype start = *monitor.soundAfter(playedAt);
    QTRY_VERIFY_WITH_TIMEOUT(monitor.samples().size() >= start + 3 * SinkMonitor::Rate / 2, 10000);
    QCOMPARE(session->status().state, PlaybackState::Playing);
    const std::optional<QByteArray> uneven = unevenStart(monitor, start);
    QVERIFY2(!uneven, uneven ? uneven->constData() : "");
}

void MixerVolumeTest::nextAfterALoadCutWhileHeldIsHeardWhole_data()
{
    oneFigureBothWays_data();
}

// A load whose server goes away just after it opened ends with its little sound decoded and
// the engine holding it paused: that sound is no part of the next station chosen, which is heard
// from its own first sample at the slider's loudness.
void MixerVolumeTest::nextAfterALoadCutWhileHeldIsHeardWhole()
{
    QFETCH(bool, pipeWire);
    QFETCH(bool, video);
    if (!useServer(pipeWire))
        QSKIP("pipewire, wireplumber and pipewire-pulse would not start");
    SinkMonitor monitor;
    QVERIFY(monitor.start());
    const std::unique_ptr<MpvEngine> engine = engineOnTheServer(video);
    QVERIFY(engine);
    const PlaybackSession *session = engine->session();

    QVERIFY(!engine->setAddress(m_server.url(QStringLiteral("/cut1.mp3")).toString()));
    QVERIFY(!engine->play());
    // Its end: it is to be reopened, or shown as failed.
    QTRY_VERIFY_WITH_TIMEOUT(session->status().state == PlaybackState::Reconnecting ||
                                 session->status().state == PlaybackState::Failed,
                             15000);

    const qsizetype from = monitor.samples().size();
    QVERIFY(!engine->setAddress(song(2)));
    QVERIFY(!engine->play());
    QTRY_VERIFY_WITH_TIMEOUT(monitor.soundAfter(from).has_value(), 15000);
    const qsizetype start = *monitor.soundAfter(from);
    QTRY_VERIFY_WITH_TIMEOUT(monitor.samples().size() >= start + 3 * SinkMonitor::Rate / 2, 10000);
    QCOMPARE(session->status().state, PlaybackState::Playing);
    QString pitches; // per 50 ms from its first sound
    bool itsOwn = true;
    for (qsizetype at = start; at < start + SinkMonitor::Rate / 2; at += SinkMonitor::Rate / 20) {
        const double hz = monitor.toneHz(at, SinkMonitor::Rate / 20);
        itsOwn = itsOwn && hz >= 600; // the cut song is at 440 Hz (PipeWire's monitor adds some)
        pitches += QString::number(hz, 'f', 0) + u' ';
    }
    QVERIFY2(itsOwn,
             qPrintable("its own 660 Hz expected from the first sound; per 50 ms: " + pitches));
    const std::optional<QByteArray> uneven = unevenStart(monitor, start);
    QVERIFY2(!uneven, uneven ? uneven->constData() : "");
}

QTEST_MAIN(MixerVolumeTest)
#include "tst_mixer_volume.moc"
