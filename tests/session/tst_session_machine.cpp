// The session's transitions as a table, without libmpv or a server: each row takes the machine
// from a source through the events a real stream gives (as the player tells them) and checks
// what it shows and what it asks for. The faults met with real radio servers are rows here: a
// broadcast's drop taken for its end, a cause lost between engines, facts of an earlier load,
// a live stream paused, the reconnect backoff, and the restart after the server comes back.

#include "session_machine.h"

#include <QtTest>

#include <functional>

namespace Ev = SessionEvent;
namespace Fx = SessionEffect;

namespace {

using Events = std::vector<SessionEventValue>;

// The machine driven one event after another, with all it asked for on the way.
struct Run {
    SessionState state;
    std::vector<SessionEffectValue> effects; // of every step
    std::vector<SessionEffectValue> last;    // of the last step
    bool superseded = false;                 // the last event was
    quint64 load = 0;                        // the last load it asked the player for

    void feed(const SessionEventValue &event, const SessionConfig &config = {})
    {
        SessionStep next = step(std::move(state), event, config);
        state = std::move(next.state);
        last = next.effects;
        superseded = next.superseded;
        for (const SessionEffectValue &effect : next.effects) {
            if (const auto *open = std::get_if<Fx::OpenInPlayer>(&effect))
                load = open->load;
            effects.push_back(effect);
        }
    }
    void feed(const Events &events)
    {
        for (const SessionEventValue &event : events)
            feed(event);
    }
    template <typename Effect> std::vector<Effect> all() const
    {
        std::vector<Effect> found;
        for (const SessionEffectValue &effect : effects)
            if (const auto *e = std::get_if<Effect>(&effect))
                found.push_back(*e);
        return found;
    }
    QList<FailureCause> problems() const
    {
        QList<FailureCause> causes;
        for (const Fx::EmitProblem &e : all<Fx::EmitProblem>())
            causes << e.problem.cause;
        return causes;
    }
    // Delays of the reconnects scheduled, in order.
    QList<int> reconnectDelays() const
    {
        QList<int> delays;
        for (const Fx::StartTimer &e : all<Fx::StartTimer>())
            if (e.timer == SessionTimer::Reconnect)
                delays << e.ms;
        return delays;
    }
    PlaybackStatus status() const { return statusOf(state); }
};

using Script = std::function<void(Run &)>;

ResolvedSource sourceOf(const QString &address, const QStringList &clips)
{
    ResolvedSource source;
    source.address = address;
    for (const QString &clip : clips)
        source.clips.push_back(Clip{clip, {}, {}, 0, false});
    return source;
}

// Chosen and resolved into these clips, the first one asked of the player.
Run opening(const QStringList &clips)
{
    Run run;
    const QString address = clips.size() == 1 ? clips.front() : QStringLiteral("http://h/list");
    run.feed(Ev::SetSource{address, true});
    run.feed(Ev::SourceResolved{sourceOf(address, clips)});
    if (std::holds_alternative<SessionPhase::Examining>(run.state.phase))
        run.feed(Ev::Examined{FetchOutcome::Result::Media, {}});
    return run;
}

// The same for HLS media lists, read by the resolver: the player reads them through the relay.
Run relayedOpening(const QStringList &clips)
{
    Run run;
    ResolvedSource source = sourceOf(QStringLiteral("http://h/list"), clips);
    for (Clip &clip : source.clips)
        clip.examined = clip.hlsMedia = true;
    run.feed(Ev::SetSource{source.address, true});
    run.feed(Ev::SourceResolved{source});
    return run;
}

// Opened, and the audio time told for seconds from 0 on, twice a second, as a broadcast tells
// it: its duration unknown at the open, then what mpv has cached, a little ahead.
void playBroadcast(Run &run, double seconds, double from = 0)
{
    const quint64 load = run.load;
    run.feed(Ev::Opened{load});
    run.feed(Ev::Duration{load, -1});
    for (double t = 0; t <= seconds; t += 0.5) {
        run.feed(Ev::AudioTime{load, t, from + t});
        run.feed(Ev::Duration{load, t + 0.38});
    }
}

// Opened with its length told at the open, as an RTSP server tells a song in its range (mpv
// can seek it).
void playSong(Run &run, double length, double upTo)
{
    const quint64 load = run.load;
    run.feed(Ev::Opened{load});
    run.feed(Ev::LengthAtOpen{load, length, true});
    run.feed(Ev::Duration{load, length});
    for (double t = 0; t <= upTo; t += 0.5)
        run.feed(Ev::AudioTime{load, t, t});
}

PlayerEnd ended(PlayerEndReason reason, FailureCause cause = FailureCause::Unexplained)
{
    PlayerEnd end;
    end.reason = reason;
    end.failedWithError = reason == PlayerEndReason::Error;
    end.cause = cause;
    return end;
}

} // namespace

Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(PlaybackState)

