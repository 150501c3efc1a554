// The program under load, through its real windows and menus against the station simulator:
// rapid choices across every entry of every window, window switches, windows closed while their
// engines connect, and four engines playing together for a long while. Nothing may crash, hang
// or stall the GUI thread, and resident memory must come back to where it settled.
//
// Counts come from the environment so that CI runs a short version and tests/reliability/run
// the long one: SONFEL_STRESS_CHOICES, SONFEL_STRESS_SWITCHES, SONFEL_STRESS_PLAY_SECONDS.

#include "allocator_arenas.h"
#include "catalogue_window.h"
#include "gui_watch.h"
#include "playback_session.h"
#include "private_network.h"
#include "radio_under_test.h"
#include "raw_peer.h"
#include "server_thread.h"
#include "stations_process.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <memory>

namespace {

constexpr auto Radio = WindowId::RadioWindow;
constexpr auto Video = WindowId::VideoWindow;
constexpr auto Album = WindowId::AlbumWindow;
constexpr qint64 LongestStallMs = 50;
constexpr double MostMemoryDriftMiB = 5;
constexpr qint64 MostTeardownMs = 1000;

int fromEnvironment(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

struct Entry {
    WindowId window;
    QString key;
    EngineKind engine;
};

std::vector<Entry> allEntries()
{
    std::vector<Entry> entries;
    for (WindowId window : {Radio, Video, Album})
        forEachNode(catalogueFor(window).nodes, [&](const MenuNode &node, int) {
            if (const auto *entry = std::get_if<CatalogueEntry>(&node))
                entries.push_back({window, entry->key, entry->engine});
        });
    return entries;
}

// Seconds of sound one engine makes over a while, across the clips it goes through: each clip
// counts its own from nought.
class SoundTally {
public:
    explicit SoundTally(PlaybackSession *session)
        : m_session(session), m_last(session->decodedSeconds())
    {
        m_watch =
            QObject::connect(session, &PlaybackSession::statusChanged, session, [this] { add(); });
    }
    ~SoundTally() { QObject::disconnect(m_watch); }
    SoundTally(const SoundTally &) = delete;
    SoundTally &operator=(const SoundTally &) = delete;

    double seconds()
    {
        add();
        return m_total;
    }

private:
    void add()
    {
        const double now = m_session->decodedSeconds();
        m_total += now >= m_last ? now - m_last : now;
        m_last = now;
    }

    PlaybackSession *m_session;
    double m_last;
    double m_total = 0;
    QMetaObject::Connection m_watch;
};

} // namespace

class StressTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rapidChoicesAcrossEveryEntryAndWindow();
    void windowSwitches();
    void closingAWindowWhileItsEngineConnects_data();
    void closingAWindowWhileItsEngineConnects();
    void fourEnginesPlayingForALongWhile();
    void cleanupTestCase();

private:
    // Shows target with the windows' own switch actions, as a listener must.
    bool show(WindowId target);
    bool choose(const Entry &entry);
    PlaybackSession *session(WindowId window, EngineKind kind);
    std::vector<PlaybackSession *> allSessions();
    // Stops every engine (its own stop control) and lets the process settle; the memory then.
    qint64 settledResident();
    // Every session has decoded seconds more of its current clip within timeoutMs.
    bool allHeard(const std::vector<PlaybackSession *> &sessions, double seconds, int timeoutMs,
                  QString *why);
    void report(const QString &figure);

    StationsProcess m_stations;
    ServerThread m_servers;
    RawPeer *m_silent = nullptr;
    std::unique_ptr<RadioUnderTest> m_radio;
    GuiWatch m_gui;
    bool m_finished = false;
};

void StressTest::initTestCase()
{
    prepareForMpv();
    QString error;
    QVERIFY2(m_stations.start(&error), qPrintable(error));
    m_silent = m_servers.rawPeer({});
    QVERIFY(m_silent);
}

