// The source resolver against a real HTTP server on loopback: metafiles, nesting, media,
// redirects, loops, limits, servers that misbehave, refused addresses and supersession. Each
// case asserts the exact clips or the exact problem, and that the GUI thread never stalled.

#include "failure_cause.h"
#include "http_test_server.h"
#include "source_resolver.h"
#include "stall_watch.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <memory>

// Drives a SourceResolver against a TestHttp::Server and compares what it delivers with an exact
// expectation. A test sets routes on m_server and then mostly goes through resolveNow(), which
// starts the request, runs the event loop until the resolved signal has put a result into
// m_received, and returns it. init() builds a new server and resolver for each test function or
// data row. cleanup() checks the longest stall that resolveNow() recorded and destroys the
// resolver before the server. describe() turns clips into strings, so that whole lists compare in
// one step.
Q_DECLARE_METATYPE(FailureCause)

using namespace std::chrono_literals;
using TestHttp::Reply;
using TestHttp::Request;

namespace {

QStringList describe(const std::vector<Clip> &clips)
{
    QStringList list;
    for (const Clip &clip : clips) {
        QString text = clip.address;
        if (!clip.title.isEmpty())
            text += QStringLiteral(" [%1]").arg(clip.title);
        for (const QString &fallback : clip.fallbacks)
            text += QStringLiteral(" || ") + fallback;
        list.append(text);
    }
    return list;
}

// Four header bytes and 413 zeros make a frame of 417 bytes. Eight in a row, 3336 bytes, put each
// header right where the frame before it ends, so the data looks like a stream and not like one
// chance match.
QByteArray mp3Frames()
{
    QByteArray frame("\xFF\xFB\x90\x64", 4);
    frame += QByteArray(413, '\0');
    return frame.repeated(8);
}

} // namespace

class TestSourceResolver : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void expandsMetafiles_data();
    void expandsMetafiles();
    void leavesMediaToThePlayer();
    void followsRedirectsWithinLimits_data();
    void followsRedirectsWithinLimits();
    void catchesMetafileLoops();
    void limitsNesting_data();
    void limitsNesting();
    void stopsHugeMetafiles_data();
    void stopsHugeMetafiles();
    void capsHugePlaylists();
    void endsWhenServersMisbehave_data();
    void endsWhenServersMisbehave();
    void boundsTheWaitForNestedServers();
    void refusesWithoutIo_data();
    void refusesWithoutIo();
    void passesOtherNetworkSchemesAtOnce();
    void supersedesOlderWork();
    void sharesOneBudgetPerChosenAddress();

private:
    QString address(const QString &target) const { return m_server->url(target).toString(); }
    // Resolves and waits for the one result; fails if none or more than one arrives.
    ResolvedSource resolveNow(const QString &address, int waitMs = 5000,
                              std::shared_ptr<ResolutionBudget> budget = {}, int level = 0);

    // Declared before the resolver so that it also outlives it when the members are destroyed,
    // which happens in reverse order.
    std::unique_ptr<TestHttp::Server> m_server;
    std::unique_ptr<SourceResolver> m_resolver;
    // Holds the results delivered since the last clear(). It is a list, not a single value, so
    // that a second delivery for one request can be noticed.
    std::vector<ResolvedSource> m_received;
    StallWatch m_stalls;
    qint64 m_longestStall = 0; // over every resolveNow() of the test
};

void TestSourceResolver::init()
{
    m_server = std::make_unique<TestHttp::Server>();
    QVERIFY(m_server->listen());
    qunsetenv("http_proxy"); // the test server is reached directly
    m_resolver = std::make_unique<SourceResolver>();
    // The time limits in the tests lean on this value: a server that never answers costs about 400
    // ms, well inside the 1000 and 1500 ms allowed further down.
    m_resolver->setTransferTimeout(400ms);
    m_received.clear();
    // Made before a test can connect a handler of its own, so a result is already recorded when
    // such a handler runs.
    connect(m_resolver.get(), &SourceResolver::resolved, this,
            [this](const ResolvedSource &source) { m_received.push_back(source); });
    m_longestStall = 0;
}

void TestSourceResolver::cleanup()
{
    // Checked here so that it covers each test that used resolveNow() without a line of its own.
    QVERIFY2(m_longestStall < 50,
             qPrintable(QStringLiteral("GUI thread stalled %1 ms").arg(m_longestStall)));
    m_resolver.reset();
    m_server.reset();
}