class SessionMachineTest : public QObject {
    Q_OBJECT

private slots:
    void transitions_data();
    void transitions();
    void earlierLoadsAreSuperseded();
    void reconnectBacksOffThenGivesUp();
    void restartedServerIsRejoined();
};

void SessionMachineTest::transitions_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<PlaybackState>("state");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<QList<FailureCause>>("problems"); // every one emitted, in order
    QTest::addColumn<QList<int>>("reconnects");        // the delays scheduled, in order
    const QList<int> none;
    const QList<FailureCause> noProblem;
    const QList<FailureCause> dropped{FailureCause::ConnectionDropped};

    // A broadcast whose server stops, on every transport: nobody asked, so it is reopened,
    // whichever way mpv reports the end.
    const struct {
        const char *name;
        const char *address;
    } broadcasts[] = {{"http", "http://h/live.mp3"},
                      {"rtsp", "rtsp://h/live.rm"},
                      {"pnm", "pnm://h/live.ra"},
                      {"mms", "mms://h/live"}};
    const struct {
        const char *name;
        PlayerEndReason reason;
    } ends[] = {{"clean end", PlayerEndReason::EndOfFile},
                {"error", PlayerEndReason::Error},
                {"connection cut", PlayerEndReason::Other}};
    for (const auto &b : broadcasts)
        for (const auto &e : ends) {
            const QString address = QString::fromLatin1(b.address);
            const PlayerEndReason reason = e.reason;
            QTest::addRow("%s broadcast, server stopped: %s", b.name, e.name)
                << Script([address, reason](Run &run) {
                       run = opening({address});
                       playBroadcast(run, 8);
                       run.feed(Ev::Ended{run.load, ended(reason)});
                   })
                << PlaybackState::Reconnecting << 1 << dropped << QList<int>{1000};
        }
    // Stopped just after its first sound, a broadcast's cache is as long as what was heard.
    QTest::newRow("rtsp broadcast stopped just after its first sound") << Script([](Run &run) {
        run = opening({"rtsp://h/live.rm"});
        run.feed(Ev::Opened{run.load});
        run.feed(Ev::Duration{run.load, 0.38});
        run.feed(Ev::AudioTime{run.load, -0.01, 0});
        run.feed(Ev::Ended{run.load, ended(PlayerEndReason::EndOfFile)});
    }) << PlaybackState::Reconnecting << 1 << dropped << QList<int>{1000};

    // mpv may call the little it has cached of an MMS broadcast seekable, with that as its
    // duration: stopped just after its first sound, it is still a broadcast.
    QTest::newRow("mms broadcast with a seekable cache stopped just after its first sound")
        << Script([](Run &run) {
               run = opening({"mms://h/live"});
               run.feed(Ev::Opened{run.load});
               run.feed(Ev::Seekable{run.load, true});
               run.feed(Ev::Duration{run.load, 0.6});
               run.feed(Ev::AudioTime{run.load, 0, 0});
               run.feed(Ev::AudioTime{run.load, 0.5, 0.5});
               run.feed(Ev::Ended{run.load, ended(PlayerEndReason::EndOfFile)});
           })
        << PlaybackState::Reconnecting << 1 << dropped << QList<int>{1000};

    // VLC's mmsh joined mid-way: the timeline starts where the server is, and mpv tells what it
    // cached, calls it seekable, once, before the first sound (so the mmsh SIGTERM row failed
    // once in several runs under load, shown as stopped).
    QTest::newRow("mms broadcast joined mid-way, its seekable cache told before any sound")
        << Script([](Run &run) {
               run = opening({"mms://h/live"});
               run.feed(Ev::Opened{run.load});
               run.feed(Ev::Seekable{run.load, true});
               run.feed(Ev::Duration{run.load, 5.526});
               run.feed(Ev::AudioTime{run.load, 5.205, 0});
               run.feed(Ev::Ended{run.load, ended(PlayerEndReason::EndOfFile)});
           })
        << PlaybackState::Reconnecting << 1 << dropped << QList<int>{1000};
    // A song over MMS tells its length in its header, at the open, and mpv calls it seekable
    // in its cache: at its length the list goes on.
    QTest::newRow("mms song ends at its length: the next follows") << Script([](Run &run) {
        run = opening({"mms://h/1.wma", "mms://h/2.wma"});
        run.feed(Ev::Seekable{run.load, true});
        playSong(run, 20, 19.5);
        run.feed(Ev::Ended{run.load, ended(PlayerEndReason::EndOfFile)});
    }) << PlaybackState::Connecting << 0 << noProblem << none;

    // A clip shorter than the end tolerance, told at the open (GStreamer's RTSP server, a
    // 1.5 s clip: reconnected at its end until the length at the open was a fact).
    QTest::newRow("rtsp clip of 1.5 s ends at its length: the next follows")
        << Script([](Run &run) {
               run = opening({"rtsp://h/1.ra", "rtsp://h/2.ra"});
               run.feed(Ev::Opened{run.load});
               run.feed(Ev::LengthAtOpen{run.load, 1.5, true});
               run.feed(Ev::Seekable{run.load, true});
               run.feed(Ev::Duration{run.load, 1.5});
               for (double t = 0.013; t <= 1.1; t += 0.5)
                   run.feed(Ev::AudioTime{run.load, t, t});
               run.feed(Ev::Ended{run.load, ended(PlayerEndReason::EndOfFile)});
               QCOMPARE(run.state.selected, 1);
           })
        << PlaybackState::Connecting << 0 << noProblem << none;
    // A song tells its length at the open: at its end the list goes on, and after the last
    // one it has finished.
    QTest::newRow("rtsp song ends at its length: the next follows") << Script([](Run &run) {
        run = opening({"rtsp://h/1.rm", "rtsp://h/2.rm"});
        playSong(run, 20, 19.5);
        run.feed(Ev::Ended{run.load, ended(PlayerEndReason::EndOfFile)});
    }) << PlaybackState::Connecting << 0 << noProblem << none;
    QTest::newRow("rtsp song, the last one, ends at its length") << Script([](Run &run) {
        run = opening({"rtsp://h/1.rm"});
        playSong(run, 20, 19.5);
        run.feed(Ev::Ended{run.load, ended(PlayerEndReason::EndOfFile)});
    }) << PlaybackState::Stopped << 0 << noProblem << none;
    QTest::newRow("rtsp song cut off half-way is reopened") << Script([](Run &run) {
        run = opening({"rtsp://h/1.rm"});
        playSong(run, 20, 8);
        run.feed(Ev::Ended{run.load, ended(PlayerEndReason::EndOfFile)});
    }) << PlaybackState::Reconnecting << 1 << dropped << QList<int>{1000};

    // The cause is a fact of its own load: what the log cannot tell, the network is asked,
    // and its answer is what is shown.
    QTest::newRow("unexplained rtsp failure: the network answers refused") << Script([](Run &run) {
        run = opening({"rtsp://h/live.rm"});
        run.feed(Ev::Ended{run.load, ended(PlayerEndReason::Error)});
        QVERIFY(!run.all<Fx::ProbeNetwork>().empty());
        run.feed(Ev::Diagnosed{{FailureCause::ConnectionRefused, {}}});
    }) << PlaybackState::Failed << 0 << QList<FailureCause>{FailureCause::ConnectionRefused}
                                                                           << none;
    QTest::newRow("unexplained http failure: the server answers not found") << Script([](Run &run) {
        run = opening({"http://h/live.mp3"});
        run.feed(Ev::Ended{run.load, ended(PlayerEndReason::Error)});
        QVERIFY(!run.all<Fx::AskServer>().empty());
        run.feed(Ev::Diagnosed{{FailureCause::NotFound, {}}});
    }) << PlaybackState::Failed << 0 << QList<FailureCause>{FailureCause::NotFound}
                                                                            << none;
    QTest::newRow("while the network is asked, what was shown stays") << Script([](Run &run) {
        run = opening({"rtsp://h/live.rm"});
        run.feed(Ev::Ended{run.load, ended(PlayerEndReason::Error)});
    }) << PlaybackState::Connecting << 0 << noProblem << none;
    QTest::newRow("a failed clip is shown, and the next one follows") << Script([](Run &run) {
        run = opening({"rtsp://h/1.rm", "rtsp://h/2.rm"});
        run.feed(
            Ev::Ended{run.load, ended(PlayerEndReason::Error, FailureCause::ConnectionRefused)});
        const auto shown = run.all<Fx::EmitStatus>();
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown.front().status.state, PlaybackState::Failed);
        QCOMPARE(shown.front().status.problem.cause, FailureCause::ConnectionRefused);
    }) << PlaybackState::Connecting << 0 << QList<FailureCause>{FailureCause::ConnectionRefused}
                                                                      << none;

    // An HLS list is handed to the player through the relay, which refuses a read that fails
    // the checks: the load ends with why, not reopened (it would meet the same list), and the
    // next clip follows.
    QTest::newRow("HLS list refused on a reload after sound") << Script([](Run &run) {
        run = relayedOpening({"http://h/live.m3u8"});
        QVERIFY(run.all<Fx::OpenInPlayer>().back().relayed);
        playBroadcast(run, 6);
        run.feed(Ev::ListRefused{run.load, {FailureCause::ReloadsTooOften, {}}});
        QVERIFY(std::holds_alternative<Fx::Silence>(run.last.front()));
    }) << PlaybackState::Failed << 0 << QList<FailureCause>{FailureCause::ReloadsTooOften}
                                                              << none;
    QTest::newRow("HLS list refused before any sound: the next clip follows")
        << Script([](Run &run) {
               run = relayedOpening({"http://h/1.m3u8", "http://h/2.m3u8"});
               run.feed(Ev::Opened{run.load});
               run.feed(Ev::ListRefused{run.load, {FailureCause::UnsafeAddress, {}}});
               QCOMPARE(run.all<Fx::OpenInPlayer>().back().url, QStringLiteral("http://h/2.m3u8"));
           })
        << PlaybackState::Connecting << 0 << QList<FailureCause>{FailureCause::UnsafeAddress}
        << none;
    QTest::newRow("HLS list refused after sound, in a list: the next follows")
        << Script([](Run &run) {
               run = relayedOpening({"http://h/1.m3u8", "http://h/2.m3u8"});
               playBroadcast(run, 6);
               run.feed(Ev::ListRefused{run.load, {FailureCause::PlaylistTooLarge, {}}});
               QCOMPARE(run.all<Fx::OpenInPlayer>().back().url, QStringLiteral("http://h/2.m3u8"));
           })
        << PlaybackState::Connecting << 0 << QList<FailureCause>{FailureCause::PlaylistTooLarge}
        << none;
    QTest::newRow("HLS refusal of an earlier load is superseded") << Script([](Run &run) {
        run = relayedOpening({"http://h/live.m3u8"});
        const quint64 earlier = run.load;
        playBroadcast(run, 6);
        run.feed(Ev::Ended{run.load, ended(PlayerEndReason::EndOfFile)});
        run.feed(Ev::ReconnectDue{});
        run.feed(Ev::ListRefused{earlier, {FailureCause::UnsafeAddress, {}}});
        QVERIFY(run.superseded);
    }) << PlaybackState::Reconnecting << 1 << dropped << QList<int>{1000};

    // A stream that grows the player past its memory bound would do so at every reopen: shown
    // once, and the list goes on; a reopen that meets the bound ends the reconnecting too.
    const QList<FailureCause> tooLarge{FailureCause::ReplyTooLarge};
    QTest::newRow("broadcast past the memory bound: shown, not reopened") << Script([](Run &run) {
        run = opening({"http://h/live.mp3"});
        playBroadcast(run, 8);
        run.feed(Ev::Ended{run.load, ended(PlayerEndReason::Error, FailureCause::ReplyTooLarge)});
    }) << PlaybackState::Failed << 0 << tooLarge << none;
    QTest::newRow("song past the memory bound: the next one follows") << Script([](Run &run) {
        run = opening({"http://h/1.mp3", "http://h/2.mp3"});
        playBroadcast(run, 3);
        run.feed(Ev::Ended{run.load, ended(PlayerEndReason::Error, FailureCause::ReplyTooLarge)});
        QCOMPARE(run.all<Fx::Examine>().back().url, QStringLiteral("http://h/2.mp3"));
    }) << PlaybackState::Connecting << 0 << tooLarge << none;
    QTest::newRow("reopened broadcast meets the memory bound: no more reopens")
        << Script([](Run &run) {
               run = opening({"rtsp://h/live.rm"});
               playBroadcast(run, 3);
               run.feed(Ev::Ended{run.load, ended(PlayerEndReason::Error)});
               run.feed(Ev::ReconnectDue{});
               run.feed(
                   Ev::Ended{run.load, ended(PlayerEndReason::Error, FailureCause::ReplyTooLarge)});
           })
        << PlaybackState::Failed << 0
        << QList<FailureCause>{FailureCause::ConnectionDropped, FailureCause::ReplyTooLarge}
        << QList<int>{1000};

    // A pause stops a live stream (it cannot pause) and pauses a finite clip.
    QTest::newRow("live stream paused: stopped, as live") << Script([](Run &run) {
        run = opening({"http://h/live.mp3"});
        playBroadcast(run, 3);
        run.feed(Ev::Pause{});
        QVERIFY(run.status().stoppedLive);
    }) << PlaybackState::Stopped << 0 << noProblem << none;
    QTest::newRow("live stream paused, then played: rejoined live") << Script([](Run &run) {
        run = opening({"http://h/live.mp3"});
        playBroadcast(run, 3);
        run.feed(Ev::Pause{});
        run.feed(Ev::Play{});
        // Started anew: its first bytes are read again before mpv may open it.
        QCOMPARE(run.all<Fx::Examine>().size(), size_t(2));
    }) << PlaybackState::Connecting << 0 << noProblem << none;
    // VLC's mmsh joined mid-way: its header tells no length, mpv calls its cache seekable and
    // tells it once as a duration. It is a broadcast from its first sound: the time shown is
    // what was heard, not the stream's position, and a pause stops it.
    QTest::newRow("mms broadcast joined mid-way: live from its first sound")
        << Script([](Run &run) {
               run = opening({"mms://h/live"});
               run.feed(Ev::Opened{run.load});
               run.feed(Ev::LengthAtOpen{run.load, -1, true});
               run.feed(Ev::Seekable{run.load, true});
               run.feed(Ev::Duration{run.load, 119.768});
               run.feed(Ev::AudioTime{run.load, 119.445, 0});
               run.feed(Ev::AudioTime{run.load, 119.945, 0.5});
               run.feed(Ev::AudioTime{run.load, 120.445, 1});
               QVERIFY(run.status().live);
               QCOMPARE(run.status().elapsed, 1.0);
               run.feed(Ev::Pause{});
               QVERIFY(run.status().stoppedLive);
           })
        << PlaybackState::Stopped << 0 << noProblem << none;
    // A song over RTSP with its length told at the open pauses like a file.
    QTest::newRow("rtsp song paused: paused, as a clip") << Script([](Run &run) {
        run = opening({"rtsp://h/1.rm"});
        run.feed(Ev::Seekable{run.load, true});
        playSong(run, 20, 3);
        QVERIFY(!run.status().live);
        run.feed(Ev::Pause{});
    }) << PlaybackState::Paused << 0 << noProblem << none;
    QTest::newRow("seekable file paused and resumed") << Script([](Run &run) {
        run = opening({"http://h/song.mp3"});
        run.feed(Ev::Opened{run.load});
        run.feed(Ev::Seekable{run.load, true});
        run.feed(Ev::Duration{run.load, 30});
        run.feed(Ev::AudioTime{run.load, 0, 0});
        run.feed(Ev::AudioTime{run.load, 0.5, 0.5});
        run.feed(Ev::Pause{});
        QCOMPARE(run.status().state, PlaybackState::Paused);
        run.feed(Ev::Play{});
        QCOMPARE(run.all<Fx::OpenInPlayer>().size(), size_t(1));
    }) << PlaybackState::Playing << 0 << noProblem << none;

    // The engine's own watchdogs.
    QTest::newRow("stalled after sound: reopened") << Script([](Run &run) {
        run = opening({"rtsp://h/live.rm"});
        playBroadcast(run, 3);
        run.feed(Ev::StallTimedOut{});
    }) << PlaybackState::Reconnecting << 1 << dropped
                                                   << QList<int>{1000};
    QTest::newRow("never connected: timed out") << Script([](Run &run) {
        run = opening({"mms://h/live"});
        // The mms rollover: each of its candidates times out in turn.
        while (!std::holds_alternative<SessionPhase::Failed>(run.state.phase) &&
               currentLoad(run.state))
            run.feed(Ev::ConnectTimedOut{});
    }) << PlaybackState::Failed << 0
                                                << QList<FailureCause>{FailureCause::TimedOut,
                                                                       FailureCause::TimedOut,
                                                                       FailureCause::TimedOut}
                                                << none;
    QTest::newRow("buffering while playing") << Script([](Run &run) {
        run = opening({"http://h/live.mp3"});
        playBroadcast(run, 2);
        run.feed(Ev::Buffering{run.load, true, 30});
    }) << PlaybackState::Buffering << 0 << noProblem
                                             << none;
    QTest::newRow("stop while reconnecting") << Script([](Run &run) {
        run = opening({"rtsp://h/live.rm"});
        playBroadcast(run, 3);
        run.feed(Ev::Ended{run.load, ended(PlayerEndReason::Error)});
        run.feed(Ev::Stop{});
    }) << PlaybackState::Stopped << 1 << dropped
                                             << QList<int>{1000};
}

