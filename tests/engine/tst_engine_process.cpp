// Each engine's player runs in a process of its own: what FFmpeg logs there is its own load's,
// whatever the other engines open; a list that makes mpv allocate without end is killed at the
// player's memory bound; and a player that dies takes only its own engine with it. Real
// engines, real servers on a private loopback, where port 554 can be left closed.

#include "engine_test_support.h"
#include "http_test_server.h"
#include "mpv_player.h"
#include "playback_session.h"
#include "private_network.h"
#include "session_test_access.h"
#include "status_text.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <clocale>
#include <csignal>
#include <linux/landlock.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace EngineTest;

Q_DECLARE_METATYPE(FailureCause)

namespace {

// Memory a process holds of its own (resident, less what is mapped from files or shared), and
// its CPU time in clock ticks.
std::pair<qint64, qint64> processUse(qint64 pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!statm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
        return {0, 0};
    const QList<QByteArray> pages = statm.readAll().split(' ');
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return {(pages[1].toLongLong() - pages[2].toLongLong()) * ::sysconf(_SC_PAGESIZE),
            fields[11].toLongLong() + fields[12].toLongLong()};
}

// Whether the process has ended: gone, or a zombie that holds nothing any more.
bool hasEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

class EngineProcessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void enginesOpeningAtOnceEachHearTheirOwnOpen();
    void enginesFailingAtOnceEachShowTheirOwnCause_data();
    void enginesFailingAtOnceEachShowTheirOwnCause();
    void runawayListIsKilledAtTheBound();
    void parseEndsWithItsLoad_data();
    void parseEndsWithItsLoad();
    void killedPlayerTakesItsOwnEngineOnly_data();
    void killedPlayerTakesItsOwnEngineOnly();
    void playerOpensNoLocalFile();

private:
    QString rtsp(const QString &path) const
    {
        return QStringLiteral("rtsp://127.0.0.1:%1%2").arg(m_http.port()).arg(path);
    }
    int requestsTo(const QByteArray &prefix) const
    {
        int count = 0;
        for (const TestHttp::Exchange &exchange : m_http.exchanges())
            count += exchange.request.path.startsWith(prefix);
        return count;
    }

    QTemporaryDir m_dir;
    TestHttp::Server m_http;
    QWidget m_window;
};

void EngineProcessTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString tone = m_dir.filePath("tone.mp3");
    QVERIFY(makeToneMp3(tone, 440, 60));
    QFile file(tone);
    QVERIFY(file.open(QIODevice::ReadOnly));
    TestHttp::Reply live = TestHttp::Reply::ok(file.readAll(), "audio/mpeg");
    live.bytesPerSecond = 16000; // 128 kbit/s: in real time
    QVERIFY(m_http.listen());
    m_http.route("/live.mp3", live);
    // The examining engine is shown an MP3; the player's own open is never answered.
    m_http.route("/hanging.mp3", [mp3 = live.body](const TestHttp::Request &request) {
        if (request.header("Icy-MetaData").isEmpty())
            return TestHttp::Reply::ok(mp3, "audio/mpeg");
        return TestHttp::Reply::neverAnswer();
    });
    // Endless RTSP redirects, each to a new address of the same server, on two paths (RTSP
    // names the whole address in its requests).
    for (const char *loop : {"/loop-a", "/loop-b"}) {
        const QByteArray base = rtsp(QString::fromLatin1(loop)).toLatin1();
        m_http.route(base + "*", [base, hops = 0](const TestHttp::Request &request) mutable {
            TestHttp::Reply reply =
                TestHttp::Reply::redirect(base + "/" + QByteArray::number(++hops));
            reply.statusLine = "RTSP/1.0 301 Moved Permanently";
            return reply.withHeader("CSeq", request.header("CSeq"));
        });
    }
    m_http.route(rtsp("/unsupported.rm").toLatin1(), [](const TestHttp::Request &request) {
        TestHttp::Reply reply = TestHttp::Reply::error(461);
        reply.statusLine = "RTSP/1.0 461 Unsupported Transport";
        return reply.withHeader("CSeq", request.header("CSeq"));
    });
    // A media name that shows the examining engine an MP3 and the player (FFmpeg asks for ICY
    // titles) a list of a million entries, which mpv reads whole.
    QByteArray list = "#EXTM3U\n";
    const QByteArray entry = m_http.url("/entries/").toString().toLatin1();
    for (int i = 0; i < 1000000; ++i)
        list += entry + QByteArray::number(i) + ".mp3\n";
    m_http.route("/endless.mp3", [list, mp3 = live.body](const TestHttp::Request &request) {
        if (request.header("Icy-MetaData").isEmpty())
            return TestHttp::Reply::ok(mp3, "audio/mpeg");
        return TestHttp::Reply::ok(list, "audio/mpeg");
    });
    m_window.show();
}

