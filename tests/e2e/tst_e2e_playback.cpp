// End to end: the real windows with the real libmpv engines against the station simulator in a
// private network. Every entry of the three catalogues is chosen through its window's menu bar
// and must reach the right engine, which decodes at least a second of that entry's own stream,
// while the now-playing label shows the entry's text. The album buttons step through the songs,
// an album plays on from one song into the next, streams go on playing across window switches,
// and four play at once.

#include "audio_engine.h"
#include "catalogue_window.h"
#include "mpv_engine_factory.h"
#include "playback_session.h"
#include "private_network.h"
#include "server_slots.h"
#include "session_test_access.h"
#include "shell.h"
#include "station_plan.h"
#include "stations_process.h"
#include "video_engine.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QtTest>

#include <clocale>
#include <csignal>

namespace {

constexpr auto Radio = WindowId::RadioWindow;
constexpr auto Video = WindowId::VideoWindow;
constexpr auto Album = WindowId::AlbumWindow;
constexpr int PlayTimeoutMs = 20000;

class RecordingReporter final : public FailureReporter {
public:
    void report(const Failure &failure) override { failures.push_back(failure); }
    std::vector<Failure> failures;
};

struct Row {
    WindowId window;
    const CatalogueEntry *entry;
};

std::vector<Row> allEntries()
{
    std::vector<Row> rows;
    for (WindowId window : {Radio, Video, Album})
        forEachNode(catalogueFor(window).nodes, [&](const MenuNode &node, int) {
            if (const auto *e = std::get_if<CatalogueEntry>(&node))
                rows.push_back({window, e});
        });
    return rows;
}

// The clips the simulator serves behind an address: the address itself for a stream, the
// references for a metafile, in order.
QStringList clipsBehind(const StationPlan &plan, const QString &address)
{
    static const QRegularExpression form(QStringLiteral("^(\\w+)://([^/:]+)(?::(\\d+))?(/.*)$"));
    const QRegularExpressionMatch m = form.match(address);
    if (!m.hasMatch())
        return {};
    const QString scheme = m.captured(1);
    const bool rtsp = scheme == QLatin1String("rtsp") || scheme == QLatin1String("pnm");
    const int port = m.captured(3).isEmpty() ? (rtsp ? 554 : 80) : m.captured(3).toInt();
    const Route *route = plan.find(rtsp ? Protocol::Rtsp : Protocol::Http, m.captured(2), port,
                                   m.captured(4).toUtf8());
    if (!route)
        return {};
    if (route->media >= 0)
        return {address};
    const QString body = QString::fromUtf8(route->body);
    static const QRegularExpression reference(
        QStringLiteral("(?:^File\\d+=|href=\")?((?:rtsp|http|mms)://[^\"\\s]+)"),
        QRegularExpression::MultilineOption);
    QStringList clips;
    for (auto it = reference.globalMatch(body); it.hasNext();)
        clips << it.next().captured(1);
    return clips;
}

// Tells whether a session goes on making sound from a starting point: more of the same clip,
// or a second of the next one when a song has ended meanwhile.
class SoundWatch {
public:
    explicit SoundWatch(PlaybackSession *session)
        : m_session(session), m_clip(session->currentClip()), m_start(session->decodedSeconds())
    {
    }
    bool grewBy(double seconds) const
    {
        if (m_session->currentClip() == m_clip)
            return m_session->decodedSeconds() >= m_start + seconds;
        return m_session->decodedSeconds() >= seconds;
    }

private:
    PlaybackSession *m_session;
    QString m_clip;
    double m_start;
};

} // namespace

class EndToEndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void everyEntryPlaysThroughItsMenu_data();
    void everyEntryPlaysThroughItsMenu();
    void albumButtonsStepThroughTheSongs();
    void albumPlaysOnIntoItsNextSong();
    void streamsPlayOnAcrossWindowsFourAtOnce();

private:
    void choose(WindowId window, const QString &key);
    void show(WindowId window);
    CatalogueWindow *window(WindowId id) { return m_shell->windows().window(id); }
    PlaybackSession *session(WindowId id, EngineKind kind);
    QString label(WindowId id);
    // Waits until the engine decodes a second of clip; false with what it did instead.
    bool plays(PlaybackSession *session, const QString &clip, QString *why,
               int timeoutMs = PlayTimeoutMs);

    StationPlan m_plan = stationPlan(serverSlots());
    std::unique_ptr<StationsProcess> m_stations;
    std::unique_ptr<MpvEngineFactory> m_engines;
    RecordingReporter m_reporter;
    std::unique_ptr<Shell> m_shell;
};