void SessionMachineTest::transitions()
{
    QFETCH(Script, script);
    QFETCH(PlaybackState, state);
    QFETCH(int, attempt);
    QFETCH(QList<FailureCause>, problems);
    QFETCH(QList<int>, reconnects);
    Run run;
    script(run);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(run.status().state, state);
    QCOMPARE(run.status().attempt, attempt);
    QCOMPARE(run.problems(), problems);
    QCOMPARE(run.reconnectDelays(), reconnects);
}

// What the player tells of a load the session has left is no fact of the current one: after
// a new source, the old load's sound, end and title change nothing, and nothing is done.
void SessionMachineTest::earlierLoadsAreSuperseded()
{
    Run run = opening({"http://h/a.mp3"});
    playBroadcast(run, 2);
    const quint64 old = run.load;
    run.feed(Ev::SetSource{QStringLiteral("rtsp://h/b.rm"), true});
    QVERIFY(!run.last.empty() && std::holds_alternative<Fx::Silence>(run.last.front()));
    run.feed(Ev::SourceResolved{sourceOf(QStringLiteral("rtsp://h/b.rm"), {"rtsp://h/b.rm"})});
    QVERIFY(run.load != old);
    const PlaybackStatus before = run.status();
    for (const SessionEventValue &event :
         Events{Ev::AudioTime{old, 5, 5}, Ev::Ended{old, ended(PlayerEndReason::EndOfFile)},
                Ev::Title{old, QStringLiteral("old")}, Ev::Opened{old}, Ev::Expanded{old}}) {
        run.feed(event);
        QVERIFY(run.superseded);
        QVERIFY(run.last.empty());
        QCOMPARE(run.status(), before);
    }
    // A timer of a phase already left is superseded too.
    run.feed(Ev::ReconnectDue{});
    QVERIFY(run.superseded);
}

