// The engines' own controls, by mouse and by keyboard, on real streams: a click on the seek
// groove goes there, the controls take the focus in the window's tab order and show it, Space
// and the arrow keys play, pause, seek and set the volume, and muting shows in the display.

#include "audio_display.h"
#include "elided_label.h"
#include "engine_test_support.h"
#include "file_reply.h"
#include "http_test_server.h"
#include "mmsh_vlc_server.h"
#include "playback_session.h"
#include "session_test_access.h"
#include "video_display.h"

#include <QFile>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace EngineTest;

class EngineControlsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void clickOnTheGrooveSeeksThere_data();
    void clickOnTheGrooveSeeksThere();
    void keyboardReachesTheControls_data();
    void keyboardReachesTheControls();
    void mutingShowsInTheAudioDisplay();
    void broadcastGetsNoSeekBar();
    void joinedBroadcastIsLiveFromItsFirstSound();

private:
    // An engine of the kind named, its element in m_window below m_before, playing the song.
    std::unique_ptr<MediaEngine> playingEngine(const QByteArray &kind);
    static QSlider *visibleSeekBar(MediaEngine *engine);

    QTemporaryDir m_dir;
    TestHttp::Server m_server;
    QWidget m_window;
    QLineEdit *m_before = nullptr;
};

void EngineControlsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.listen());
    const QString path = m_dir.filePath(QStringLiteral("song.mp3"));
    QVERIFY(makeToneMp3(path, 440, 30));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_server.route("/song.mp3", servedFile(file.readAll(), "audio/mpeg"));
    m_window.resize(400, 300);
    m_before = new QLineEdit(&m_window); // the window's element before the engine
    m_before->setGeometry(0, 0, 200, 24);
    m_window.show();
    m_window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_window));
}

std::unique_ptr<MediaEngine> EngineControlsTest::playingEngine(const QByteArray &kind)
{
    std::unique_ptr<MediaEngine> engine;
    if (kind == "audio")
        engine = makeAudioEngine(&m_window);
    else
        engine = makeVideoEngine(&m_window);
    if (!engine)
        return engine;
    engine->element()->setGeometry(0, 30, 201, kind == "audio" ? 49 : 150);
    engine->element()->show();
    engine->setAddress(m_server.url(QStringLiteral("/song.mp3")).toString());
    engine->play();
    return engine;
}

QSlider *EngineControlsTest::visibleSeekBar(MediaEngine *engine)
{
    auto *seek = engine->element()->findChild<QSlider *>(QStringLiteral("seek"));
    for (int waited = 0; seek && waited < 10000; waited += 20) {
        if (seek->isVisible())
            return seek;
        QTest::qWait(20);
    }
    return nullptr;
}

void EngineControlsTest::clickOnTheGrooveSeeksThere_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::newRow("audio engine") << QByteArray("audio");
    QTest::newRow("video engine") << QByteArray("video");
}

void EngineControlsTest::clickOnTheGrooveSeeksThere()
{
    QFETCH(QByteArray, kind);
    auto engine = playingEngine(kind);
    QVERIFY(engine);
    QSlider *seek = visibleSeekBar(engine.get());
    QVERIFY2(seek, "a file over HTTP can seek: its bar shows");
    QCOMPARE(seek->maximum(), 30);
    QVERIFY(engine->element()->rect().contains(seek->geometry()));

    // Three quarters along the groove, well away from the handle near its start.
    const QRect groove = seek->rect();
    QTest::mouseClick(seek, Qt::LeftButton, {},
                      QPoint(groove.left() + groove.width() * 3 / 4, groove.center().y()));
    PlaybackSession *session = sessionOf(engine.get());
    QTRY_VERIFY2(session->status().elapsed >= 19 && session->status().elapsed <= 26,
                 qPrintable(QString::number(session->status().elapsed)));
    QTRY_VERIFY(seek->value() >= 19); // the handle stays where the clip now plays
}

void EngineControlsTest::keyboardReachesTheControls_data()
{
    clickOnTheGrooveSeeksThere_data();
}

void EngineControlsTest::keyboardReachesTheControls()
{
    QFETCH(QByteArray, kind);
    auto engine = playingEngine(kind);
    QVERIFY(engine);
    PlaybackSession *session = sessionOf(engine.get());
    QSlider *seek = visibleSeekBar(engine.get());
    QVERIFY(seek);
    QTRY_COMPARE(session->status().state, PlaybackState::Playing);

    // Tab leaves the element before the engine for the engine's first control, the seek bar.
    m_before->setFocus();
    QTRY_VERIFY(m_before->hasFocus());
    const QImage unfocused = seek->grab().toImage();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), seek);
    QVERIFY2(seek->grab().toImage() != unfocused, "the focus shows");

    const double before = session->status().elapsed;
    QTest::keyClick(seek, Qt::Key_Right); // five seconds on
    QTRY_VERIFY(session->status().elapsed >= before + 4);

    QTest::keyClick(seek, Qt::Key_Space); // the seek bar does not take Space: the element does
    QTRY_COMPARE(session->status().state, PlaybackState::Paused);

    QTest::keyClick(seek, Qt::Key_Tab);
    auto *playPause = engine->element()->findChild<QToolButton *>(QStringLiteral("playPause"));
    QTRY_COMPARE(QApplication::focusWidget(), playPause);
    QTest::keyClick(playPause, Qt::Key_Space);
    QTRY_COMPARE(session->status().state, PlaybackState::Playing);

    auto *volume = engine->element()->findChild<QSlider *>(QStringLiteral("volume"));
    for (int i = 0; i < 6 && QApplication::focusWidget() != volume; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), volume);
    QTest::keyClick(volume, Qt::Key_Right);
    QCOMPARE(session->volume(), 55);
    QTest::keyClick(volume, Qt::Key_Left);
    QTest::keyClick(volume, Qt::Key_Left);
    QCOMPARE(session->volume(), 45);
}

