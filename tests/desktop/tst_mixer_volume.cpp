// The engine's volume and the sound server's volume of its stream are one figure, at a real
// PulseAudio and a real PipeWire started by the test: the mixer shows what the slider says, a
// change made in the mixer moves the slider, and mpv's own volume does not soften the sound a
// second time. Both engines' streams have the music role there.

#include "desktop_bus.h"
#include "engine_test_support.h"
#include "http_test_server.h"
#include "mpv_player.h"
#include "pipewire_server.h"
#include "playback_session.h"
#include "session_test_access.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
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

private:
    QString song(int number) const
    {
        return m_server.url(QStringLiteral("/song%1.mp3").arg(number)).toString();
    }

    PrivateSoundServer m_pulseAudio;
    PipeWireServer m_pipeWire;
    QByteArray m_pulseAudioAddress;
    bool m_pipeWireRuns = false;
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
    for (int i = 1; i <= 2; ++i) {
        const QByteArray mp3 =
            toneMp3Bytes(m_dir.filePath(QStringLiteral("song%1.mp3").arg(i)), 220 * (i + 1), 60);
        QVERIFY(!mp3.isEmpty());
        m_server.route("/song" + QByteArray::number(i) + ".mp3",
                       TestHttp::Reply::ok(mp3, "audio/mpeg"));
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

void MixerVolumeTest::oneFigureBothWays()
{
    QFETCH(bool, pipeWire);
    QFETCH(bool, video);
    if (pipeWire && !m_pipeWireRuns)
        QSKIP("pipewire, wireplumber and pipewire-pulse would not start");
    qputenv("PULSE_SERVER", pipeWire ? m_pipeWire.pulseAddress() : m_pulseAudioAddress);
    EngineSettings settings = quietSettings();
    settings.audioOutput = QStringLiteral("pulse");
    std::unique_ptr<MpvEngine> engine;
    if (video)
        engine = makeVideoEngine(&m_window, settings);
    else
        engine = makeAudioEngine(&m_window, settings);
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

QTEST_MAIN(MixerVolumeTest)
#include "tst_mixer_volume.moc"