// Gives a default ResolvedSource and a warning when something goes wrong; it does not fail the
// test itself, so the caller's comparisons have to. An empty budget and level 0 stand for a newly
// chosen address, other values for going on from earlier work.
ResolvedSource TestSourceResolver::resolveNow(const QString &address, int waitMs,
                                              std::shared_ptr<ResolutionBudget> budget, int level)
{
    m_received.clear();
    m_stalls.restart();
    m_resolver->resolve(address, Examination::UnlessMediaName, std::move(budget), level);
    // The result has to come later, through the event loop, even when nothing needs fetching. A
    // caller may therefore finish its own bookkeeping after resolve() returns, before the signal
    // reaches it.
    if (!m_received.empty()) {
        qWarning("result delivered inside resolve()");
        return {};
    }
    if (!QTest::qWaitFor([this] { return !m_received.empty(); }, waitMs)) {
        qWarning("no result within %d ms", waitMs);
        return {};
    }
    // Taken as a maximum because one test may resolve several times, and read before the extra
    // wait below, so it covers just the time up to the result.
    m_longestStall = qMax(m_longestStall, m_stalls.longest());
    QTest::qWait(50); // a second delivery would be a fault
    if (m_received.size() != 1) {
        qWarning("%d results for one request", int(m_received.size()));
        return {};
    }
    return m_received.front();
}

void TestSourceResolver::expandsMetafiles_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("clips");
    // Clip addresses are written with PORT for the server's own address.
    QTest::newRow("Shoutcast PLS whose live stream is probed and kept")
        << "/tunein.pls"
        << QStringList{"http://127.0.0.1:PORT/live [Radio X]", "rtsp://127.0.0.1/backup [Backup]"};
    // Lines resolve against /album/list.ram, so ../other/03.ra becomes /other/03.ra. The title
    // query of the first line becomes the clip's title, 一, and is gone from its address.
    QTest::newRow("RAM with relative lines, RealMedia told apart by its bytes")
        << "/album/list.ram"
        << QStringList{"http://127.0.0.1:PORT/album/01.rm [一]",
                       "http://127.0.0.1:PORT/album/02.rm", "http://127.0.0.1:PORT/other/03.ra"};
    // The two entries of b.asx take the place of the EntryRef, between One and Four; appending
    // them would give the wrong playing order.
    QTest::newRow("ASX EntryRef to another ASX, flattened in place")
        << "/a.asx"
        << QStringList{"mms://127.0.0.1/one [One]", "mms://127.0.0.1/two [Two]",
                       "mms://127.0.0.1/three", "mms://127.0.0.1/four [Four]"};
    // The inner address, /lists/tune?id=7, has no extension and is served as text/plain, so the
    // list can be recognised only by its contents.
    QTest::newRow("RAM pointing to a PLS without a telling name")
        << "/ram-to-pls.ram" << QStringList{"rtsp://127.0.0.1/p1", "rtsp://127.0.0.1/p2"};
    // The answer is labelled text/html although it holds bare rtsp lines, so the declared type
    // must not settle the matter.
    QTest::newRow("album page answering its songs as a bare list")
        << "/music/play_song.asp?alb_id=3"
        << QStringList{"rtsp://127.0.0.1/beyond/3/01.rm", "rtsp://127.0.0.1/beyond/3/02.rm",
                       "rtsp://127.0.0.1/beyond/3/03.rm"};
    // Ref1 is the file's own address with a query added. The outcome is a single clip: the mmsh
    // form first, the http form as its fallback.
    QTest::newRow("WMS reference file naming itself is MMS over HTTP, not a loop")
        << "/wms/live"
        << QStringList{"mmsh://127.0.0.1:PORT/wms/live?MSWMExt=.asf"
                       " || http://127.0.0.1:PORT/wms/live?MSWMExt=.asf"};
    QTest::newRow("ASX sent compressed, as web servers send text")
        << "/packed.asx" << QStringList{"mms://127.0.0.1/one [One]", "mms://127.0.0.1/two"};
    // No route is set for /gone. The failed probe costs neither the clip, which keeps its title,
    // nor the entry after it.
    QTest::newRow("nested clip whose server fails is kept for the player to report")
        << "/broken.m3u" << QStringList{"http://127.0.0.1:PORT/gone [Gone]", "rtsp://127.0.0.1/ok"};
}

