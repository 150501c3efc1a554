// How a load ended, decided from its facts: every way a stream can end, as the session meets it.

#include "load_end.h"

#include <QtTest>

Q_DECLARE_METATYPE(LoadFacts)
Q_DECLARE_METATYPE(LoadVerdict)

namespace {

// A live stream that opened and was heard for a while.
LoadFacts heardLive()
{
    LoadFacts facts;
    facts.opened = true;
    facts.heard = true;
    facts.live = true;
    facts.lastPts = 42;
    facts.elapsed = 42;
    return facts;
}

// A 30 s file that opened and was heard up to elapsed.
LoadFacts heardFile(double elapsed)
{
    LoadFacts facts = heardLive();
    facts.live = false;
    facts.duration = 30;
    facts.lastPts = elapsed;
    facts.elapsed = elapsed;
    return facts;
}

// An open that never reached sound, with what the log says.
LoadFacts unopened(FailureCause logged, bool overHttp = false)
{
    LoadFacts facts;
    facts.reason = PlayerEndReason::Error;
    facts.failedWithError = true;
    facts.logged = logged;
    facts.overHttp = overHttp;
    return facts;
}

template <typename Change> LoadFacts with(LoadFacts facts, Change change)
{
    change(facts);
    return facts;
}

} // namespace

class LoadEndTest : public QObject {
    Q_OBJECT

private slots:
    void decides_data();
    void decides();
};