void EndToEndTest::initTestCase()
{
    m_stations = std::make_unique<StationsProcess>();
    QString error;
    QVERIFY2(m_stations->start(&error), qPrintable(error));
    EngineSettings settings;
    settings.audioOutput = QStringLiteral("null"); // decoded and timed, heard by nobody
    m_engines = std::make_unique<MpvEngineFactory>(settings);
    m_shell = std::make_unique<Shell>(*m_engines, m_reporter);
    QVERIFY(m_shell->start());
}

void EndToEndTest::cleanupTestCase()
{
    m_shell.reset();
    QVERIFY(m_reporter.failures.empty());
    QString error;
    if (m_stations)
        QVERIFY2(m_stations->stop(SIGTERM, &error), qPrintable(error));
}

void EndToEndTest::choose(WindowId id, const QString &key)
{
    CatalogueWindow *owner = window(id);
    QVERIFY2(owner && owner->isVisible(), "the window is not shown");
    auto *action = owner->menuBar()->findChild<QAction *>(key);
    QVERIFY2(action, qPrintable(QStringLiteral("no menu item ") + key));
    action->trigger();
}

// Switches with the windows' own menu actions, through the radio window as a listener must.
void EndToEndTest::show(WindowId target)
{
    WindowTable &windows = m_shell->windows();
    if (windows.state(target) == WindowState::Shown)
        return;
    if (windows.state(Video) == WindowState::Shown)
        choose(Video, QStringLiteral("up"));
    else if (windows.state(Album) == WindowState::Shown)
        choose(Album, QStringLiteral("over"));
    if (target != Radio)
        choose(Radio, target == Video ? QStringLiteral("yydst") : QStringLiteral("beyond"));
    QCOMPARE(windows.state(target), WindowState::Shown);
}

PlaybackSession *EndToEndTest::session(WindowId id, EngineKind kind)
{
    const TuningTarget target = window(id)->tuningTarget();
    return sessionOf(kind == EngineKind::VideoEngine ? target.videoEngine : target.audioEngine);
}

QString EndToEndTest::label(WindowId id)
{
    auto *label = window(id)->findChild<QLabel *>(QStringLiteral("Label3"));
    return label ? label->text() : QString();
}

bool EndToEndTest::plays(PlaybackSession *session, const QString &clip, QString *why, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (session->currentClip() == clip && session->decodedSeconds() >= 1.0)
            return true;
        QTest::qWait(50);
    }
    *why = QStringLiteral("after %1 s: clip %2, %3 s decoded, status %4")
               .arg(timeoutMs / 1000)
               .arg(session->currentClip())
               .arg(session->decodedSeconds())
               .arg(int(session->status().state));
    return false;
}

void EndToEndTest::everyEntryPlaysThroughItsMenu_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("key");
    for (const Row &row : allEntries())
        QTest::addRow("%s %s",
                      row.window == Radio   ? "radio"
                      : row.window == Video ? "video"
                                            : "album",
                      qPrintable(row.entry->key))
            << int(row.window) << row.entry->key;
}

void EndToEndTest::everyEntryPlaysThroughItsMenu()
{
    QFETCH(int, window);
    QFETCH(QString, key);
    const WindowId id = WindowId(window);
    const auto &entry = std::get<CatalogueEntry>(*findNode(catalogueFor(id), key));
    const QStringList clips = clipsBehind(m_plan, composeAddress(entry.address));
    QVERIFY2(!clips.isEmpty(), "the simulator serves nothing there");

    show(id);
    choose(id, key);
    PlaybackSession *right = session(id, entry.engine);
    QVERIFY2(right, "the window has no engine of the entry's kind");
    QString why;
    QVERIFY2(plays(right, clips.first(), &why), qPrintable(why));
    if (entry.nowPlayingText)
        QCOMPARE(label(id), *entry.nowPlayingText);
    // the window's other engine was not given this stream
    const EngineKind other =
        entry.engine == EngineKind::AudioEngine ? EngineKind::VideoEngine : EngineKind::AudioEngine;
    if (PlaybackSession *wrong = session(id, other))
        QVERIFY(wrong->currentClip() != clips.first());
    QVERIFY(m_reporter.failures.empty());
}