void EngineProcessTest::enginesOpeningAtOnceEachHearTheirOwnOpen()
{
    // Before, FFmpeg's lines reached one player of the process: with a second engine opening
    // a redirect loop went uncounted (thousands of connections) and causes were lost.
    const struct {
        QString address;
        FailureCause cause;
    } opens[] = {
        {rtsp("/loop-a"), FailureCause::TooManyRedirects},
        {QStringLiteral("rtsp://127.0.0.1:554/live.rm"), FailureCause::ConnectionRefused},
        {rtsp("/unsupported.rm"), FailureCause::BadStatus},
        {rtsp("/loop-b"), FailureCause::TooManyRedirects},
    };
    std::vector<std::unique_ptr<AudioEngine>> engines;
    for (size_t i = 0; i < std::size(opens); ++i) {
        engines.push_back(makeAudioEngine(&m_window));
        QVERIFY(engines.back());
    }
    for (size_t i = 0; i < engines.size(); ++i) {
        engines[i]->setAddress(opens[i].address);
        engines[i]->play();
    }
    for (size_t i = 0; i < engines.size(); ++i) {
        const PlaybackSession *session = engines[i]->session();
        QTRY_COMPARE_WITH_TIMEOUT(session->status().state, PlaybackState::Failed, 15000);
        QVERIFY2(session->status().problem.cause == opens[i].cause,
                 qPrintable(opens[i].address + ": " + problemText(session->status().problem)));
        QCOMPARE(stateText(session->status()), causeText(opens[i].cause));
    }
    QTest::qWait(300); // nothing more follows the failures
    // A load opens at most 64 connections.
    for (const char *loop : {"/loop-a", "/loop-b"}) {
        const int made = requestsTo(rtsp(QString::fromLatin1(loop)).toLatin1());
        QVERIFY2(made <= 64, qPrintable(QStringLiteral("%1 requests to %2").arg(made).arg(loop)));
    }
}

void EngineProcessTest::enginesFailingAtOnceEachShowTheirOwnCause_data()
{
    // Each transport's address, the host left for each engine to fill in.
    QTest::addColumn<QString>("address");
    QTest::newRow("http") << QStringLiteral("http://%1:8000/live.mp3");
    QTest::newRow("rtsp") << QStringLiteral("rtsp://%1/live.rm");
    QTest::newRow("mms") << QStringLiteral("mms://%1/live");
    QTest::newRow("mmsh") << QStringLiteral("mmsh://%1/live");
    QTest::newRow("pnm") << QStringLiteral("pnm://%1/live.ra");
}

// Before, with several engines opening at once the causes of the RTSP, MMS and pnm ones were
// lost (无法打开节目): FFmpeg's log went to whichever player was opening.
void EngineProcessTest::enginesFailingAtOnceEachShowTheirOwnCause()
{
    QFETCH(QString, address);
    // Hosts where nothing listens and names that do not resolve, by turns.
    const struct {
        QString host;
        FailureCause cause;
    } opens[] = {
        {QStringLiteral("127.99.0.1"), FailureCause::ConnectionRefused},
        {QStringLiteral("nowhere.invalid"), FailureCause::HostNotFound},
        {QStringLiteral("127.99.0.2"), FailureCause::ConnectionRefused},
        {QStringLiteral("elsewhere.invalid"), FailureCause::HostNotFound},
    };
    std::vector<std::unique_ptr<AudioEngine>> engines;
    for (size_t i = 0; i < std::size(opens); ++i) {
        engines.push_back(makeAudioEngine(&m_window));
        QVERIFY(engines.back());
    }
    for (size_t i = 0; i < engines.size(); ++i) {
        engines[i]->setAddress(address.arg(opens[i].host));
        engines[i]->play();
    }
    for (size_t i = 0; i < engines.size(); ++i) {
        const PlaybackSession *session = engines[i]->session();
        QTRY_COMPARE_WITH_TIMEOUT(session->status().state, PlaybackState::Failed, 15000);
        QVERIFY2(
            session->status().problem.cause == opens[i].cause,
            qPrintable(address.arg(opens[i].host) + ": " + problemText(session->status().problem)));
        QCOMPARE(stateText(session->status()), causeText(opens[i].cause));
    }
}