void TestSourceResolver::expandsMetafiles()
{
    QFETCH(QString, target);
    QFETCH(QStringList, clips);
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(m_server->port());

    Reply live = Reply::ok(mp3Frames(), "audio/mpeg");
    // The body never ends, so a resolver that waited for the whole of it would give no result.
    live.bodySize = Reply::Forever;
    live.bytesPerSecond = 16000;
    m_server->route("/live", live);
    m_server->route("/tunein.pls",
                    Reply::ok("[playlist]\nNumberOfEntries=2\nFile1=" + base +
                                  "/live\nTitle1=Radio X\nFile2=rtsp://127.0.0.1/backup\n"
                                  "Title2=Backup\nLength2=-1\n",
                              "audio/x-scpls"));

    m_server->route("/album/list.ram", Reply::ok("01.rm?title=%E4%B8%80\n02.rm\n../other/03.ra\n",
                                                 "audio/x-pn-realaudio"));
    // The explicit length of 10 is needed because the bytes contain NULs; without it the array
    // would stop after .RMF. The content type is the same as the RAM list's, which leaves the
    // bytes to tell the two apart.
    const Reply realMedia =
        Reply::ok(QByteArray(".RMF\x00\x00\x00\x12\x00\x01", 10) + QByteArray(2000, '\x01'),
                  "audio/x-pn-realaudio");
    m_server->route("/album/01.rm", realMedia);
    m_server->route("/album/02.rm", realMedia);
    m_server->route("/other/03.ra",
                    Reply::ok(QByteArray(".ra\xfd\x00\x04", 6) + QByteArray(100, '\x02'),
                              "audio/vnd.rn-realaudio"));

    m_server->route("/a.asx",
                    Reply::ok("<ASX version=\"3.0\"><Entry><Title>One</Title>"
                              "<Ref href=\"mms://127.0.0.1/one\"/></Entry>"
                              "<EntryRef href=\"b.asx\"/>"
                              "<Entry><Title>Four</Title><Ref href=\"mms://127.0.0.1/four\"/>"
                              "</Entry></ASX>",
                              "video/x-ms-asf"));
    m_server->route("/b.asx", Reply::ok("<asx version=\"3.0\"><entry><title>Two</title>"
                                        "<ref href=\"mms://127.0.0.1/two\"/></entry><entry>"
                                        "<ref href=\"mms://127.0.0.1/three\"/></entry></asx>",
                                        "video/x-ms-asf"));

    // qCompress writes a zlib stream after a length of its own: HTTP's "deflate" is the stream.
    m_server->route("/packed.asx",
                    Reply::ok(qCompress("<ASX version=\"3.0\"><Entry><Title>One</Title>"
                                        "<Ref href=\"mms://127.0.0.1/one\"/></Entry><Entry>"
                                        "<Ref href=\"mms://127.0.0.1/two\"/></Entry></ASX>")
                                  .mid(4),
                              "video/x-ms-asf")
                        .withHeader("Content-Encoding", "deflate"));

    m_server->route("/ram-to-pls.ram",
                    Reply::ok(base + "/lists/tune?id=7\n", "audio/x-pn-realaudio"));
    m_server->route("/lists/tune", Reply::ok("[playlist]\nFile1=rtsp://127.0.0.1/p1\n"
                                             "File2=rtsp://127.0.0.1/p2\n",
                                             "text/plain"));

    // Answers only the exact target, so a resolver that lost or changed the query would get the
    // 404.
    m_server->route("/music/play_song.asp", [](const Request &request) {
        if (request.target != "/music/play_song.asp?alb_id=3")
            return Reply::error(404);
        return Reply::ok("rtsp://127.0.0.1/beyond/3/01.rm\r\nrtsp://127.0.0.1/beyond/3/02.rm\r\n"
                         "rtsp://127.0.0.1/beyond/3/03.rm\r\n",
                         "text/html");
    });

    m_server->route(
        "/wms/live",
        Reply::ok("[Reference]\r\nRef1=" + base + "/wms/live?MSWMExt=.asf\r\n", "video/x-ms-asf"));

    m_server->route(
        "/broken.m3u",
        Reply::ok("#EXTM3U\n#EXTINF:-1,Gone\n/gone\nrtsp://127.0.0.1/ok\n", "audio/x-mpegurl"));

    const ResolvedSource source = resolveNow(address(target));
    // The result keeps the address that was asked for, whatever the clips turned out to be.
    QCOMPARE(source.address, address(target));
    QCOMPARE(source.problem.detail, QString());
    // The server's port is known only at run time, so PORT is filled in here. replaceInStrings()
    // changes the list in place and returns it.
    QCOMPARE(describe(source.clips),
             clips.replaceInStrings("PORT", QString::number(m_server->port())));

    // A live stream that was only probed is left at once.
    if (m_server->requestCount("/live") > 0) {
        // The server notices the close some time after the result arrives, hence the polling. The
        // probe of /live follows the fetch of the list, so it is the last exchange.
        QTRY_VERIFY(m_server->exchanges().last().closedByClient);
        // At 16000 bytes a second, 64 KiB is about four seconds of the stream.
        QVERIFY(m_server->exchanges().last().bodyBytesSent < 64 * 1024);
    }
}

void TestSourceResolver::leavesMediaToThePlayer()
{
    // Endless media at an address without extension: fetched, recognised, dropped at once.
    Reply live = Reply::ok(mp3Frames(), "audio/mpeg");
    live.bodySize = Reply::Forever;
    // At this rate the 32 KiB allowed below is about one second of the stream, so the connection
    // has to be dropped soon after the first bytes are recognised.
    live.bytesPerSecond = 32000;
    m_server->route("/stream", live);
    ResolvedSource source = resolveNow(address("/stream"));
    QCOMPARE(describe(source.clips), QStringList{address("/stream")});
    QCOMPARE(source.problem.detail, QString());
    QTRY_VERIFY(m_server->exchanges().value(0).closedByClient);
    QVERIFY2(m_server->exchanges()[0].bodyBytesSent < 32 * 1024,
             qPrintable(QString::number(m_server->exchanges()[0].bodyBytesSent)));

    // A Shoutcast server's "ICY 200 OK" is not HTTP to us, but it is the player's to open.
    Reply icy = live;
    // The copy keeps the endless body and changes the status line, which an HTTP client cannot
    // accept as an HTTP answer. The address must still come back as a clip, with no problem
    // reported.
    icy.statusLine = "ICY 200 OK";
    icy.withHeader("icy-name", "Radio X");
    m_server->route("/icy", icy);
    source = resolveNow(address("/icy"));
    QCOMPARE(describe(source.clips), QStringList{address("/icy")});
    QCOMPARE(source.problem.detail, QString());

    // A name that plainly says media costs no request at all.
    source = resolveNow(address("/songs/海阔天空.mp3"));
    QCOMPARE(describe(source.clips), QStringList{address("/songs/海阔天空.mp3")});
    // Requests are counted by the path as it is sent, percent-encoded; looking up the Chinese
    // letters as written could find 0 for the wrong reason.
    QCOMPARE(m_server->requestCount(
                 QUrl(address("/songs/海阔天空.mp3")).path(QUrl::FullyEncoded).toLatin1()),
             0);
    // A control for the count above: the counter does register fetches, and the later calls added
    // none to this one.
    QCOMPARE(m_server->requestCount("/stream"), 1);
}