void EndToEndTest::albumButtonsStepThroughTheSongs()
{
    const QString key = QStringLiteral("leyunv");
    const auto &entry = std::get<CatalogueEntry>(*findNode(catalogueFor(Album), key));
    const QStringList songs = clipsBehind(m_plan, composeAddress(entry.address));
    QVERIFY(songs.size() >= 4);
    show(Album);
    choose(Album, key);
    PlaybackSession *album = session(Album, EngineKind::AudioEngine);
    QString why;
    QVERIFY2(plays(album, songs[0], &why), qPrintable(why));

    auto *next = window(Album)->findChild<QAbstractButton *>(QStringLiteral("Command1"));
    auto *previous = window(Album)->findChild<QAbstractButton *>(QStringLiteral("Command2"));
    QVERIFY(next && previous);
    const struct {
        QAbstractButton *button;
        int song;
    } steps[] = {{next, 1}, {next, 2}, {previous, 1}, {previous, 0}, {previous, 0}};
    for (const auto &step : steps) {
        QTest::mouseClick(step.button, Qt::LeftButton);
        QVERIFY2(plays(album, songs[step.song], &why),
                 qPrintable(QStringLiteral("song %1: %2").arg(step.song + 1).arg(why)));
        QCOMPARE(label(Album), *entry.nowPlayingText); // the label keeps the album's text
    }
    QVERIFY(m_reporter.failures.empty());
}

void EndToEndTest::albumPlaysOnIntoItsNextSong()
{
    const QString key = QStringLiteral("dadi");
    const auto &entry = std::get<CatalogueEntry>(*findNode(catalogueFor(Album), key));
    const QStringList songs = clipsBehind(m_plan, composeAddress(entry.address));
    QVERIFY(songs.size() >= 2);
    show(Album);
    choose(Album, key);
    PlaybackSession *album = session(Album, EngineKind::AudioEngine);
    QString why;
    QVERIFY2(plays(album, songs[0], &why), qPrintable(why));

    // The songs are served over RTSP, whose description tells their length: the end of the
    // first is its end, not a drop to reconnect from, and the second follows.
    QList<PlaybackState> states;
    const QMetaObject::Connection watch =
        connect(album, &PlaybackSession::statusChanged, this,
                [&states](const PlaybackStatus &status) { states << status.state; });
    const bool followed = plays(album, songs[1], &why, 45000);
    disconnect(watch);
    QVERIFY2(followed, qPrintable(why));
    QCOMPARE(album->status().clipIndex, 1);
    QVERIFY(!states.contains(PlaybackState::Reconnecting));
    QCOMPARE(label(Album), *entry.nowPlayingText);
    QVERIFY(m_reporter.failures.empty());
}

void EndToEndTest::streamsPlayOnAcrossWindowsFourAtOnce()
{
    const struct {
        WindowId window;
        const char *key;
        EngineKind engine;
    } picks[] = {{Album, "zaijian", EngineKind::AudioEngine},
                 {Video, "j5", EngineKind::VideoEngine},
                 {Radio, "yh", EngineKind::VideoEngine},
                 {Radio, "hk", EngineKind::AudioEngine}};
    std::vector<PlaybackSession *> sessions;
    QString why;
    for (const auto &pick : picks) {
        show(pick.window);
        choose(pick.window, QString::fromLatin1(pick.key));
        const auto &entry = std::get<CatalogueEntry>(
            *findNode(catalogueFor(pick.window), QString::fromLatin1(pick.key)));
        PlaybackSession *s = session(pick.window, pick.engine);
        QVERIFY2(plays(s, clipsBehind(m_plan, composeAddress(entry.address)).first(), &why),
                 qPrintable(why));
        sessions.push_back(s);
    }
    // All four go on together, two of them in windows that are now hidden.
    QCOMPARE(m_shell->windows().state(Album), WindowState::Hidden);
    QCOMPARE(m_shell->windows().state(Video), WindowState::Hidden);
    std::vector<SoundWatch> watches(sessions.begin(), sessions.end());
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(watches.begin(), watches.end(),
                                         [](const SoundWatch &w) { return w.grewBy(2.0); }),
                             15000);
    QVERIFY(m_reporter.failures.empty());
}

int main(int argc, char **argv)
{
    QString error;
    if (!enterPrivateNetwork(&error)) {
        std::fprintf(stderr, "tst_e2e_playback: %s\n", qPrintable(error));
        return 1;
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv refuses to start otherwise
    app.setQuitOnLastWindowClosed(false);
    EndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_playback.moc"