void EngineControlsTest::mutingShowsInTheAudioDisplay()
{
    auto engine = playingEngine("audio");
    QVERIFY(engine);
    auto *state = engine->element()->findChild<ElidedLabel *>(QStringLiteral("state"));
    QVERIFY(state);
    PlaybackSession *session = sessionOf(engine.get());
    QTRY_COMPARE(session->status().state, PlaybackState::Playing);
    QVERIFY(!state->text().contains(u"静音"));
    session->setMuted(true); // what the engine's menu does
    QVERIFY2(state->text().contains(u"静音"), qPrintable(state->text()));
    QVERIFY(state->text().startsWith(u"正在播放"));
    session->setMuted(false);
    QVERIFY(!state->text().contains(u"静音"));
}

// A broadcast over MMS: mpv can seek in what it has cached and tells that as the clip's
// length, which grows as it plays (and while it is paused): the handle would drift and jump.
void EngineControlsTest::broadcastGetsNoSeekBar()
{
    const QString wmv = m_dir.filePath(QStringLiteral("broadcast.wmv"));
    QVERIFY(makeTestWmv(wmv, 60));
    QFile::setPermissions(m_dir.path(),
                          QFile::permissions(m_dir.path()) | QFile::ExeOther | QFile::ReadOther);
    MmshVlcServer vlc;
    QVERIFY(vlc.start(wmv, freePort()));
    auto engine = makeVideoEngine(&m_window);
    QVERIFY(engine);
    engine->element()->setGeometry(0, 30, 201, 150);
    engine->element()->show();
    auto *seek = engine->element()->findChild<QSlider *>(QStringLiteral("seek"));
    QVERIFY(seek);
    PlaybackSession *session = engine->session();
    double firstLength = -1, lastLength = -1;
    bool barShown = false;
    QObject::connect(session, &PlaybackSession::statusChanged, seek,
                     [&](const PlaybackStatus &status) {
                         if (status.seekable && status.duration > 0) {
                             firstLength = firstLength < 0 ? status.duration : firstLength;
                             lastLength = status.duration;
                         }
                         barShown = barShown || seek->isVisible();
                     });
    engine->setAddress(QStringLiteral("mms://127.0.0.1:%1/").arg(vlc.port()));
    QTRY_VERIFY_WITH_TIMEOUT(session->decodedSeconds() >= 4, 15000);
    QVERIFY2(firstLength > 0 && lastLength > firstLength + 1,
             "mpv calls the broadcast seekable, its length growing");
    QVERIFY(!barShown);
}

// VLC's mmsh joined mid-way: its header tells no length, and mpv calls what it has cached
// seekable and tells it as a duration. From its first sound it is a broadcast: the time shown is
// what was heard, not the stream's position, and a pause stops it (it once showed the position
// and paused, until the duration had grown twice).
void EngineControlsTest::joinedBroadcastIsLiveFromItsFirstSound()
{
    const QString wmv = m_dir.filePath(QStringLiteral("joined.wmv"));
    QVERIFY(makeTestWmv(wmv, 60));
    QFile::setPermissions(m_dir.path(),
                          QFile::permissions(m_dir.path()) | QFile::ExeOther | QFile::ReadOther);
    MmshVlcServer vlc;
    QVERIFY(vlc.start(wmv, freePort()));
    QTest::qWait(3000); // the broadcast has been going for a while: its timeline starts there
    auto engine = makeAudioEngine(&m_window);
    QVERIFY(engine);
    PlaybackSession *session = engine->session();
    QStringList notLive;
    QObject::connect(session, &PlaybackSession::statusChanged, session,
                     [&](const PlaybackStatus &status) {
                         if (status.state == PlaybackState::Playing &&
                             (!status.live || status.elapsed > session->decodedSeconds() + 1))
                             notLive << QStringLiteral("%1 s shown, %2 s heard, live %3")
                                            .arg(status.elapsed)
                                            .arg(session->decodedSeconds())
                                            .arg(status.live);
                     });
    engine->setAddress(QStringLiteral("mms://127.0.0.1:%1/").arg(vlc.port()));
    engine->play();
    QTRY_VERIFY_WITH_TIMEOUT(session->decodedSeconds() >= 0.5, 15000);
    session->pause();
    QCOMPARE(session->status().state, PlaybackState::Stopped);
    QVERIFY(session->status().stoppedLive);
    QVERIFY2(notLive.isEmpty(), qPrintable(notLive.join(u'\n')));
}

QTEST_MAIN(EngineControlsTest)
#include "tst_engine_controls.moc"