void TestSourceResolver::followsRedirectsWithinLimits_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("clips");
    QTest::addColumn<FailureCause>("cause"); // when there are no clips
    QTest::addColumn<QString>("detail");     // what the problem names
    // Fills the cause column in rows that expect clips; the test compares the cause only when
    // there are none.
    const FailureCause none = FailureCause::NothingPlayable;
    // two.mp3 becomes /lists/two.mp3: the base is where the redirect led, not /old, which would
    // give /two.mp3.
    QTest::newRow("redirect to a metafile, relative lines against the new address")
        << "/old"
        << QStringList{"rtsp://127.0.0.1/one [One]", "http://127.0.0.1:PORT/lists/two.mp3"} << none
        << QString();
    // From /hop/1 the chain passes 2, 3, 4 and 5 and ends at 6, which is five redirects. The next
    // row starts at 0 and needs a sixth.
    QTest::newRow("five redirects are followed")
        << "/hop/1" << QStringList{"rtsp://127.0.0.1/end"} << none << QString();
    QTest::newRow("six redirects are too many")
        << "/hop/0" << QStringList{} << FailureCause::TooManyRedirects << QString();
    QTest::newRow("redirect loop")
        << "/loop-a" << QStringList{} << FailureCause::RedirectLoop << QString();
    // The detail names the target of the redirect, not the address that was asked for, so the user
    // can be told what was refused.
    QTest::newRow("redirect to a local file refused")
        << "/to-file" << QStringList{} << FailureCause::RefusedRedirect
        << QStringLiteral("file:///etc/passwd");
}

void TestSourceResolver::followsRedirectsWithinLimits()
{
    QFETCH(QString, target);
    QFETCH(QStringList, clips);
    QFETCH(FailureCause, cause);
    QFETCH(QString, detail);
    m_server->route("/old", Reply::redirect("/lists/new.m3u", 301));
    m_server->route(
        "/lists/new.m3u",
        Reply::ok("#EXTM3U\n#EXTINF:-1,One\nrtsp://127.0.0.1/one\ntwo.mp3\n", "audio/x-mpegurl"));
    m_server->route("/hop/*", [](const Request &request) {
        // mid(5) cuts off "/hop/" and leaves the number.
        const int hop = request.path.mid(5).toInt();
        if (hop == 6)
            return Reply::ok("rtsp://127.0.0.1/end\n", "audio/x-pn-realaudio");
        // Odd hops answer 302 and even ones 307, so one chain covers both kinds.
        return Reply::redirect("/hop/" + QByteArray::number(hop + 1), hop % 2 ? 302 : 307);
    });
    m_server->route("/loop-a", Reply::redirect("/loop-b"));
    m_server->route("/loop-b", Reply::redirect("/loop-a"));
    m_server->route("/to-file", Reply::redirect("file:///etc/passwd"));

    const ResolvedSource source = resolveNow(address(target));
    QCOMPARE(describe(source.clips),
             clips.replaceInStrings("PORT", QString::number(m_server->port())));
    QCOMPARE(source.problem.detail, detail);
    if (source.clips.empty())
        QCOMPARE(source.problem.cause, cause);
}

void TestSourceResolver::catchesMetafileLoops()
{
    m_server->route("/x.asx", Reply::ok("<asx version=\"3.0\"><entryref href=\"/y.asx\"/></asx>",
                                        "video/x-ms-asf"));
    m_server->route("/y.asx", Reply::ok("<asx version=\"3.0\"><entryref href=\"/x.asx\"/></asx>",
                                        "video/x-ms-asf"));
    ResolvedSource source = resolveNow(address("/x.asx"));
    QCOMPARE(describe(source.clips), QStringList{});
    QCOMPARE(source.problem.cause, FailureCause::PlaylistLoop);
    // The way back to x.asx is recognised by its address, before a second request goes out.
    QCOMPARE(m_server->requestCount("/x.asx"), 1);

    // A loop reached through a redirect, beside a clip that still plays.
    m_server->route(
        "/p.pls", Reply::ok("[playlist]\nFile1=/q\nFile2=rtsp://127.0.0.1/ok\n", "audio/x-scpls"));
    // The way round is p.pls, q, by redirect r.pls, then p.pls again. Neither the redirect nor the
    // list between may hide that p.pls is still being expanded.
    m_server->route("/q", Reply::redirect("/r.pls"));
    m_server->route("/r.pls", Reply::ok("[playlist]\nFile1=/p.pls\n", "audio/x-scpls"));
    source = resolveNow(address("/p.pls"));
    QCOMPARE(describe(source.clips), QStringList{"rtsp://127.0.0.1/ok"});
    // A loop in one branch ends that branch alone; with a clip left over it is not reported as a
    // problem.
    QCOMPARE(source.problem.detail, QString());
}

