// The video engine's picture through mpv's render API (under Xvfb), its start on setAddress
// alone, hiding without stopping, a new address replacing the old, no picture of an earlier load
// under a later one, and both engines' displays fitting the small rectangles the windows give
// them.

#include "audio_display.h"
#include "elided_label.h"
#include "engine_test_support.h"
#include "http_test_server.h"
#include "mpv_player.h"
#include "playback_session.h"
#include "status_text.h"
#include "video_display.h"
#include "video_view.h"

#include "session_test_access.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <functional>

using namespace EngineTest;

class EngineVideoTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void startsByItselfAndShowsThePicture_data();
    void startsByItselfAndShowsThePicture();
    void hidingKeepsItPlaying();
    void pictureFollowsItsElementToAnotherWindow();
    void newAddressReplacesTheOld();
    void pictureGoesBlackWhenItsLoadEnds_data();
    void pictureGoesBlackWhenItsLoadEnds();
    void startedHiddenShowsThePictureOnceShown();
    void hiddenBroadcastDecodesNoPicture();
    void audioDisplayFitsItsRectangle_data();
    void audioDisplayFitsItsRectangle();

private:
    static int colourfulPixels(const QImage &image);
    // A new frame reaches the picture, and the test picture's colour bars then cover a fifth
    // of it on the screen.
    static bool pictureOnScreen(VideoView *view);
    // Whether within ms the colourful pixels the X server shows of the picture are as wanted.
    static bool screenShows(QWidget *view, const std::function<bool(int)> &wanted, int ms);
    // What the X server shows where the picture is.
    static QImage shownPicture(QWidget *view);

    QTemporaryDir m_dir;
    TestHttp::Server m_server;
    QWidget m_window;
};

void EngineVideoTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString wmv = m_dir.filePath("bars.wmv");
    QVERIFY(makeTestWmv(wmv, 20));
    QFile file(wmv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    m_server.route("/tv/one.wmv", TestHttp::Reply::ok(bytes, "video/x-ms-wmv"));
    m_server.route("/tv/two.wmv", TestHttp::Reply::ok(bytes, "video/x-ms-wmv"));
    const QString mp3 = m_dir.filePath("tone.mp3");
    QVERIFY(makeToneMp3(mp3, 440, 20));
    QFile sound(mp3);
    QVERIFY(sound.open(QIODevice::ReadOnly));
    m_server.route("/radio/tone.mp3", TestHttp::Reply::ok(sound.readAll(), "audio/mpeg"));
    m_server.route("/radio/missing.mp3", TestHttp::Reply::error(404));
    // The same as a broadcast: sent at the pace it plays, without a length.
    TestHttp::Reply broadcast = TestHttp::Reply::ok(bytes, "video/x-ms-asf");
    broadcast.sendContentLength = false;
    broadcast.bytesPerSecond = bytes.size() / 20 + 4000;
    m_server.route("/tv/live", broadcast);
    QVERIFY(m_server.listen());
    m_window.resize(520, 400);
    m_window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
}

int EngineVideoTest::colourfulPixels(const QImage &image)
{
    // Every fourth pixel each way, counted for all sixteen.
    int count = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (image.pixelColor(x, y).hsvSaturation() > 120 && image.pixelColor(x, y).value() > 80)
                count += 16;
    return count;
}

QImage EngineVideoTest::shownPicture(QWidget *view)
{
    // What the X server shows where the picture is in its window, not what was last drawn.
    const QPoint at = view->mapTo(view->window(), QPoint());
    return view->screen()
        ->grabWindow(view->window()->winId(), at.x(), at.y(), view->width(), view->height())
        .toImage();
}

bool EngineVideoTest::pictureOnScreen(VideoView *view)
{
    const int painted = view->framesPainted();
    const int fifth = view->width() * view->height() / 5;
    return QTest::qWaitFor([view, painted] { return view->framesPainted() > painted; }) &&
           screenShows(
               view, [fifth](int colourful) { return colourful > fifth; }, 5000);
}

bool EngineVideoTest::screenShows(QWidget *view, const std::function<bool(int)> &wanted, int ms)
{
    return QTest::qWaitFor(
        [view, &wanted] {
            if (wanted(colourfulPixels(shownPicture(view))))
                return true;
            // Tests run side by side on one X server with no window manager: where another
            // window covers this one the server shows that window's pixels. Raised, it is read
            // again once its exposure has been painted.
            view->window()->raise();
            return false;
        },
        ms);
}

void EngineVideoTest::startsByItselfAndShowsThePicture_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::newRow("radio window") << QRect(32, 80, 201, 65);
    QTest::newRow("video window") << QRect(0, 0, 489, 377);
}