void StressTest::init()
{
    m_radio = std::make_unique<RadioUnderTest>(testEngineSettings(10000, 15000));
    m_finished = false;
    connect(&m_radio->shell(), &Shell::finished, this, [this] { m_finished = true; });
    QVERIFY(m_radio->shell().start());
}

void StressTest::cleanup()
{
    if (m_radio)
        QVERIFY(m_radio->failures().empty());
    m_radio.reset();
}

void StressTest::cleanupTestCase()
{
    QString error;
    QVERIFY2(m_stations.stop(SIGTERM, &error), qPrintable(error));
}

void StressTest::report(const QString &figure)
{
    qInfo().noquote() << "FIGURE stress |" << figure;
}

bool StressTest::show(WindowId target)
{
    WindowTable &windows = m_radio->windows();
    if (windows.state(target) == WindowState::Shown)
        return true;
    if (windows.state(Video) == WindowState::Shown)
        m_radio->choose(Video, QStringLiteral("up"));
    else if (windows.state(Album) == WindowState::Shown)
        m_radio->choose(Album, QStringLiteral("over"));
    if (target != Radio)
        m_radio->choose(Radio,
                        target == Video ? QStringLiteral("yydst") : QStringLiteral("beyond"));
    return windows.state(target) == WindowState::Shown;
}

bool StressTest::choose(const Entry &entry)
{
    return show(entry.window) && m_radio->choose(entry.window, entry.key);
}

PlaybackSession *StressTest::session(WindowId window, EngineKind kind)
{
    MediaEngine *engine = m_radio->engine(window, kind);
    return engine ? sessionOf(engine) : nullptr;
}

std::vector<PlaybackSession *> StressTest::allSessions()
{
    std::vector<PlaybackSession *> sessions;
    for (WindowId window : {Radio, Video, Album})
        for (EngineKind kind : {EngineKind::VideoEngine, EngineKind::AudioEngine})
            if (PlaybackSession *s = session(window, kind))
                sessions.push_back(s);
    return sessions;
}

qint64 StressTest::settledResident()
{
    for (PlaybackSession *s : allSessions())
        s->stop();
    QTest::qWait(4000);
    // Freed heap that glibc keeps for reuse is not growth: give it back before measuring.
    malloc_trim(0);
    QTest::qWait(200);
    return residentBytes();
}

bool StressTest::allHeard(const std::vector<PlaybackSession *> &sessions, double seconds,
                          int timeoutMs, QString *why)
{
    std::vector<double> from;
    for (PlaybackSession *s : sessions)
        from.push_back(s->decodedSeconds());
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        QStringList missing;
        for (size_t i = 0; i < sessions.size(); ++i)
            if (sessions[i]->decodedSeconds() < from[i] + seconds)
                missing << QStringLiteral("%1 (%2 s, state %3)")
                               .arg(sessions[i]->currentClip())
                               .arg(sessions[i]->decodedSeconds() - from[i])
                               .arg(int(sessions[i]->status().state));
        if (missing.isEmpty())
            return true;
        if (clock.elapsed() > timeoutMs) {
            *why = QStringLiteral("not heard: ") + missing.join(QStringLiteral(", "));
            return false;
        }
        QTest::qWait(50);
    }
}