void TestSourceResolver::limitsNesting_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<QStringList>("clips");
    QTest::addColumn<FailureCause>("cause"); // when there are no clips
    // Four levels means four lists, /chain/1.pls to /chain/4.pls, with the stream named in the
    // last. In the next row the fifth list is the one too many.
    QTest::newRow("four levels resolve")
        << 4 << QStringList{"rtsp://127.0.0.1/end"} << FailureCause::NothingPlayable;
    QTest::newRow("five levels are too deep")
        << 5 << QStringList{} << FailureCause::PlaylistTooDeep;
}

void TestSourceResolver::limitsNesting()
{
    QFETCH(int, levels);
    QFETCH(QStringList, clips);
    QFETCH(FailureCause, cause);
    // /chain/N.pls points to N+1 until the last level, which names the stream.
    m_server->route("/chain/*", [levels](const Request &request) {
        // For /chain/3.pls, mid(7) leaves "3.pls" and chopped(4) leaves 3.
        const int level = request.path.mid(7).chopped(4).toInt();
        const QByteArray next =
            level == levels ? "rtsp://127.0.0.1/end" : QByteArray::number(level + 1) + ".pls";
        return Reply::ok("[playlist]\nFile1=" + next + "\n", "audio/x-scpls");
    });
    const ResolvedSource source = resolveNow(address("/chain/1.pls"));
    QCOMPARE(describe(source.clips), clips);
    // The whole problem is compared in both rows. A resolution that succeeded therefore carries
    // NothingPlayable with an empty detail, so the cause alone does not mean failure; look at the
    // clips first.
    QCOMPARE(source.problem, (Problem{cause, {}}));
}

void TestSourceResolver::stopsHugeMetafiles_data()
{
    QTest::addColumn<bool>("announced");
    QTest::newRow("100 MiB with no length announced") << false;
    QTest::newRow("100 MiB announced by Content-Length") << true;
}

void TestSourceResolver::stopsHugeMetafiles()
{
    QFETCH(bool, announced);
    Reply huge =
        Reply::ok(QByteArray("rtsp://127.0.0.1/a.rm\n").repeated(100), "audio/x-pn-realaudio");
    huge.bodySize = 100 * 1024 * 1024;
    // With a length announced the answer can be turned down by its header; without one the limit
    // has to act while the body is being read.
    huge.sendContentLength = announced;
    m_server->route("/huge.ram", huge);
    const ResolvedSource source = resolveNow(address("/huge.ram"));
    QCOMPARE(describe(source.clips), QStringList{});
    QCOMPARE(source.problem.cause, FailureCause::PlaylistTooLarge);
    QTRY_VERIFY(m_server->exchanges().value(0).closedByClient);
    const qint64 sent = m_server->exchanges()[0].bodyBytesSent;
    // The bound is loose because data can sit in socket buffers before the server notices the
    // close. Anything under 16 of the 100 MiB still shows that the transfer was cut short.
    QVERIFY2(sent < 16 * 1024 * 1024, qPrintable(QString::number(sent)));
}

void TestSourceResolver::capsHugePlaylists()
{
    // 100 000 entries (within 1 MiB): the first 1000 are the clips, in order.
    QByteArray m3u = "#EXTM3U\n";
    for (int i = 0; i < 100000; ++i)
        m3u += QByteArray::number(i) + ".mp3\n";
    // The numbers take 488890 bytes, the endings 500000 and the header 8, together 988898, which
    // is below 1048576. Should the list outgrow that, the test would no longer be about the number
    // of entries.
    QVERIFY(m3u.size() < 1024 * 1024);
    m_server->route("/many.m3u", Reply::ok(m3u, "audio/x-mpegurl"));
    const ResolvedSource source = resolveNow(address("/many.m3u"));
    QCOMPARE(source.problem.detail, QString());
    QCOMPARE(source.clips.size(), size_t(1000));
    QCOMPARE(source.clips.front().address, address("/0.mp3"));
    QCOMPARE(source.clips.back().address, address("/999.mp3"));
    QCOMPARE(m_server->exchanges().size(), 1); // media names: nothing probed
}