void EngineProcessTest::runawayListIsKilledAtTheBound()
{
    auto engine = makeAudioEngine(&m_window);
    QVERIFY(engine);
    MpvPlayer *player = playerOf(engine->session());
    QTRY_VERIFY_WITH_TIMEOUT(player->hasHandle(), 5000);
    const qint64 first = player->processId();
    qint64 peak = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (player->processId() == first)
            peak = std::max(peak, processUse(first).first);
    });
    sampler.start(10);
    engine->setAddress(m_http.url("/endless.mp3").toString());
    engine->play();
    QTRY_COMPARE_WITH_TIMEOUT(engine->session()->status().state, PlaybackState::Failed, 20000);
    sampler.stop();
    QCOMPARE(engine->session()->status().problem.cause, FailureCause::ReplyTooLarge);
    QCOMPARE(stateText(engine->session()->status()), causeText(FailureCause::ReplyTooLarge));
    // Killed within a watch of the bound (mpv grows the list by some MiB in that time).
    QVERIFY2(peak <= PlayerMemoryLimitBytes + (24 << 20),
             qPrintable(QStringLiteral("%1 MiB").arg(peak >> 20)));
    // Its memory is gone with it; a fresh player plays the next choice.
    QTRY_VERIFY(player->processId() != first && player->processId() != 0 && hasEnded(first));
    engine->setAddress(m_http.url("/live.mp3").toString());
    engine->play();
    QTRY_VERIFY_WITH_TIMEOUT(engine->session()->decodedSeconds() >= 1.0, 10000);
    QVERIFY(processUse(player->processId()).first < PlayerMemoryLimitBytes / 2);
}

void EngineProcessTest::parseEndsWithItsLoad_data()
{
    QTest::addColumn<bool>("another"); // a new address ends it, or Stop
    QTest::newRow("Stop") << false;
    QTest::newRow("another address") << true;
}

// mpv cannot interrupt its parser: the process that parses goes, within the bounds a listener
// notices (idle within 100 ms of Stop; the next station heard as soon as it would be anyway).
void EngineProcessTest::parseEndsWithItsLoad()
{
    QFETCH(bool, another);
    auto engine = makeAudioEngine(&m_window);
    QVERIFY(engine);
    MpvPlayer *player = playerOf(engine->session());
    QTRY_VERIFY_WITH_TIMEOUT(player->hasHandle(), 5000);
    const qint64 parsing = player->processId();
    engine->setAddress(m_http.url("/endless.mp3").toString());
    engine->play();
    // mpv is into the list: its memory grows as it reads the entries.
    QTRY_VERIFY_WITH_TIMEOUT(processUse(parsing).first > PlayerMemoryLimitBytes / 3, 10000);
    if (another) {
        engine->setAddress(m_http.url("/live.mp3").toString());
        engine->play();
        QTRY_VERIFY_WITH_TIMEOUT(engine->session()->decodedSeconds() >= 1.0, 4000);
        QVERIFY(hasEnded(parsing));
        QCOMPARE(engine->session()->status().state, PlaybackState::Playing);
        return;
    }
    auto *stop = engine->element()->findChild<QToolButton *>(QStringLiteral("stop"));
    QVERIFY(stop);
    stop->click();
    QCOMPARE(engine->session()->status().state, PlaybackState::Stopped);
    // The parse ends with its process; a fresh one waits, idle and small.
    QTRY_VERIFY_WITH_TIMEOUT(player->processId() != parsing && hasEnded(parsing), 1000);
    QTRY_VERIFY(player->hasHandle());
    const qint64 fresh = player->processId();
    const qint64 before = processUse(fresh).second;
    QTest::qWait(500);
    QVERIFY(processUse(fresh).second - before <= 2);
    QVERIFY(processUse(fresh).first < PlayerMemoryLimitBytes / 2);
    QCOMPARE(engine->session()->status().state, PlaybackState::Stopped);
}

