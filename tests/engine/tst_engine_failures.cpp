// The reason the engine shows when an open fails, through the real engine against real peers
// in a private network, where ports 80, 554 and 6868 can be left closed: every step of an mms
// rollover, the RTSP one at port 554 among them, says the connection was refused. Engines that
// fail at the same time each name their own cause, though FFmpeg's log cannot tell them apart.

#include "engine_test_support.h"
#include "http_test_server.h"
#include "playback_session.h"
#include "private_network_main.h"
#include "rtsp_test_server.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace EngineTest;

Q_DECLARE_METATYPE(FailureCause)

class EngineFailuresTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void namesWhyTheOpenFailed_data();
    void namesWhyTheOpenFailed();
    void enginesFailingAtOnceEachNameTheirOwnCause();

private:
    TestHttp::Server m_http;
    RtspTestServer m_rtsp;
    QWidget m_window;
    // One engine for every case, as a window keeps its own: mpv hands FFmpeg's lines to the
    // first of its handles alone, and once that one is gone they are lost to every other.
    std::unique_ptr<AudioEngine> m_engine;
};

void EngineFailuresTest::initTestCase()
{
    m_rtsp.mountTone("/live/tone", 440);
    QVERIFY(m_rtsp.listen());
    QVERIFY(m_http.listen());
    m_http.route("/missing.mp3", TestHttp::Reply::error(404));
    m_http.route("/busy.mp3", TestHttp::Reply::error(503));
    QByteArray garbage(200000, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(garbage.data()), garbage.size() / 4);
    m_http.route("/garbage.mp3", TestHttp::Reply::ok(garbage, "audio/mpeg"));
    m_window.show();
    m_engine = makeAudioEngine(&m_window);
    QVERIFY(m_engine);
}

void EngineFailuresTest::namesWhyTheOpenFailed_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("attempts"); // opens the engine makes, each failing alike
    QTest::addColumn<FailureCause>("cause");
    const FailureCause refused = FailureCause::ConnectionRefused;
    const QString http = QStringLiteral("http://127.0.0.1:%1").arg(m_http.port());
    QTest::newRow("refused: http at port 80") << "http://127.0.0.1/live.mp3" << 1 << refused;
    QTest::newRow("refused: rtsp at port 554") << "rtsp://127.0.0.1:554/live.rm" << 1 << refused;
    QTest::newRow("refused: mms rollover, rtsp at port 554")
        << "mms://127.0.0.1/live" << 3 << refused;
    QTest::newRow("refused: mms rollover at port 6868")
        << "mms://127.0.0.1:6868/live" << 3 << refused;
    QTest::newRow("refused: pnm at port 554") << "pnm://127.0.0.1/live.ra" << 1 << refused;
    QTest::newRow("no route") << "http://10.9.0.1/live.mp3" << 1 << FailureCause::NoRoute;
    QTest::newRow("http 404") << http + "/missing.mp3" << 1 << FailureCause::NotFound;
    QTest::newRow("http 503") << http + "/busy.mp3" << 1 << FailureCause::ServerError;
    QTest::newRow("rtsp 404")
        << QStringLiteral("rtsp://127.0.0.1:%1/no/such/mount").arg(m_rtsp.port()) << 1
        << FailureCause::NotFound;
    QTest::newRow("unrecognised format")
        << http + "/garbage.mp3" << 1 << FailureCause::UnknownFormat;
}

void EngineFailuresTest::namesWhyTheOpenFailed()
{
    QFETCH(QString, address);
    QFETCH(int, attempts);
    QFETCH(FailureCause, cause);
    PlaybackSession *session = m_engine->session();
    QList<FailureCause> problems;
    const QMetaObject::Connection noting =
        QObject::connect(session, &PlaybackSession::problem, session,
                         [&problems](const Problem &problem) { problems << problem.cause; });
    m_engine->setAddress(address);
    m_engine->play();
    QTRY_VERIFY_WITH_TIMEOUT(
        session->status().state == PlaybackState::Failed && problems.size() >= attempts, 15000);
    QObject::disconnect(noting);
    QCOMPARE(session->status().problem.cause, cause);
    QCOMPARE(problems, QList<FailureCause>(attempts, cause));
}

void EngineFailuresTest::enginesFailingAtOnceEachNameTheirOwnCause()
{
    const struct {
        QString address;
        FailureCause cause;
    } opens[] = {
        {QStringLiteral("rtsp://127.0.0.1:554/live.rm"), FailureCause::ConnectionRefused},
        {QStringLiteral("mms://nowhere.invalid/live"), FailureCause::HostNotFound},
        {QStringLiteral("pnm://10.9.0.1/live.ra"), FailureCause::NoRoute},
        {m_http.url("/missing.mp3").toString(), FailureCause::NotFound},
    };
    std::vector<std::unique_ptr<AudioEngine>> engines;
    for (size_t i = 0; i < std::size(opens); ++i) {
        engines.push_back(makeAudioEngine(&m_window));
        QVERIFY(engines.back());
    }
    // All four are opening before any of them can have failed.
    for (size_t i = 0; i < engines.size(); ++i) {
        engines[i]->setAddress(opens[i].address);
        engines[i]->play();
    }
    for (size_t i = 0; i < engines.size(); ++i) {
        const PlaybackSession *session = engines[i]->session();
        QTRY_COMPARE_WITH_TIMEOUT(session->status().state, PlaybackState::Failed, 15000);
        QVERIFY2(session->status().problem.cause == opens[i].cause,
                 qPrintable(opens[i].address + ": " + problemText(session->status().problem)));
    }
}

int main(int argc, char **argv)
{
    return runInPrivateNetwork<EngineFailuresTest>(argc, argv, "tst_engine_failures");
}

#include "tst_engine_failures.moc"