void TestSourceResolver::endsWhenServersMisbehave_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<FailureCause>("cause");
    QTest::addColumn<QString>("detail"); // what the problem names
    QTest::addColumn<int>("withinMs");
    // Bounded by the 400 ms transfer timeout set in init(); the 1500 ms leave room for a slow
    // machine.
    QTest::newRow("accepts and never answers")
        << "/silent" << FailureCause::TimedOut << QString() << 1500;
    // The body has no end, so waiting for it would take for ever. The cause has to be TooSlow, as
    // distinct from the TimedOut of a server that says nothing.
    QTest::newRow("metafile trickling ten bytes a second")
        << "/trickle.ram" << FailureCause::TooSlow << QString() << 2500;
    QTest::newRow("reset in the middle of a metafile")
        << "/reset.pls" << FailureCause::ConnectionClosed << QString() << 1500;
    QTest::newRow("not found") << "/missing.asx" << FailureCause::NotFound << QString() << 1500;
    QTest::newRow("server error") << "/fail.pls" << FailureCause::ServerError << QString() << 1500;
    QTest::newRow("metafile with nothing in it")
        << "/empty.pls" << FailureCause::EmptyPlaylist << QString() << 1500;
    // The detail names the first refused entry; the refused list, compared at the end of the test,
    // names all three in the order of the file.
    QTest::newRow("metafile of local files only") << "/evil.pls" << FailureCause::RefusedAddress
                                                  << QStringLiteral("file:///etc/passwd") << 1500;
}

void TestSourceResolver::endsWhenServersMisbehave()
{
    QFETCH(QString, target);
    QFETCH(FailureCause, cause);
    QFETCH(QString, detail);
    QFETCH(int, withinMs);
    m_server->route("/silent", Reply::neverAnswer());
    Reply trickle = Reply::ok("rtsp://127.0.0.1/a.rm\n", "audio/x-pn-realaudio");
    trickle.bodySize = Reply::Forever;
    trickle.bytesPerSecond = 10;
    m_server->route("/trickle.ram", trickle);
    Reply reset = Reply::ok(QByteArray("[playlist]\nFile1=rtsp://127.0.0.1/a\n").repeated(50),
                            "audio/x-scpls");
    // The list is 1800 bytes long, and its first 100 already hold complete entries. The expected
    // result has no clips all the same: a list that broke off is not used in part.
    reset.resetAfter = 100;
    m_server->route("/reset.pls", reset);
    m_server->route("/fail.pls", Reply::error(503));
    m_server->route("/empty.pls", Reply::ok("[playlist]\nNumberOfEntries=0\n", "audio/x-scpls"));
    m_server->route("/evil.pls", Reply::ok("[playlist]\nFile1=file:///etc/passwd\n"
                                           "File2=av://lavfi:sine\nFile3=data:,x\n",
                                           "audio/x-scpls"));

    QElapsedTimer clock;
    clock.start();
    const ResolvedSource source = resolveNow(address(target), 5000);
    QCOMPARE(describe(source.clips), QStringList{});
    QCOMPARE(source.problem, (Problem{cause, detail}));
    // The time includes the 50 ms that resolveNow() waits after the result.
    QVERIFY2(clock.elapsed() < withinMs, qPrintable(QString::number(clock.elapsed())));
    if (target == u"/evil.pls")
        QCOMPARE(source.refused, (QStringList{"file:///etc/passwd", "av://lavfi:sine", "data:,x"}));
}

void TestSourceResolver::boundsTheWaitForNestedServers()
{
    // Forty clips on servers that accept and never answer: one transfer timeout in all, not
    // forty, and each clip is kept for the player to try and report.
    m_server->route("/silent/*", Reply::neverAnswer());
    QByteArray pls = "[playlist]\n";
    QStringList expected;
    for (int i = 1; i <= 40; ++i) {
        pls += "File" + QByteArray::number(i) + "=/silent/" + QByteArray::number(i) + "\n";
        expected.append(address(QStringLiteral("/silent/%1").arg(i)));
    }
    pls += "File41=rtsp://127.0.0.1/ok\n";
    expected.append(QStringLiteral("rtsp://127.0.0.1/ok"));
    m_server->route("/unanswered.pls", Reply::ok(pls, "audio/x-scpls"));

    QElapsedTimer clock;
    clock.start();
    // Forty timeouts one after another would take 40 × 400 ms = 16 s. The 1000 ms allowed below
    // have room for the list itself, one timeout and the 50 ms wait of resolveNow(), and not for
    // three timeouts in a row.
    const ResolvedSource source = resolveNow(address("/unanswered.pls"));
    // The order of the list must hold too: the rtsp entry, which needs no answer from a server,
    // still comes last.
    QCOMPARE(describe(source.clips), expected);
    QCOMPARE(source.problem.detail, QString());
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}

