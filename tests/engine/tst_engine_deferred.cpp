// Engines made before libmpv is open, as the program makes its first window's: they take their
// requests at once, libmpv opens only after the first paint, and then they play what they were
// asked to. This process must not open libmpv before the test does (nothing else runs here).

#include "engine_test_support.h"
#include "http_test_server.h"
#include "mpv_engine_factory.h"
#include "playback_session.h"
#include "video_display.h"

#include "session_test_access.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace EngineTest;

class EngineDeferredTest : public QObject {
    Q_OBJECT
private slots:
    void requestsMadeBeforeLibmpvOpensArePlayedOnceItIs();
};

void EngineDeferredTest::requestsMadeBeforeLibmpvOpensArePlayedOnceItIs()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString mp3 = dir.filePath("tone.mp3");
    const QString wmv = dir.filePath("bars.wmv");
    QVERIFY(makeToneMp3(mp3, 660, 8));
    QVERIFY(makeTestWmv(wmv, 8));
    TestHttp::Server server;
    for (const auto &[path, file, type] : {std::tuple{"/tone.mp3", mp3, "audio/mpeg"},
                                           std::tuple{"/bars.wmv", wmv, "video/x-ms-wmv"}}) {
        QFile media(file);
        QVERIFY(media.open(QIODevice::ReadOnly));
        server.route(path, TestHttp::Reply::ok(media.readAll(), type));
    }
    QVERIFY(server.listen());

    MpvEngineFactory factory(quietSettings(), PlayerStart::WhenLibraryOpens);
    QStringList lateFailures;
    factory.setLateFailureHandler([&](const Failure &f) { lateFailures << f.text; });
    QWidget window;
    window.resize(520, 400);
    EngineCreation audio = factory.create(EngineKind::AudioEngine, &window);
    EngineCreation video = factory.create(EngineKind::VideoEngine, &window);
    QVERIFY(std::holds_alternative<std::unique_ptr<MediaEngine>>(audio));
    QVERIFY(std::holds_alternative<std::unique_ptr<MediaEngine>>(video));
    auto *audioEngine = static_cast<AudioEngine *>(std::get<0>(audio).get());
    auto *videoEngine = static_cast<VideoEngine *>(std::get<0>(video).get());
    videoEngine->element()->setGeometry(0, 0, 489, 377);
    audioEngine->element()->setGeometry(0, 380, 201, 20);

    // Asked before anything is on the screen: nothing may open libmpv yet.
    QVERIFY(!audioEngine->setAddress(server.url("/tone.mp3").toString()));
    QVERIFY(!audioEngine->play());
    QVERIFY(!videoEngine->setAddress(server.url("/bars.wmv").toString()));
    QTest::qWait(300);
    QVERIFY(!playerOf(audioEngine->session())->processId());
    QVERIFY(!playerOf(videoEngine->session())->processId());

    // The first paint opens it behind the window; both engines then play what they were given.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(playerOf(audioEngine->session())->hasHandle(), 5000);
    // Decoded in real time (a null output that takes samples at their pace).
    QTRY_VERIFY_WITH_TIMEOUT(audioEngine->session()->decodedSeconds() >= 1.5 &&
                                 videoEngine->session()->decodedSeconds() >= 1.0,
                             10000);
    QCOMPARE(audioEngine->session()->currentClip(), server.url("/tone.mp3").toString());
    QCOMPARE(videoEngine->session()->currentClip(), server.url("/bars.wmv").toString());
    QTRY_VERIFY_WITH_TIMEOUT(videoEngine->display()->hasPicture(), 3000);
    QVERIFY(lateFailures.isEmpty());

    // Made after the first paint, an engine's player starts at once.
    EngineCreation later = factory.create(EngineKind::AudioEngine, &window);
    QVERIFY(std::holds_alternative<std::unique_ptr<MediaEngine>>(later));
    // Asked of the zygote at once; it has forked the player by the time the loop comes back.
    MpvPlayer *laterPlayer =
        playerOf(static_cast<AudioEngine *>(std::get<0>(later).get())->session());
    QTRY_VERIFY(laterPlayer->processId());
    QTRY_VERIFY(laterPlayer->hasHandle());
}

QTEST_MAIN(EngineDeferredTest)
#include "tst_engine_deferred.moc"