void EngineVideoTest::startsByItselfAndShowsThePicture()
{
    QFETCH(QRect, rect);
    auto engine = makeVideoEngine(&m_window);
    QVERIFY(engine);
    engine->element()->setGeometry(rect);
    engine->element()->show();
    QVERIFY(!engine->setAddress(m_server.url("/tv/one.wmv").toString())); // no play request
    QTRY_VERIFY_WITH_TIMEOUT(engine->session()->decodedSeconds() >= 1.0, 10000);
    VideoView *view = engine->display()->view();
    QVERIFY(view->isReady());
    QVERIFY(view->height() >= rect.height() / 2);
    // The test picture's colour bars reach the screen.
    QVERIFY(pictureOnScreen(view));
    QVERIFY(engine->display()->statusLine().startsWith(QStringLiteral("正在播放")));
    // The seek bar only for a clip that can seek (this server takes no ranges); every
    // control inside the element.
    QVERIFY(!engine->session()->status().seekable);
    QVERIFY(!engine->display()->findChild<QSlider *>("seek")->isVisible());
    for (const QWidget *child : engine->display()->findChildren<QWidget *>())
        if (child->isVisible())
            QVERIFY2(QRect(QPoint(), rect.size()).contains(child->geometry()),
                     qPrintable(child->objectName()));
}

void EngineVideoTest::hidingKeepsItPlaying()
{
    auto engine = makeVideoEngine(&m_window);
    QVERIFY(engine);
    engine->element()->setGeometry(0, 0, 201, 65);
    engine->element()->show();
    engine->setAddress(m_server.url("/tv/one.wmv").toString());
    QTRY_VERIFY_WITH_TIMEOUT(engine->session()->decodedSeconds() >= 1.0, 10000);
    QVERIFY(!engine->setVisible(false));
    QVERIFY(!engine->element()->isVisible());
    // Off the screen nobody draws its pictures; the sound keeps its pace all the same.
    const double hidden = engine->session()->decodedSeconds();
    QTest::qWait(5000);
    QVERIFY2(engine->session()->decodedSeconds() >= hidden + 4.0,
             qPrintable(QString::number(engine->session()->decodedSeconds() - hidden)));
    QCOMPARE(engine->session()->status().state, PlaybackState::Playing);
    // Shown again, the pictures come back.
    QVERIFY(!engine->setVisible(true));
    VideoView *view = engine->display()->view();
    QVERIFY(pictureOnScreen(view));
}

void EngineVideoTest::pictureFollowsItsElementToAnotherWindow()
{
    // The picture has no window of its own: moved with its element into another window, its
    // frames are drawn there.
    auto engine = makeVideoEngine(&m_window);
    QVERIFY(engine);
    engine->element()->setGeometry(0, 0, 201, 65);
    engine->element()->show();
    engine->setAddress(m_server.url("/tv/one.wmv").toString());
    VideoView *view = engine->display()->view();
    QTRY_VERIFY_WITH_TIMEOUT(view->isReady(), 10000);
    QVERIFY(pictureOnScreen(view));
    QWidget other;
    other.resize(240, 100);
    engine->element()->setParent(&other);
    engine->element()->show();
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QVERIFY(pictureOnScreen(view));
    engine->element()->setParent(&m_window); // before the other window goes
}

void EngineVideoTest::newAddressReplacesTheOld()
{
    auto engine = makeVideoEngine(&m_window);
    QVERIFY(engine);
    engine->element()->setGeometry(0, 0, 489, 377);
    engine->element()->show();
    engine->setAddress(m_server.url("/tv/one.wmv").toString());
    QTRY_VERIFY_WITH_TIMEOUT(engine->session()->decodedSeconds() >= 1.0, 10000);
    QList<PlaybackState> states;
    QObject::connect(engine->session(), &PlaybackSession::statusChanged, engine->session(),
                     [&states](const PlaybackStatus &status) { states << status.state; });
    const QString second = m_server.url("/tv/two.wmv").toString();
    engine->setAddress(second);
    QTRY_VERIFY_WITH_TIMEOUT(engine->session()->currentClip() == second &&
                                 engine->session()->decodedSeconds() >= 1.0,
                             10000);
    QVERIFY(!states.contains(PlaybackState::Stopped));
}

void EngineVideoTest::pictureGoesBlackWhenItsLoadEnds_data()
{
    QTest::addColumn<QString>("next"); // what the engine is given after a clip with a picture
    QTest::addColumn<PlaybackState>("state");
    QTest::newRow("a clip of sound only") << "/radio/tone.mp3" << PlaybackState::Playing;
    QTest::newRow("a clip that fails") << "/radio/missing.mp3" << PlaybackState::Failed;
}

void EngineVideoTest::pictureGoesBlackWhenItsLoadEnds()
{
    QFETCH(QString, next);
    QFETCH(PlaybackState, state);
    auto engine = makeVideoEngine(&m_window);
    QVERIFY(engine);
    engine->element()->setGeometry(0, 0, 489, 377);
    engine->element()->show();
    engine->setAddress(m_server.url("/tv/one.wmv").toString());
    VideoView *view = engine->display()->view();
    QTRY_VERIFY_WITH_TIMEOUT(view->isReady(), 10000);
    QVERIFY(pictureOnScreen(view));
    engine->setAddress(m_server.url(next).toString());
    QTRY_COMPARE_WITH_TIMEOUT(engine->session()->status().state, state, 10000);
    if (state == PlaybackState::Playing)
        QTRY_VERIFY_WITH_TIMEOUT(engine->session()->decodedSeconds() >= 1.0, 10000);
    // No frame of the earlier clip stays on the screen: the picture is black.
    QVERIFY(screenShows(
        view, [](int colourful) { return colourful == 0; }, 2000));
}