// Reopens fail while the server is down: 1, 2, 4 ... up to 30 seconds apart, eight times,
// each shown as 重新连接 n; then the drop is shown as the failure.
void SessionMachineTest::reconnectBacksOffThenGivesUp()
{
    Run run = opening({"rtsp://h/live.rm"});
    playBroadcast(run, 8);
    run.feed(Ev::Ended{run.load, ended(PlayerEndReason::Error)});
    for (int attempt = 1; attempt <= 8; ++attempt) {
        QCOMPARE(run.status().state, PlaybackState::Reconnecting);
        QCOMPARE(run.status().attempt, attempt);
        run.feed(Ev::ReconnectDue{});
        QCOMPARE(run.status().state, PlaybackState::Reconnecting); // opening again
        run.feed(
            Ev::Ended{run.load, ended(PlayerEndReason::Error, FailureCause::ConnectionRefused)});
    }
    QCOMPARE(run.status().state, PlaybackState::Failed);
    QCOMPARE(run.status().problem.cause, FailureCause::ConnectionDropped);
    QCOMPARE(run.reconnectDelays(),
             (QList<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
}

// The server comes back while the session waits: the reopen plays, and once it has played
// for a while the next drop counts from the first attempt again.
void SessionMachineTest::restartedServerIsRejoined()
{
    Run run = opening({"mms://h/live"});
    playBroadcast(run, 8);
    run.feed(Ev::Ended{run.load, ended(PlayerEndReason::EndOfFile)});
    run.feed(Ev::ReconnectDue{});
    run.feed(Ev::Ended{run.load, ended(PlayerEndReason::Error, FailureCause::ConnectionRefused)});
    QCOMPARE(run.status().attempt, 2);
    run.feed(Ev::ReconnectDue{});
    playBroadcast(run, 2, 100);
    QCOMPARE(run.status().state, PlaybackState::Playing);
    QCOMPARE(run.status().attempt, 2); // not yet recovered
    playBroadcast(run, 6, 110);
    QCOMPARE(run.status().attempt, 0);
    run.feed(Ev::Ended{run.load, ended(PlayerEndReason::EndOfFile)});
    QCOMPARE(run.status().state, PlaybackState::Reconnecting);
    QCOMPARE(run.status().attempt, 1);
}

QTEST_APPLESS_MAIN(SessionMachineTest)
#include "tst_session_machine.moc"