void StressTest::rapidChoicesAcrossEveryEntryAndWindow()
{
    const int choices = fromEnvironment("SONFEL_STRESS_CHOICES", 150);
    std::vector<Entry> entries = allEntries();
    // SONFEL_STRESS_ENGINE=audio or video narrows the choices down to one kind of engine.
    const QByteArray only = qgetenv("SONFEL_STRESS_ENGINE");
    if (!only.isEmpty())
        std::erase_if(entries, [&](const Entry &e) {
            return (e.engine == EngineKind::AudioEngine) != (only == "audio");
        });
    QVERIFY(entries.size() > 10);
    // Every window and engine made and used once before anything is measured.
    for (const Entry &entry : entries)
        QVERIFY2(choose(entry), qPrintable(entry.key));
    QTest::qWait(2000);
    const qint64 first = settledResident();

    QRandomGenerator random(20240611);
    std::map<std::pair<WindowId, EngineKind>, QString> last;
    const auto chooseInTurn = [&](int i) {
        // Every entry in turn, then at random; a moment between some, none between others.
        const Entry &entry = i < int(entries.size())
                                 ? entries[size_t(i)]
                                 : entries[size_t(random.bounded(int(entries.size())))];
        last[{entry.window, entry.engine}] = entry.key;
        const bool chosen = choose(entry);
        QTest::qWait(int(random.bounded(25)));
        return chosen;
    };
    // The first third lets the memory settle (caches, allocator arenas); the rest must not
    // move it.
    const int warmUp = std::min(choices / 3, 300);
    m_gui.start();
    for (int i = 0; i < warmUp; ++i)
        QVERIFY(chooseInTurn(i));
    m_gui.stop();
    const qint64 warmUpEventMs = m_gui.longestEventMs();
    const QString warmUpEventName = m_gui.longestEventName();
    const qint64 settled = settledResident();
    m_gui.start();
    for (int i = warmUp; i < choices; ++i)
        QVERIFY(chooseInTurn(i));
    // The last choice of each engine plays.
    std::vector<PlaybackSession *> playing;
    for (const auto &[where, key] : last)
        playing.push_back(session(where.first, where.second));
    QString why;
    const bool heard = allHeard(playing, 1.0, 30000, &why);
    m_gui.stop();
    const qint64 longestEventMs = std::max(warmUpEventMs, m_gui.longestEventMs());
    const QString longestEventName =
        warmUpEventMs > m_gui.longestEventMs() ? warmUpEventName : m_gui.longestEventName();
    const qint64 after = settledResident();
    const double drift = mebibytes(after - settled);
    report(QStringLiteral("%1 choices | event %2 ms | heartbeat %3 ms | after one round %4 MiB "
                          "| settled after %5 %6 MiB | at the end %7 MiB | drift %8 MiB")
               .arg(choices)
               .arg(longestEventMs)
               .arg(m_gui.longestGapMs())
               .arg(mebibytes(first), 0, 'f', 1)
               .arg(warmUp)
               .arg(mebibytes(settled), 0, 'f', 1)
               .arg(mebibytes(after), 0, 'f', 1)
               .arg(drift, 0, 'f', 1));
    QVERIFY2(heard, qPrintable(why));
    QVERIFY2(longestEventMs < LongestStallMs,
             qPrintable(QStringLiteral("GUI thread stalled %1 ms handling %2")
                            .arg(longestEventMs)
                            .arg(longestEventName)));
    // A short run (CTest's 150 choices) ends before the allocator has settled: its level moves
    // by up to 9 MiB either way. The long run (tests/reliability/run, 1000) is held to the bound.
    if (warmUp >= 300)
        QVERIFY2(drift <= MostMemoryDriftMiB, qPrintable(QString::number(drift))); // growth only
}

void StressTest::windowSwitches()
{
    const int switches = fromEnvironment("SONFEL_STRESS_SWITCHES", 200);
    // Something plays in every window meanwhile.
    QVERIFY(choose({Album, QStringLiteral("zaijian"), EngineKind::AudioEngine}));
    QVERIFY(choose({Video, QStringLiteral("j5"), EngineKind::VideoEngine}));
    QVERIFY(choose({Radio, QStringLiteral("hk"), EngineKind::AudioEngine}));
    const std::vector<PlaybackSession *> sessions{session(Album, EngineKind::AudioEngine),
                                                  session(Video, EngineKind::VideoEngine),
                                                  session(Radio, EngineKind::AudioEngine)};
    QString why;
    QVERIFY2(allHeard(sessions, 1.0, 20000, &why), qPrintable(why));
    const WindowId order[] = {Video, Radio, Album, Radio, Album, Video};
    m_gui.start();
    for (int i = 0; i < switches; ++i) {
        QVERIFY(show(order[i % std::size(order)]));
        QTest::qWait(5);
    }
    const bool heard = allHeard(sessions, 2.0, 20000, &why);
    m_gui.stop();
    report(QStringLiteral("%1 window switches | event %2 ms | heartbeat %3 ms")
               .arg(switches)
               .arg(m_gui.longestEventMs())
               .arg(m_gui.longestGapMs()));
    QVERIFY2(heard, qPrintable(why)); // hidden or shown, they played on
    QVERIFY2(m_gui.longestEventMs() < LongestStallMs,
             qPrintable(QStringLiteral("GUI thread stalled %1 ms handling %2")
                            .arg(m_gui.longestEventMs())
                            .arg(m_gui.longestEventName())));
}