void TestSourceResolver::refusesWithoutIo_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<FailureCause>("cause");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("shown"); // as the display shows it, cut short
    const FailureCause refused = FailureCause::RefusedAddress;
    QTest::newRow("file URL") << "file:///etc/passwd" << refused << "file:///etc/passwd"
                              << QStringLiteral(
                                     "拒绝播放：不支持的地址 \u2068file:///etc/passwd\u2069");
    QTest::newRow("local path") << "/etc/passwd" << refused << "/etc/passwd"
                                << QStringLiteral("拒绝播放：不支持的地址 \u2068/etc/passwd\u2069");
    QTest::newRow("FFmpeg pseudo-protocol")
        << "av://lavfi:sine" << refused << "av://lavfi:sine"
        << QStringLiteral("拒绝播放：不支持的地址 \u2068av://lavfi:sine\u2069");
    QTest::newRow("concat") << "concat:/etc/a|/etc/b" << refused << "concat:/etc/a|/etc/b"
                            << QStringLiteral(
                                   "拒绝播放：不支持的地址 \u2068concat:/etc/a|/etc/b\u2069");
    QTest::newRow("data URL")
        << "data:audio/mp3;base64,AAAA" << refused << "data:audio/mp3;base64,AAAA"
        << QStringLiteral("拒绝播放：不支持的地址 \u2068data:audio/mp3;base64,AAAA\u2069");
    QTest::newRow("long address shortened")
        << "ftp://example.com/" + QString(100, u'x') << refused
        << "ftp://example.com/" + QString(100, u'x')
        << QStringLiteral("拒绝播放：不支持的地址 \u2068ftp://example.com/") + QString(41, u'x') +
               QStringLiteral("…\u2069");
    // The third slash leaves the host empty and makes /etc/passwd the path. The scheme itself is
    // accepted, hence InvalidAddress and not RefusedAddress.
    QTest::newRow("network scheme without a host")
        << "http:///etc/passwd" << FailureCause::InvalidAddress << "http:///etc/passwd"
        << QStringLiteral("拒绝播放：无效的地址 \u2068http:///etc/passwd\u2069");
    QTest::newRow("empty") << "" << FailureCause::NoAddress << QString()
                           << QStringLiteral("没有地址");
}

void TestSourceResolver::refusesWithoutIo()
{
    QFETCH(QString, address);
    QFETCH(FailureCause, cause);
    QFETCH(QString, detail);
    QFETCH(QString, shown);
    // Refusals go through resolveNow() as well, so they too have to arrive after resolve() has
    // returned, and exactly once.
    const ResolvedSource source = resolveNow(address);
    QCOMPARE(source.address, address);
    QCOMPARE(describe(source.clips), QStringList{});
    QCOMPARE(source.problem, (Problem{cause, detail}));
    // The address is shown between U+2068 and U+2069, so its text direction cannot affect the
    // words around it.
    QCOMPARE(problemText(source.problem), shown);
}

void TestSourceResolver::passesOtherNetworkSchemesAtOnce()
{
    // The first address has Chinese letters and a colon in its path; it must come back exactly as
    // written, neither encoded nor split at the colon.
    for (const QString &address :
         {QStringLiteral("rtsp://127.0.0.1:554/音乐/海阔天空:1.ra"),
          QStringLiteral("mms://127.0.0.1/live"), QStringLiteral("pnm://127.0.0.1/radio.ra"),
          QStringLiteral("mmsh://127.0.0.1:8080/x")}) {
        const ResolvedSource source = resolveNow(address, 1000);
        QCOMPARE(describe(source.clips), QStringList{address});
        QCOMPARE(source.problem.detail, QString());
    }
    // The server saw nothing, so these addresses were passed on without a request to it.
    QCOMPARE(m_server->exchanges().size(), 0);
}

