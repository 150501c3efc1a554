// What each engine's libmpv handle really runs with: the safe settings, the stored initial
// state and the start-up latency settings; and the factory's failure when mpv refuses.

#include "engine_test_support.h"
#include "mpv_engine_factory.h"
#include "mpv_player.h"
#include "playback_session.h"

#include "session_test_access.h"

#include <QtTest>

using namespace EngineTest;

// Checks the options that reach a running mpv rather than the ones the engine meant to set. Each
// data row names an engine kind, an option and the text expected for it; handleRunsWith builds a
// fresh engine for the row, waits for its handle and reads the option back. The other two tests go
// through MpvEngineFactory, once with settings that work and once with an audio output that is
// refused. No state is shared between tests: each makes its own parent widget and engines.
class EngineSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void handleRunsWith_data();
    void handleRunsWith();
    void factoryMakesBothKinds();
    void refusedHandleIsAFailure();
};

void EngineSettingsTest::handleRunsWith_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<QByteArray>("option");
    QTest::addColumn<QString>("value");
    for (const bool video : {false, true}) {
        const char *kind = video ? "video" : "audio";
        // The value goes in as a C string and is stored as a QString, which is what the "value"
        // column holds.
        const auto row = [&](const char *option, const char *value) {
            QTest::addRow("%s %s", kind, option) << video << QByteArray(option) << value;
        };
        row("config", "no");
        row("load-scripts", "no");
        row("ytdl", "no");
        row("input-default-bindings", "no");
        row("input-vo-keyboard", "no");
        row("tls-verify", "yes");
        row("load-unsafe-playlists", "no");
        // Compared as text, so a floating-point option needs mpv's six decimals: "8" would not
        // match.
        row("network-timeout", "8.000000");
        row("volume", "50.000000");
        row("mute", "no");
        row("speed", "1.000000");
        row("keep-open", "no");
        row("loop-playlist", "no");
        row("loop-file", "no");
        row("demuxer-lavf-probe-info", "auto"); // until a load sets its scheme's
        // FFmpeg counts this timeout in microseconds: 8000000 is the same 8 seconds as
        // network-timeout above.
        row("stream-lavf-o",
            "timeout=8000000,protocol_whitelist=none"); // until a load sets its own
        row("demuxer-lavf-o", "indexmem=65536,protocol_whitelist=none");
        // 16 MiB ahead (16 * 1024 * 1024) and, in the next row, 1 MiB behind.
        row("demuxer-max-bytes", "16777216");
        row("demuxer-max-back-bytes", "1048576");
        row("pulse-buffer", "200");
    }
    // From here on the rows hold for one kind only, so they stand outside the loop.
    QTest::addRow("audio vid") << false << QByteArray("vid") << "no";
    QTest::addRow("video vo") << true << QByteArray("vo") << "libmpv";
    QTest::addRow("video keepaspect") << true << QByteArray("keepaspect") << "yes";
    QTest::addRow("video no stretch") << true << QByteArray("video-unscaled") << "downscale-big";
    QTest::addRow("video not full screen") << true << QByteArray("fullscreen") << "no";
}

void EngineSettingsTest::handleRunsWith()
{
    QFETCH(bool, video);
    QFETCH(QByteArray, option);
    QFETCH(QString, value);
    QWidget parent;
    const std::unique_ptr<MpvEngine> engine = makeEngine(video, &parent);
    QVERIFY(engine);
    PlaybackSession *session = engine->session();
    // The handle may not be there yet when the engine is returned; the property is read only after
    // it is.
    QTRY_VERIFY_WITH_TIMEOUT(playerOf(session)->hasHandle(), 5000);
    const std::optional<QString> actual =
        playerProperty(*playerOf(session), "options/" + QString::fromUtf8(option));
    // Must come before the comparison, which dereferences the optional.
    QVERIFY(actual);
    QCOMPARE(*actual, value);
}

void EngineSettingsTest::factoryMakesBothKinds()
{
    QWidget parent;
    MpvEngineFactory factory(quietSettings());
    std::vector<std::unique_ptr<MediaEngine>> engines;
    for (const EngineKind kind : {EngineKind::AudioEngine, EngineKind::VideoEngine,
                                  EngineKind::AudioEngine, EngineKind::VideoEngine}) {
        EngineCreation made = factory.create(kind, &parent);
        QVERIFY(std::holds_alternative<std::unique_ptr<MediaEngine>>(made));
        engines.push_back(std::move(std::get<0>(made)));
        QCOMPARE(engines.back()->element()->parentWidget(), &parent);
    }
    // The indexes follow the order of the kinds in the loop above: 0 is audio, 1 is video.
    QVERIFY(dynamic_cast<AudioEngine *>(engines[0].get()));
    QVERIFY(dynamic_cast<VideoEngine *>(engines[1].get()));
}

void EngineSettingsTest::refusedHandleIsAFailure()
{
    // A setting mpv refuses stands for any engine that cannot be created.
    EngineSettings settings = quietSettings();
    settings.audioOutput = QStringLiteral("null:no-such-option=1");
    MpvEngineFactory factory(settings);
    QWidget parent;
    for (const EngineKind kind : {EngineKind::AudioEngine, EngineKind::VideoEngine}) {
        EngineCreation made = factory.create(kind, &parent);
        QVERIFY(std::holds_alternative<Failure>(made));
        const Failure failure = std::get<Failure>(made);
        QCOMPARE(failure.number, EngineCreationFailure);
        QVERIFY2(failure.text.startsWith(QStringLiteral("无法创建播放器部件")),
                 qPrintable(failure.text));
        // The parent serves both passes, so a widget left behind by the audio attempt would also
        // fail here.
        QVERIFY(parent.children().isEmpty());
    }
}

QTEST_MAIN(EngineSettingsTest)
#include "tst_engine_settings.moc"