void StressTest::closingAWindowWhileItsEngineConnects_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("key"); // chosen through the menu; empty: a silent MMS server
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("closeAfterMs");
    const int audio = int(EngineKind::AudioEngine), video = int(EngineKind::VideoEngine);
    QTest::newRow("radio, RTSP entry") << int(Radio) << "am" << audio << 0;
    QTest::newRow("radio, MMS entry") << int(Radio) << "yh" << video << 20;
    QTest::newRow("video, MMS entry") << int(Video) << "j5" << video << 0;
    QTest::newRow("album, metafile entry") << int(Album) << "zaijian" << audio << 5;
    QTest::newRow("radio, silent MMS server") << int(Radio) << "" << video << 1500;
    QTest::newRow("video, silent MMS server") << int(Video) << "" << video << 1500;
    QTest::newRow("album, silent RTSP server") << int(Album) << "" << audio << 1500;
}

// The shown window is the only one: closing it ends the program, which must be quick and
// quiet even while an engine hangs in an open.
void StressTest::closingAWindowWhileItsEngineConnects()
{
    QFETCH(int, window);
    QFETCH(QString, key);
    QFETCH(int, engine);
    QFETCH(int, closeAfterMs);
    const auto id = WindowId(window);
    const auto kind = EngineKind(engine);
    QVERIFY(show(id));
    // The simulator is held for the entries chosen through the menu, so that their engines are
    // still connecting when the window closes, however fast the machine answers.
    const bool held = !key.isEmpty() && m_stations.hold();
    const auto releaseStations = qScopeGuard([&] {
        if (held)
            m_stations.release();
    });
    QVERIFY(key.isEmpty() || held);
    if (key.isEmpty()) {
        const char *scheme = kind == EngineKind::VideoEngine ? "mms" : "rtsp";
        MediaEngine *player = m_radio->engine(id, kind);
        player->setAddress(QStringLiteral("%1://127.0.0.1:%2/live")
                               .arg(QLatin1String(scheme))
                               .arg(m_silent->port()));
        player->play();
    } else {
        QVERIFY(choose({id, key, kind}));
    }
    QTest::qWait(closeAfterMs);
    QCOMPARE(int(session(id, kind)->status().state) <= int(PlaybackState::Connecting) ||
                 session(id, kind)->status().state == PlaybackState::Buffering,
             true);
    m_gui.start();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(m_radio->windows().window(id)->close());
    QTRY_VERIFY_WITH_TIMEOUT(m_finished, 5000);
    const qint64 closedMs = clock.elapsed();
    QTest::qWait(100);
    m_gui.stop();
    report(QStringLiteral("close while connecting: %1 | gone in %2 ms | event %3 ms (%4)")
               .arg(QString::fromUtf8(QTest::currentDataTag()))
               .arg(closedMs)
               .arg(m_gui.longestEventMs())
               .arg(m_gui.longestEventName()));
    for (WindowId w : {Radio, Video, Album})
        QCOMPARE(m_radio->windows().state(w), WindowState::Absent);
    // No window is left to stall by then, so the bound is on the whole teardown: it must not
    // wait for an open that hangs.
    QVERIFY2(closedMs < MostTeardownMs, qPrintable(QString::number(closedMs)));
}