void TestSourceResolver::supersedesOlderWork()
{
    Reply slow = Reply::ok("[playlist]\nFile1=rtsp://127.0.0.1/old\n" + QByteArray(200, '\n'),
                           "audio/x-scpls");
    slow.bytesPerSecond = 400; // about half a second for the whole
    m_server->route("/slow.pls", slow);
    m_server->route("/fast.pls",
                    Reply::ok("[playlist]\nFile1=rtsp://127.0.0.1/new\n", "audio/x-scpls"));
    // Raised from 400 ms so that the slow list, 238 bytes at 400 a second, could finish by itself.
    // Its absence from the results is then due to being superseded and not to a timeout.
    m_resolver->setTransferTimeout(2s);

    // A later resolve() wins, and the earlier request is abandoned on the wire too.
    m_received.clear();
    m_resolver->resolve(address("/slow.pls"));
    // Waits until the request has reached the server; otherwise there might be nothing on the wire
    // to abandon.
    QTRY_COMPARE(m_server->requestCount("/slow.pls"), 1);
    m_resolver->resolve(address("/fast.pls"));
    QTRY_COMPARE(m_received.size(), size_t(1));
    QCOMPARE(describe(m_received[0].clips), QStringList{"rtsp://127.0.0.1/new"});
    QTRY_VERIFY(m_server->exchanges()[0].closedByClient);
    // Longer than the whole slow list takes, so a late result would have arrived by the time of
    // the next check.
    QTest::qWait(800);
    QCOMPARE(m_received.size(), size_t(1));

    // cancel() drops a fetch in flight and an answer already queued alike.
    m_received.clear();
    m_resolver->resolve(address("/slow.pls"));
    QTest::qWait(100);
    m_resolver->cancel();
    // An rtsp address needs no fetch, so its answer is merely waiting for the event loop when
    // cancel() follows. Stopping the network request alone would not hold it back.
    m_resolver->resolve(QStringLiteral("rtsp://127.0.0.1/queued"));
    m_resolver->cancel();
    QTest::qWait(800);
    QCOMPARE(m_received.size(), size_t(0));

    // Resolving again from inside the result's handler works and delivers once more.
    m_received.clear();
    // The connection exists only after connect() returns, while the handler has to hold it before
    // that; the shared pointer lets both refer to the same object.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(m_resolver.get(), &SourceResolver::resolved, this, [this, once] {
        // Disconnected before resolving again; otherwise the second result would start a third
        // request, and so on.
        disconnect(*once);
        m_resolver->resolve(address("/fast.pls"));
    });
    m_resolver->resolve(QStringLiteral("mms://127.0.0.1/first"));
    // One result for the mms address and one for the list requested from inside the handler.
    QTRY_COMPARE(m_received.size(), size_t(2));
    QCOMPARE(describe(m_received[1].clips), QStringList{"rtsp://127.0.0.1/new"});

    // Destroying the resolver mid-fetch leaves nothing behind to call back.
    m_resolver->resolve(address("/slow.pls"));
    QTest::qWait(50);
    // The 50 ms before this let the request get under way. The wait after it is longer than the
    // slow list needs, so a callback into the destroyed resolver would have had time to happen.
    m_resolver.reset();
    QTest::qWait(700);
    QCOMPARE(m_received.size(), size_t(2));
    m_resolver = std::make_unique<SourceResolver>();
}

// Expanding a clip later goes on from what resolving its source left: levels and fetches.
void TestSourceResolver::sharesOneBudgetPerChosenAddress()
{
    m_server->route("/inner.pls", Reply::ok("[playlist]\nFile1=/a.mp3\n", "audio/x-scpls"));
    m_server->route("/outer.pls", Reply::ok("[playlist]\nFile1=/inner.pls\n", "audio/x-scpls"));

    // A list kept as a clip at the fourth level goes no deeper when it is expanded.
    ResolvedSource deep = resolveNow(address("/outer.pls"), 5000, {}, 3);
    // Starting from level 3, outer.pls is the fourth list and inner.pls would be the fifth.
    QCOMPARE(deep.problem.cause, FailureCause::PlaylistTooDeep);
    ResolvedSource shallow = resolveNow(address("/outer.pls"), 5000, {}, 2);
    QCOMPARE(describe(shallow.clips), QStringList{address("/a.mp3")});
    // Starting from level 2, outer.pls is the third list and inner.pls the fourth, so the clip
    // carries level 4. That number is what a later expansion has to pass on for the limit to hold
    // across calls.
    QCOMPARE(shallow.clips.front().level, 4);

    // Two fetches of three: the second expansion may not fetch at all.
    auto budget = std::make_shared<ResolutionBudget>(3);
    QCOMPARE(describe(resolveNow(address("/outer.pls"), 5000, budget).clips),
             QStringList{address("/a.mp3")});
    // outer.pls and inner.pls took one fetch each, 3 - 2 = 1. The clip /a.mp3 took none, because
    // its name already says media.
    QCOMPARE(budget->fetchesLeft(), 1);
    // Read after the first resolution, so that the difference checked below covers just the two
    // that follow.
    const int before = m_server->requestCount("/outer.pls");
    QCOMPARE(describe(resolveNow(address("/outer.pls"), 5000, budget).clips),
             QStringList{address("/inner.pls")}); // kept as it is: no fetch was left for it
    // The budget is now empty, so even the outermost list may not be fetched and there is no clip
    // to fall back on.
    ResolvedSource spent = resolveNow(address("/outer.pls"), 5000, budget);
    QCOMPARE(spent.problem.cause, FailureCause::PlaylistTooDeep);
    // The one further request belongs to the second resolution; the third sent none.
    QCOMPARE(m_server->requestCount("/outer.pls"), before + 1);

    // Time spent waiting counts too, whichever resolution spent it.
    auto patient = std::make_shared<ResolutionBudget>(32, 300ms);
    m_server->route("/late.pls", [](const Request &) {
        Reply reply = Reply::ok("[playlist]\nFile1=/a.mp3\n", "audio/x-scpls");
        // The answer would come after 1000 ms, long after the budget's 300 ms are used up.
        reply.answerAfterMs = 1000;
        return reply;
    });
    QCOMPARE(resolveNow(address("/late.pls"), 5000, patient).problem.cause, FailureCause::TooSlow);
    // This list answers at once and fetches remain, yet the time used by the call before is enough
    // to refuse it.
    QCOMPARE(resolveNow(address("/outer.pls"), 5000, patient).problem.cause,
             FailureCause::PlaylistTooDeep);
}

QTEST_GUILESS_MAIN(TestSourceResolver)
#include "tst_source_resolver.moc"