void EngineVideoTest::startedHiddenShowsThePictureOnceShown()
{
    // A hidden engine has no render context yet: it starts with sound, and the picture
    // follows when it is first shown (from the stream's next pictures on).
    auto engine = makeVideoEngine(&m_window);
    QVERIFY(engine);
    engine->element()->setGeometry(0, 0, 489, 377);
    engine->setVisible(false);
    engine->setAddress(m_server.url("/tv/live").toString());
    QTRY_VERIFY_WITH_TIMEOUT(engine->session()->decodedSeconds() >= 1.0, 10000);
    engine->setVisible(true);
    VideoView *view = engine->display()->view();
    QTRY_VERIFY_WITH_TIMEOUT(view->isReady(), 3000);
    QVERIFY(pictureOnScreen(view));
}

void EngineVideoTest::hiddenBroadcastDecodesNoPicture()
{
    // Shown, then hidden while it plays on: no picture is decoded for nobody, the sound keeps
    // its pace, and shown again the picture is back from the stream's next keyframe on (the
    // test stream has one every 12 frames at 25 per second).
    constexpr int KeyframeIntervalMs = 12 * 40;
    constexpr int FrameIntervalMs = 40;
    auto engine = makeVideoEngine(&m_window);
    QVERIFY(engine);
    engine->element()->setGeometry(0, 0, 489, 377);
    engine->element()->show();
    engine->setAddress(m_server.url("/tv/live").toString());
    VideoView *view = engine->display()->view();
    MpvPlayer *player = playerOf(engine->session());
    const auto videoDecoder = [player] {
        return playerProperty(*player, "video-params/pixelformat").value_or(QString());
    };
    QTRY_VERIFY_WITH_TIMEOUT(engine->session()->decodedSeconds() >= 1.0 &&
                                 !videoDecoder().isEmpty() && view->framesPainted() > 0,
                             10000);

    QVERIFY(!engine->setVisible(false));
    QTRY_VERIFY_WITH_TIMEOUT(videoDecoder().isEmpty(), 2000);
    const double hidden = engine->session()->decodedSeconds();
    QTest::qWait(3000);
    QVERIFY(videoDecoder().isEmpty());
    QVERIFY(engine->session()->decodedSeconds() >= hidden + 2.0);
    QCOMPARE(engine->session()->status().state, PlaybackState::Playing);

    const int painted = view->framesPainted();
    QElapsedTimer shown;
    shown.start();
    QVERIFY(!engine->setVisible(true));
    QTRY_VERIFY_WITH_TIMEOUT(!videoDecoder().isEmpty() && view->framesPainted() > painted, 5000);
    const qint64 back = shown.elapsed();
    qInfo("picture back %lld ms after the element was shown", back);
    QVERIFY2(back <= KeyframeIntervalMs + FrameIntervalMs, qPrintable(QString::number(back)));
    QVERIFY(pictureOnScreen(view));
}

void EngineVideoTest::audioDisplayFitsItsRectangle_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("radio window") << 201;
    QTest::newRow("album window") << 209;
}

void EngineVideoTest::audioDisplayFitsItsRectangle()
{
    QFETCH(int, width);
    auto engine = makeAudioEngine(&m_window);
    QVERIFY(engine);
    QWidget *element = engine->element();
    element->setGeometry(0, 0, width, 49);
    element->show();
    QTest::qWait(50);
    const QRect inside(QPoint(), element->size());
    for (const QWidget *child : element->findChildren<QWidget *>())
        QVERIFY2(inside.contains(child->geometry()), qPrintable(child->objectName()));
    // The longest state texts are shown whole, in a font of at least 11 pixels.
    const auto *state = element->findChild<ElidedLabel *>("state");
    QVERIFY(state);
    QVERIFY(state->fontMetrics().height() >= 11);
    PlaybackStatus status;
    for (const auto &[s, cause] : {std::pair{PlaybackState::Buffering, FailureCause::Unexplained},
                                   {PlaybackState::Reconnecting, FailureCause::Unexplained},
                                   {PlaybackState::Failed, FailureCause::NotFound},
                                   {PlaybackState::Failed, FailureCause::UnsafeAddress}}) {
        status.state = s;
        status.bufferPercent = 100;
        status.attempt = 8;
        status.problem = {cause, {}};
        const int needed = state->fontMetrics().horizontalAdvance(stateText(status));
        QVERIFY2(needed <= state->width(), qPrintable(QStringLiteral("%1 needs %2 of %3 px")
                                                          .arg(stateText(status))
                                                          .arg(needed)
                                                          .arg(state->width())));
    }
    const auto *title = element->findChild<ElidedLabel *>("title");
    QVERIFY(title && title->width() >= 80);
    for (const QToolButton *button : element->findChildren<QToolButton *>())
        QVERIFY(button->width() >= 20 && button->height() >= 18);
}

QTEST_MAIN(EngineVideoTest)
#include "tst_engine_video.moc"