void StressTest::fourEnginesPlayingForALongWhile()
{
    const int seconds = fromEnvironment("SONFEL_STRESS_PLAY_SECONDS", 60);
    const Entry picks[] = {{Album, QStringLiteral("zaijian"), EngineKind::AudioEngine},
                           {Video, QStringLiteral("j5"), EngineKind::VideoEngine},
                           {Radio, QStringLiteral("yh"), EngineKind::VideoEngine},
                           {Radio, QStringLiteral("hk"), EngineKind::AudioEngine}};
    std::vector<PlaybackSession *> sessions;
    for (const Entry &pick : picks) {
        QVERIFY(choose(pick));
        sessions.push_back(session(pick.window, pick.engine));
    }
    QString why;
    QVERIFY2(allHeard(sessions, 1.0, 30000, &why), qPrintable(why));
    std::vector<std::unique_ptr<SoundTally>> tallies;
    for (PlaybackSession *s : sessions)
        tallies.push_back(std::make_unique<SoundTally>(s));

    // The level settles once the album songs' caches have filled (about 30 s, measured), or
    // within the first quarter of a long run; from then on it must hold.
    const qint64 settlesAtMs = std::max(30000LL, seconds * 250LL);
    m_gui.start();
    QElapsedTimer clock;
    clock.start();
    qint64 settled = -1, highest = 0, lowest = std::numeric_limits<qint64>::max();
    int albumsAgain = 0;
    while (clock.elapsed() < seconds * 1000LL) {
        QTest::qWait(1000);
        // An album stops after its last song; the listener chooses it again.
        for (size_t i = 0; i < sessions.size(); ++i)
            if (sessions[i]->status().state == PlaybackState::Stopped) {
                QVERIFY(choose(picks[i]) && show(Radio));
                ++albumsAgain;
            }
        const qint64 now = residentBytes();
        if (settled < 0 && clock.elapsed() >= settlesAtMs)
            settled = now;
        if (settled >= 0) {
            highest = std::max(highest, now);
            lowest = std::min(lowest, now);
        }
    }
    m_gui.stop();
    const qint64 end = residentBytes();
    QStringList decoded;
    double least = seconds;
    for (const std::unique_ptr<SoundTally> &tally : tallies) {
        const double d = tally->seconds();
        decoded << QString::number(d, 'f', 0);
        least = std::min(least, d);
    }
    report(QStringLiteral("four engines for %1 s | decoded %2 s | album chosen again %9 times "
                          "| event %3 ms | heartbeat %4 ms | settled %5 MiB | end %6 MiB "
                          "| range %7..%8 MiB")
               .arg(seconds)
               .arg(decoded.join(QLatin1Char('/')))
               .arg(m_gui.longestEventMs())
               .arg(m_gui.longestGapMs())
               .arg(mebibytes(settled), 0, 'f', 1)
               .arg(mebibytes(end), 0, 'f', 1)
               .arg(mebibytes(lowest), 0, 'f', 1)
               .arg(mebibytes(highest), 0, 'f', 1)
               .arg(albumsAgain));
    // Live streams and album songs go on for the whole run, reconnects and clip changes aside.
    QVERIFY2(least >= seconds * 0.8, qPrintable(decoded.join(QLatin1Char('/'))));
    QVERIFY2(
        mebibytes(end - settled) <= MostMemoryDriftMiB, // memory handed back is no fault
        qPrintable(QStringLiteral("%1 -> %2 MiB").arg(mebibytes(settled)).arg(mebibytes(end))));
    QVERIFY2(m_gui.longestEventMs() < LongestStallMs,
             qPrintable(QStringLiteral("GUI thread stalled %1 ms handling %2")
                            .arg(m_gui.longestEventMs())
                            .arg(m_gui.longestEventName())));
}

int main(int argc, char **argv)
{
    QString error;
    if (!enterPrivateNetwork(&error)) {
        std::fprintf(stderr, "tst_stress: %s\n", qPrintable(error));
        return 1;
    }
    limitAllocatorArenas(); // as the program does, before any thread
    TimedApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    StressTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stress.moc"