void EngineProcessTest::killedPlayerTakesItsOwnEngineOnly_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("playing");  // killed once it plays, or while it opens
    QTest::addColumn<QString>("shown"); // what its engine shows after the kill
    // A broadcast whose player died is a drop like any other: reconnected, and heard again.
    QTest::newRow("playing a live stream") << "/live.mp3" << true << "重新连接 1";
    QTest::newRow("opening") << "/hanging.mp3" << false << "播放器意外终止";
}

void EngineProcessTest::killedPlayerTakesItsOwnEngineOnly()
{
    QFETCH(QString, path);
    QFETCH(bool, playing);
    QFETCH(QString, shown);
    auto killed = makeAudioEngine(&m_window);
    auto other = makeAudioEngine(&m_window);
    QVERIFY(killed && other);
    killed->setAddress(m_http.url(path).toString());
    killed->play();
    other->setAddress(m_http.url("/live.mp3").toString());
    other->play();
    PlaybackSession *session = killed->session();
    QTRY_VERIFY_WITH_TIMEOUT(other->session()->decodedSeconds() >= 1.0, 10000);
    if (playing)
        QTRY_VERIFY_WITH_TIMEOUT(session->decodedSeconds() >= 1.0, 10000);
    else
        QTRY_VERIFY(m_http.requestCount(path.toLatin1()) >= 2); // the player's open
    QStringList told;
    QObject::connect(session, &PlaybackSession::statusChanged, session,
                     [&told](const PlaybackStatus &status) { told << stateText(status); });
    const qint64 pid = playerOf(session)->processId();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(told.contains(shown), 5000);
    // The other engine plays on; in the killed one's place, what is chosen plays.
    const double heard = other->session()->decodedSeconds();
    QTRY_VERIFY_WITH_TIMEOUT(other->session()->decodedSeconds() >= heard + 1.0, 5000);
    QCOMPARE(other->session()->status().state, PlaybackState::Playing);
    if (!playing) {
        QCOMPARE(session->status().state, PlaybackState::Failed);
        QCOMPARE(session->status().problem.cause, FailureCause::PlayerFailed);
        killed->setAddress(m_http.url("/live.mp3").toString());
        killed->play();
    }
    const double before = session->decodedSeconds();
    QTRY_VERIFY_WITH_TIMEOUT(session->decodedSeconds() >= before + 1.0, 10000);
    QCOMPARE(session->status().state, PlaybackState::Playing);
}

void EngineProcessTest::playerOpensNoLocalFile()
{
    // Handed a local file directly (the session refuses such addresses before any player sees
    // them, but mpv would open one a list or a demuxer names), the player cannot read it; the
    // same sound served over http plays.
    if (::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) < 0)
        QSKIP("this kernel has no Landlock");
    PlayerCreation made = MpvPlayer::create(EngineRole::Audio, quietSettings(), PlayerStart::Now);
    QVERIFY(std::holds_alternative<std::unique_ptr<MpvPlayer>>(made));
    MpvPlayer &player = *std::get<0>(made);
    QList<quint64> ended, heard;
    connect(&player, &MpvPlayer::ended, this, [&ended](quint64 load) { ended << load; });
    connect(&player, &MpvPlayer::soundStarted, this, [&heard](quint64 load) { heard << load; });
    const quint64 local = player.load(m_dir.filePath("tone.mp3"));
    QTRY_COMPARE(ended, QList<quint64>{local});
    QVERIFY(heard.isEmpty());
    const quint64 served = player.load(m_http.url("/live.mp3").toString());
    QTRY_COMPARE(heard, QList<quint64>{served});
}

int main(int argc, char **argv)
{
    QString error;
    if (!enterPrivateNetwork(&error)) {
        std::fprintf(stderr, "tst_engine_process: %s\n", qPrintable(error));
        return 1;
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv refuses to start otherwise
    EngineProcessTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_engine_process.moc"