void LoadEndTest::decides_data()
{
    QTest::addColumn<LoadFacts>("facts");
    QTest::addColumn<LoadVerdict>("verdict");
    const LoadVerdict finished{LoadEnd::Finished};
    const LoadVerdict dropped{LoadEnd::Dropped};
    const auto failed = [](FailureCause cause, bool ask = false) {
        return LoadVerdict{LoadEnd::Failed, cause, ask};
    };

    QTest::newRow("file played to its end") << heardFile(29.5) << finished;
    QTest::newRow("file cut off half-way") << heardFile(12) << dropped;
    QTest::newRow("file cut off by an error")
        << with(heardFile(12), [](LoadFacts &f) { f.reason = PlayerEndReason::Error; }) << dropped;
    QTest::newRow("live stream that ends has dropped") << heardLive() << dropped;
    QTest::newRow("live stream ending in an error")
        << with(heardLive(), [](LoadFacts &f) { f.reason = PlayerEndReason::Error; }) << dropped;
    // A song over RTSP cannot seek and so counts as live, but its server told its length (the
    // range in its description), which held while it played.
    const auto rtspSong = [](double length) {
        return with(heardLive(), [length](LoadFacts &f) {
            f.duration = length;
            f.lengthAtOpen = length;
            f.seekableAtOpen = true;
            f.schemeTellsLength = true;
        });
    };
    QTest::newRow("rtsp song ending at its length") << rtspSong(42.5) << finished;
    QTest::newRow("rtsp song cut off before its length") << rtspSong(180) << dropped;
    // A clip shorter than the tolerance: its whole length is "near its end", and only the
    // length told at the open tells it from a broadcast that has cached as much (GStreamer's
    // server, a 1.5 s clip: mpv told 1.5 at the open, seekable, and ended at 1.05 s heard).
    const auto shortClip = [](double toldAtOpen, bool seekableAtOpen) {
        return with(heardLive(), [=](LoadFacts &f) {
            f.live = false;
            f.duration = 1.5;
            f.lengthAtOpen = toldAtOpen;
            f.seekableAtOpen = seekableAtOpen;
            f.lastPts = 1.05;
            f.elapsed = 1;
            f.schemeTellsLength = true;
        });
    };
    for (const char *transport : {"rtsp", "pnm", "mms"})
        QTest::addRow("%s clip of 1.5 s ending at its length", transport)
            << shortClip(1.5, true) << finished;
    QTest::newRow("rtsp clip of 1.5 s whose length came only after the open")
        << shortClip(-1, true) << dropped;
    // mpv may give an RTSP broadcast FFmpeg's estimate of the packets it probed as a duration
    // (0.40 s from GStreamer's server, once it played), and it cannot seek it.
    QTest::newRow("rtsp broadcast with an estimate at the open, stopped after 1 s")
        << with(shortClip(0.405, false), [](LoadFacts &f) { f.duration = 1.42; }) << dropped;
    QTest::newRow("length told at the open, outgrown since: a cache, not the server's word")
        << with(rtspSong(20),
                [](LoadFacts &f) {
                    f.duration = 42.3;
                    f.lengthGrew = true;
                })
        << dropped;
    // A broadcast whose server stops, over each transport: mpv tells what it has cached as the
    // duration, which grew while it played and at the drop equals what was heard. Whichever way
    // the end came, nobody asked for it: the broadcast is reopened.
    const auto cachedLength = [](PlayerEndReason reason) {
        return with(heardLive(), [reason](LoadFacts &f) {
            f.reason = reason;
            f.duration = 42.3;
            f.lengthGrew = true;
            f.schemeTellsLength = true;
        });
    };
    const struct {
        const char *transport;
        bool overHttp;
    } transports[] = {{"rtsp", false}, {"pnm", false}, {"mms", false}, {"http", true}};
    const struct {
        const char *how;
        PlayerEndReason reason;
    } ends[] = {{"clean end", PlayerEndReason::EndOfFile},
                {"error", PlayerEndReason::Error},
                {"connection cut", PlayerEndReason::Other}};
    for (const auto &t : transports)
        for (const auto &e : ends)
            QTest::addRow("%s broadcast, server stopped: %s", t.transport, e.how)
                << with(cachedLength(e.reason),
                        [&t](LoadFacts &f) {
                            f.overHttp = t.overHttp;
                            f.schemeTellsLength = !t.overHttp;
                        })
                << dropped;
    // Stopped just after its first sound, a broadcast's cache is as long as what was heard; but
    // it was told only after the open, where a song's length is told at it.
    QTest::newRow("rtsp broadcast stopped just after its first sound")
        << with(heardLive(),
                [](LoadFacts &f) {
                    f.duration = 0.38;
                    f.lastPts = 0.3;
                    f.elapsed = 0;
                    f.schemeTellsLength = true;
                })
        << dropped;
    // A broadcast joined mid-way: its timeline starts where the server is (VLC's mmsh at 5.2 s),
    // and mpv tells what it cached (5.5 s), once, before the first sound and never again. It
    // calls that cache seekable: the load looks finite and played to its end. Its header told
    // no length at the open (an MMS broadcast's has none; over RTSP FFmpeg estimates one from
    // what it probed, unseekable): it is no clip, on any transport.
    const auto joinedBroadcast = [](double lengthAtOpen, bool seekableAtOpen) {
        LoadFacts f = heardFile(5);
        f.duration = 5.526;
        f.lengthAtOpen = lengthAtOpen;
        f.seekableAtOpen = seekableAtOpen;
        f.lastPts = 5.205;
        f.schemeTellsLength = true;
        return f;
    };
    for (const char *transport : {"rtsp", "pnm", "mms"}) {
        QTest::addRow("%s broadcast joined mid-way, no length at the open", transport)
            << joinedBroadcast(-1, true) << dropped;
        QTest::addRow("%s broadcast joined mid-way, an estimate at the open", transport)
            << joinedBroadcast(5.3, false) << dropped;
    }
    // A song's length is told at the open, from its own start, and holds: at it the list goes
    // on, before it the song was cut off.
    const auto mmsSong = [](double heardUpTo) {
        return with(heardFile(heardUpTo), [](LoadFacts &f) {
            f.duration = 180;
            f.lengthAtOpen = 180;
            f.seekableAtOpen = true;
            f.schemeTellsLength = true;
        });
    };
    QTest::newRow("mms song with a seekable cache ending at its length")
        << mmsSong(179.6) << finished;
    QTest::newRow("mms song with a seekable cache cut off before its length")
        << mmsSong(60) << dropped;
    QTest::newRow("rtsp broadcast cut off well before what was cached")
        << with(cachedLength(PlayerEndReason::EndOfFile), [](LoadFacts &f) { f.duration = 60; })
        << dropped;
    QTest::newRow("http broadcast with no duration, server stopped")
        << with(heardLive(), [](LoadFacts &f) { f.overHttp = true; }) << dropped;
    QTest::newRow("rtsp broadcast with no duration, server stopped")
        << with(heardLive(), [](LoadFacts &f) { f.schemeTellsLength = true; }) << dropped;
    // mpv calls its cache of an MMS broadcast seekable: a drop then looks like a file's end.
    QTest::newRow("mms broadcast played to the end of its seekable cache")
        << with(heardFile(30),
                [](LoadFacts &f) {
                    f.lengthGrew = true;
                    f.schemeTellsLength = true;
                })
        << dropped;
    QTest::newRow("rtsp broadcast stalled with the connection open")
        << with(cachedLength(PlayerEndReason::Other),
                [](LoadFacts &f) { f.event = LoadEvent::Stalled; })
        << dropped;
    // Over http a looped file's header may tell a length that the stream plays past.
    QTest::newRow("http stream past a length it told")
        << with(heardLive(), [](LoadFacts &f) { f.duration = 42.5; }) << dropped;
    QTest::newRow("written to a file: the end of the data is the end")
        << with(heardLive(), [](LoadFacts &f) { f.untimed = true; }) << finished;
    QTest::newRow("written to a file: a clip decoded whole before any time was told")
        << with(LoadFacts{},
                [](LoadFacts &f) {
                    f.opened = true;
                    f.untimed = true;
                })
        << finished;
    QTest::newRow("player killed at its memory bound while playing")
        << with(heardLive(),
                [](LoadFacts &f) {
                    f.reason = PlayerEndReason::Error;
                    f.failedWithError = true;
                    f.logged = FailureCause::ReplyTooLarge;
                })
        << failed(FailureCause::ReplyTooLarge);
    QTest::newRow("player died while playing: reopened") << with(heardLive(), [](LoadFacts &f) {
        f.reason = PlayerEndReason::Error;
        f.failedWithError = true;
        f.logged = FailureCause::PlayerFailed;
    }) << dropped;
    QTest::newRow("stopped by mpv itself")
        << with(heardLive(), [](LoadFacts &f) { f.reason = PlayerEndReason::Stopped; })
        << LoadVerdict{LoadEnd::Stopped};

    QTest::newRow("refused") << unopened(FailureCause::ConnectionRefused)
                             << failed(FailureCause::ConnectionRefused);
    QTest::newRow("not found over http")
        << unopened(FailureCause::NotFound, true) << failed(FailureCause::NotFound);
    QTest::newRow("unexplained over http: the server is asked")
        << unopened(FailureCause::Unexplained, true) << failed(FailureCause::Unexplained, true);
    QTest::newRow("unexplained over rtsp: the network is asked")
        << unopened(FailureCause::Unexplained) << failed(FailureCause::Unexplained, true);
    QTest::newRow("opened over rtsp, then failed unexplained: the network answered")
        << with(unopened(FailureCause::Unexplained), [](LoadFacts &f) { f.opened = true; })
        << failed(FailureCause::Unexplained);
    QTest::newRow("unexplained after FFmpeg's own timeout")
        << with(unopened(FailureCause::Unexplained, true),
                [](LoadFacts &f) { f.openedLate = true; })
        << failed(FailureCause::TimedOut);
    QTest::newRow("opened, then ended in an error, unheard")
        << with(unopened(FailureCause::UnknownFormat), [](LoadFacts &f) { f.opened = true; })
        << failed(FailureCause::UnknownFormat);

    QTest::newRow("the connect watchdog")
        << with(LoadFacts{}, [](LoadFacts &f) { f.event = LoadEvent::ConnectTimedOut; })
        << failed(FailureCause::TimedOut);
    QTest::newRow("stalled before any sound") << with(LoadFacts{}, [](LoadFacts &f) {
        f.event = LoadEvent::Stalled;
        f.opened = true;
    }) << failed(FailureCause::TimedOut);
    QTest::newRow("stalled after sound")
        << with(heardLive(), [](LoadFacts &f) { f.event = LoadEvent::Stalled; }) << dropped;
    QTest::newRow("read by mpv as a playlist")
        << with(LoadFacts{}, [](LoadFacts &f) { f.event = LoadEvent::Expanded; })
        << LoadVerdict{LoadEnd::Expanded};
    QTest::newRow("redirected without end")
        << with(LoadFacts{}, [](LoadFacts &f) { f.event = LoadEvent::RedirectedTooOften; })
        << failed(FailureCause::TooManyRedirects);
    QTest::newRow("redirected round in a loop") << with(LoadFacts{}, [](LoadFacts &f) {
        f.event = LoadEvent::RedirectedTooOften;
        f.logged = FailureCause::RedirectLoop;
    }) << failed(FailureCause::RedirectLoop);
}

void LoadEndTest::decides()
{
    QFETCH(LoadFacts, facts);
    QFETCH(LoadVerdict, verdict);
    const LoadVerdict decided = decideLoadEnd(facts);
    QCOMPARE(int(decided.end), int(verdict.end));
    if (verdict.end == LoadEnd::Failed) {
        QCOMPARE(decided.cause, verdict.cause);
        QCOMPARE(decided.askServer, verdict.askServer);
    }
}

QTEST_APPLESS_MAIN(LoadEndTest)
#include "tst_load_end.moc"
