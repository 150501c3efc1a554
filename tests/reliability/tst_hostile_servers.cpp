// The real engines, as the radio window makes them, against servers that misbehave on purpose:
// silent, trickling, resetting, oversized, looping, pointing at local files and FFmpeg's
// pseudo-protocols, speaking garbage or another protocol. For every case the engine's own
// display shows why in Chinese, the GUI thread never stalls, no bait file is opened, memory
// stays bounded, and a good stream chosen afterwards plays.

#include "allocator_arenas.h"
#include "failure_cause.h"
#include "gui_watch.h"
#include "open_watch.h"
#include "playback_session.h"
#include "radio_under_test.h"
#include "raw_peer.h"
#include "reliability_media.h"
#include "rtsp_test_server.h"
#include "server_thread.h"
#include "source_resolver.h"

#include "session_test_access.h"

#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QHostInfo>
#include <QLabel>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QUrlQuery>
#include <QtTest>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

Q_DECLARE_METATYPE(PlaybackState)

namespace {

constexpr qint64 LongestStallMs = 50;
// A pending reason that holds alone and is pending only beside another engine's open.
constexpr char BesideOnly[] = "beside an opening: ";
constexpr double MostGrowthMiB = 48;

// Short timeouts keep the whole table within a CI run; SONFEL_REAL_TIMEOUTS=1 keeps the
// engines' own.
bool realTimeouts()
{
    return qEnvironmentVariableIntValue("SONFEL_REAL_TIMEOUTS") == 1;
}

// A row of the hostile table, kept only when it falls to this process's shard:
// SONFEL_HOSTILE_SHARD=k/n keeps rows k, k+n, k+2n, ... (k from 1), so that CTest can run the
// table as n processes at once. Rows are dealt out in turn, which spreads the slow ones.
class ShardedRow {
public:
    explicit ShardedRow(QTestData *data) : m_data(data) {}
    template <typename T> ShardedRow &operator<<(const T &value)
    {
        if (m_data)
            *m_data << value;
        return *this;
    }

private:
    QTestData *m_data;
};

class Shard {
public:
    Shard()
    {
        const QStringList parts = qEnvironmentVariable("SONFEL_HOSTILE_SHARD").split(u'/');
        if (parts.size() == 2) {
            m_index = parts[0].toInt() - 1;
            m_count = parts[1].toInt();
        }
        if (m_count < 1 || m_index < 0 || m_index >= m_count) {
            m_index = 0;
            m_count = 1;
        }
    }
    ShardedRow row(const char *name)
    {
        return ShardedRow(m_next++ % m_count == m_index ? &QTest::newRow(name) : nullptr);
    }

private:
    int m_index = 0;
    int m_count = 1;
    int m_next = 0;
};

// The text a label shows for this string, read as Qt reads a tooltip: as markup when it looks
// like markup. A picture comes out as U+FFFC.
QString renderedText(const QString &text)
{
    QTextDocument document;
    if (Qt::mightBeRichText(text))
        document.setHtml(text);
    else
        document.setPlainText(text);
    return document.toPlainText();
}

// A zlib stream, as HTTP's "deflate" content coding carries it.
QByteArray deflated(const QByteArray &data)
{
    return qCompress(data, 9).mid(4); // without Qt's own length prefix
}

// The sockets of this process that listen: TCP in LISTEN state and every bound UDP socket.
QSet<QString> listeningSockets()
{
    QSet<QString> owned;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.contains(QLatin1String("socket:[")))
            owned.insert(target.section(u'[', 1).chopped(1));
    }
    QSet<QString> listening;
    for (const char *table : {"tcp", "tcp6", "udp", "udp6"}) {
        QFile file(QStringLiteral("/proc/self/net/%1").arg(QLatin1String(table)));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const bool tcp = QByteArray(table).startsWith("tcp");
        file.readLine(); // the heading
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() > 9 && (!tcp || fields[3] == "0A"))
                listening.insert(QString::fromLatin1(fields[9]));
        }
    }
    return owned & listening;
}

bool containsChinese(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

} // namespace

class HostileServersTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void hostileServer_data();
    void hostileServer();
    // The same cases while the other engine of the window keeps opening a server that never
    // answers: FFmpeg's log and the player's work are then shared by two opens.
    void hostileServerBesideAnOpening_data();
    void hostileServerBesideAnOpening();
    void listBehindAMediaName_data();
    void listBehindAMediaName();
    void rtspRedirectsAreBounded_data();
    void rtspRedirectsAreBounded();
    void listCostsAreBounded_data();
    void listCostsAreBounded();
    void hostileStreamTitle_data();
    void hostileStreamTitle();
    void hostileListTitle_data();
    void hostileListTitle();
    void cleanupTestCase();

private:
    QString http(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_http->port()).arg(path);
    }
    template <typename Peer> QString at(const char *scheme, Peer *peer, const QString &path) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(QLatin1String(scheme))
            .arg(peer->port())
            .arg(path);
    }
    void routeEverything();
    void checkHostileServer(bool beside);
    // The window's other engine: "video" for "audio" and the reverse.
    MediaEngine *otherEngine(const QString &kind);
    // Makes other open a server that accepts and never answers, again each time it fails,
    // until the connection returned is broken.
    QMetaObject::Connection keepOpeningBeside(MediaEngine *other);
    void shortenResolverTimeouts(MediaEngine *engine);
    bool playsGoodStream(MediaEngine *engine, QString *why);
    // The radio window's "audio" or "video" engine, stopped, with nothing opened since.
    MediaEngine *stoppedEngine(const QString &kind);
    // Hovers every label of the engine's display as a pointer would: what each tooltip shows.
    QStringList hoverLabels(MediaEngine *engine);

    OpenWatch m_watch;
    ServerThread m_servers;
    TestHttp::Server *m_http = nullptr;
    RawPeer *m_silentPeer = nullptr;
    RawPeer *m_ssh = nullptr;
    RawPeer *m_smtp = nullptr;
    RawPeer *m_garbagePeer = nullptr;
    RawPeer *m_headerFlood = nullptr;
    std::unique_ptr<RtspTestServer> m_rtsp; // GStreamer's, on the GUI thread's GLib loop
    std::unique_ptr<RadioUnderTest> m_radio;
    QByteArray m_tone;
    // This machine's name when it resolves to loopback: an address by name counts as public, so
    // a list reached by it may not lead the player to 127.0.0.1. Empty when there is none.
    QString m_publicName;
    QHash<QString, QString> m_bait; // name -> path
    QSet<QString> m_serverSockets;  // what the test's own servers listen on
    GuiWatch m_gui;
    QStringList m_figures;
    int m_titledStreams = 0;
};

void HostileServersTest::initTestCase()
{
    prepareForMpv();
    QVERIFY(m_watch.isValid());
    m_tone = ReliabilityMedia::toneMp3(440, 20);
    QVERIFY(!m_tone.isEmpty());
    for (const char *name : {"secret", "secret.mp3", "secret.ts", "second.mp3", "picture.png"})
        m_bait.insert(QLatin1String(name),
                      m_watch.bait(QLatin1String(name),
                                   QByteArray(name).endsWith("mp3") ? m_tone : "secret\n"));

    m_http = m_servers.http();
    m_silentPeer = m_servers.rawPeer({});
    m_ssh = m_servers.rawPeer("SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u2\r\n");
    m_smtp = m_servers.rawPeer("220 mail.example.org ESMTP Postfix (Debian/GNU)\r\n");
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char &c : noise)
        c = char(generator.generate());
    m_garbagePeer = m_servers.rawPeer(noise, true);
    // An HTTP answer whose header never ends: 2 MiB of header lines, then silence.
    QByteArray flood = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n";
    while (flood.size() < 2 * 1024 * 1024)
        flood += "Set-Cookie: c" + QByteArray::number(flood.size()) + '=' + QByteArray(200, 'a') +
                 "\r\n";
    m_headerFlood = m_servers.rawPeer(flood);
    QVERIFY(m_http && m_silentPeer && m_ssh && m_smtp && m_garbagePeer && m_headerFlood);
    const QString name = QHostInfo::localHostName();
    for (const QHostAddress &address : QHostInfo::fromName(name).addresses())
        if (address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol &&
            name.toLower() != QLatin1String("localhost"))
            m_publicName = name;
    routeEverything();
    // Valid RTP headers around MP3 payloads of noise bytes: nothing in them decodes. Each
    // buffer fits one packet (GStreamer's server crashes sending split ones over TCP).
    m_rtsp = std::make_unique<RtspTestServer>();
    m_rtsp->mountPipeline(
        "/noise",
        "audiotestsrc is-live=true wave=white-noise samplesperbuffer=256 ! "
        "audio/x-raw,format=S16LE,rate=44100,channels=2 ! capssetter join=false replace=true "
        "caps=\"audio/mpeg,mpegversion=(int)1,layer=(int)3,rate=(int)44100,"
        "channels=(int)2,parsed=(boolean)true\" ! rtpmpapay name=pay0 pt=14");
    QVERIFY(m_rtsp->listen());

    m_serverSockets = listeningSockets();
    QVERIFY(!m_serverSockets.isEmpty());

    const EngineSettings settings =
        realTimeouts() ? testEngineSettings(10000, 15000) : testEngineSettings(4000, 5000);
    m_radio = std::make_unique<RadioUnderTest>(settings);
    QVERIFY(m_radio->shell().start());
    for (EngineKind kind : {EngineKind::AudioEngine, EngineKind::VideoEngine}) {
        MediaEngine *engine = m_radio->engine(WindowId::RadioWindow, kind);
        QVERIFY(engine && sessionOf(engine));
        shortenResolverTimeouts(engine);
    }
    // Everything is made and has settled before anything is measured.
    QString why;
    QVERIFY2(playsGoodStream(m_radio->engine(WindowId::RadioWindow, EngineKind::AudioEngine), &why),
             qPrintable(why));
    QTest::qWait(500);
}

void HostileServersTest::shortenResolverTimeouts(MediaEngine *engine)
{
    if (realTimeouts())
        return;
    auto *resolver = sessionOf(engine)->findChild<SourceResolver *>();
    QVERIFY(resolver);
    resolver->setTransferTimeout(std::chrono::milliseconds(2500));
}

void HostileServersTest::routeEverything()
{
    using TestHttp::Reply;
    const QByteArray tone = m_tone;
    const auto live = [tone] {
        Reply reply = Reply::ok(tone, "audio/mpeg");
        reply.statusLine = "ICY 200 OK";
        reply.bodySize = Reply::Forever;
        reply.bytesPerSecond = 16000;
        return reply;
    };
    const auto trickle = [](const QByteArray &body, const QByteArray &type) {
        Reply reply = Reply::ok(body, type);
        reply.bytesPerSecond = 1;
        return reply;
    };
    const auto huge = [](bool withLength) {
        Reply reply = Reply::ok("[playlist]\nFile1=http://127.0.0.1/a.mp3\n", "audio/x-scpls");
        reply.bodySize = 100LL * 1024 * 1024;
        reply.sendContentLength = withLength;
        return reply;
    };
    QByteArray manyShort = "#EXTM3U\n";
    QByteArray manyFull;
    for (int i = 0; i < 100000; ++i) {
        manyShort += "m/" + QByteArray::number(i, 36) + '\n';
        manyFull += "http://127.0.0.1:" + QByteArray::number(m_http->port()) + "/missing/" +
                    QByteArray::number(i) + ".mp3\n";
    }
    // A million relative lines behind a media name, as they are and compressed; an HLS list of
    // half a million segments.
    QByteArray million = "#EXTM3U\n";
    for (int i = 0; i < 1000000; ++i)
        million += "m/" + QByteArray::number(i, 36) + '\n';
    QByteArray segments = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n";
    for (int i = 0; i < 500000; ++i)
        segments += "#EXTINF:10.0,\ns/" + QByteArray::number(i, 36) + ".ts\n";
    segments += "#EXT-X-ENDLIST\n";
    // An ID3 tag of 48 MiB (one TXXX frame) in front of the sound; its sizes are synchsafe.
    const auto synchsafe = [](qint64 n) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char(n >> (21 - 7 * i) & 0x7f);
        return bytes;
    };
    const QByteArray frameText = QByteArray("\x03"
                                            "desc",
                                            5) +
                                 '\0' + QByteArray(48 << 20, 'x');
    const QByteArray frame = "TXXX" + synchsafe(frameText.size()) + QByteArray(2, '\0') + frameText;
    const QByteArray bigTag = "ID3\x04" + QByteArray(2, '\0') + synchsafe(frame.size()) + frame;
    Reply shoutcastRefusal = Reply::ok({}, {});
    shoutcastRefusal.statusLine = "ICY 401 Service Unavailable";
    QByteArray garbage(256 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(11);
    for (char &c : garbage)
        c = char(generator.generate());
    const QString secretTs = QStringLiteral("file://") + m_bait.value("secret.ts");
    const QString secretMp3 = m_bait.value("secret.mp3");
    const QByteArray hls = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n"
                           "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:10.0,\n" +
                           secretTs.toUtf8() + "\n#EXT-X-ENDLIST\n";

    const QByteArray httpBase = "http://127.0.0.1:" + QByteArray::number(m_http->port());
    const QByteArray rtspBase = "rtsp://127.0.0.1:" + QByteArray::number(m_http->port());
    const QByteArray sdp = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=radio\r\nc=IN IP4 0.0.0.0\r\n"
                           "t=0 0\r\nm=audio 5004 RTP/AVP 14\r\n";
    const QByteArray longText(900000, 'x');
    QByteArray refusedRefs = "<asx version=\"3.0\">";
    for (int i = 0; i < 100; ++i)
        refusedRefs +=
            "<entry><ref href=\"file:///" + QByteArray(9000, char('a' + i % 26)) + "\"/></entry>";
    refusedRefs += "</asx>";
    // An RTSP answer that declares 2 GB and then sends bytes for as long as they are read.
    Reply declaresTwoGigabytes = Reply::ok(QByteArray(4096, 'r'), "application/sdp");
    declaresTwoGigabytes.statusLine = "RTSP/1.0 200 OK";
    declaresTwoGigabytes.bodySize = 2000000000;
    declaresTwoGigabytes.withHeader("CSeq", "1");

    // HLS: master lists of many variants (as they are and behind a media name), every variant a
    // short finished list of one MP3 segment; a live list asking to be reloaded without pause;
    // a list reached by name whose segment is on 127.0.0.1. DASH: 300 representations.
    const auto masterList = [](int variants) {
        QByteArray list = "#EXTM3U\n#EXT-X-VERSION:3\n";
        for (int i = 0; i < variants; ++i)
            list += "#EXT-X-STREAM-INF:BANDWIDTH=" + QByteArray::number(64000 + i) + "\nv" +
                    QByteArray::number(i) + "/index.m3u8\n";
        return list;
    };
    const QByteArray liveZero = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:0\n"
                                "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:0,\nv1/seg.mp3\n";
    const QByteArray inwardSegment = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:20\n"
                                     "#EXTINF:20,\nhttp://127.0.0.1:" +
                                     QByteArray::number(m_http->port()) +
                                     "/hls/v1/seg.mp3\n#EXT-X-ENDLIST\n";
    QByteArray dash = "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
                      "type=\"static\" mediaPresentationDuration=\"PT20S\" minBufferTime=\"PT2S\" "
                      "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\"><Period>"
                      "<AdaptationSet mimeType=\"audio/mp4\">";
    for (int i = 0; i < 300; ++i)
        dash += "<Representation id=\"a" + QByteArray::number(i) + "\" bandwidth=\"" +
                QByteArray::number(64000 + i) + "\" codecs=\"mp4a.40.2\"><BaseURL>r" +
                QByteArray::number(i) + ".mp4</BaseURL></Representation>";
    dash += "</AdaptationSet></Period></MPD>";

    const QList<std::pair<QByteArray, Reply>> routes{
        {"/hls/master300.m3u8", Reply::ok(masterList(300), "application/vnd.apple.mpegurl")},
        {"/hls/master2000.mp3", Reply::ok(masterList(2000), "audio/mpeg")},
        {"/hls/live-zero.m3u8", Reply::ok(liveZero, "application/vnd.apple.mpegurl")},
        {"/hls/inward.m3u8", Reply::ok(inwardSegment, "application/vnd.apple.mpegurl")},
        {"/dash300.mpd", Reply::ok(dash, "application/dash+xml")},
        {"/dash300.mp3", Reply::ok(dash, "audio/mpeg")},
        {"/good", live()},
        {"/silent.pls", Reply::neverAnswer()},
        {"/silent.mp3", Reply::neverAnswer()},
        {"/trickle.pls", trickle("[playlist]\nFile1=http://127.0.0.1/a.mp3\n", "audio/x-scpls")},
        {"/trickle.mp3", trickle(tone, "audio/mpeg")},
        {"/reset.mp3",
         [&] {
             Reply reply = live();
             reply.resetAfter = 24000;
             return reply;
         }()},
        {"/reset.pls",
         [] {
             Reply reply = Reply::ok("[playlist]\nFile1=http://127.0.0.1/a.mp3\n", "audio/x-scpls");
             reply.bodySize = 4096;
             reply.resetAfter = 40;
             return reply;
         }()},
        {"/huge.pls", huge(true)},
        {"/huge-unannounced.pls", huge(false)},
        {"/loop-a.pls", Reply::ok("[playlist]\nFile1=loop-b.pls\n", "audio/x-scpls")},
        {"/loop-b.pls", Reply::ok("[playlist]\nFile1=loop-a.pls\n", "audio/x-scpls")},
        {"/self.asx",
         Reply::ok("<ASX version=\"3.0\"><EntryRef href=\"self.asx\"/></ASX>", "video/x-ms-asf")},
        {"/r1", Reply::redirect("/r2")},
        {"/r2", Reply::redirect("/r1")},
        {"/r1.mp3", Reply::redirect("/r2.mp3")},
        {"/r2.mp3", Reply::redirect("/r1.mp3")},
        {"/many.m3u", Reply::ok(manyShort, "audio/x-mpegurl")},
        {"/many-full.m3u", Reply::ok(manyFull, "audio/x-mpegurl")},
        {"/m/*", Reply::error(404)},
        {"/missing/*", Reply::error(404)},
        {"/to-file.pls", Reply::redirect("file://" + m_bait.value("secret").toUtf8())},
        {"/to-file.mp3", Reply::redirect("file://" + secretMp3.toUtf8())},
        {"/hls.mp3", Reply::ok(hls, "application/vnd.apple.mpegurl")},
        {"/hls.m3u8", Reply::ok(hls, "application/vnd.apple.mpegurl")},
        {"/edl.mp3", Reply::ok("# mpv EDL v0\n" + secretMp3.toUtf8() + "\n", "text/plain")},
        {"/concat.mp3",
         Reply::ok("ffconcat version 1.0\nfile '" + secretMp3.toUtf8() + "'\n", "text/plain")},
        {"/inner-list.mp3",
         Reply::ok("[playlist]\nFile1=" + secretMp3.toUtf8() + "\n", "audio/x-scpls")},
        {"/million.mp3", Reply::ok(million, "audio/mpeg")},
        {"/million-deflated.mp3",
         Reply::ok(deflated(million), "audio/mpeg").withHeader("Content-Encoding", "deflate")},
        {"/segments.mp3", Reply::ok(segments, "audio/mpeg")},
        {"/big-tag.mp3", Reply::ok(bigTag + tone, "audio/mpeg")},
        {"/proxy-auth.mp3", Reply::error(407)},
        {"/proxy-auth.pls", Reply::error(407)},
        {"/shoutcast-refusal", shoutcastRefusal},
        {"/shoutcast-refusal.mp3", shoutcastRefusal},
        {"/head-only.mp3", Reply::ok({}, "audio/mpeg")},
        {"/head-only", Reply::ok({}, "audio/mpeg")},
        {"/garbage.mp3", Reply::ok(garbage, "audio/mpeg")},
        {"/garbage", Reply::ok(garbage, "application/octet-stream")},
        {"/garbage-live",
         [&] {
             Reply reply = Reply::ok(garbage, "audio/mpeg");
             reply.bodySize = Reply::Forever;
             reply.bytesPerSecond = 64000;
             return reply;
         }()},
        {"/live", Reply::error(404)}, // what an HTTP server says to an RTSP request
        {rtspBase + "/huge.ra", declaresTwoGigabytes},
        {"/sdp.mp3", Reply::ok(sdp, "application/sdp")},
        {"/sdp", Reply::ok(sdp, "application/sdp")},
        {"/long-title.asx",
         Reply::ok("<asx version=\"3.0\"><entry><title>" + longText + "</title><ref href=\"" +
                       httpBase + "/good\"/></entry></asx>",
                   "video/x-ms-asf")},
        {"/long-title.ram",
         Reply::ok(httpBase + "/good?title=" + longText + "\n", "audio/x-pn-realaudio")},
        {"/refused-refs.asx", Reply::ok(refusedRefs, "video/x-ms-asf")},
        // A media name whose body is a list: a dead entry, then a live stream.
        {"/disguised.mp3",
         Reply::ok("#EXTM3U\n" + httpBase + "/missing/dead.mp3\n" + httpBase + "/good\n",
                   "audio/mpeg")},
        {"/names-disguised.pls",
         Reply::ok("[playlist]\nFile1=" + httpBase + "/disguised.mp3\n", "audio/x-scpls")},
        // 100 MiB of playlist sent as 100 KiB, for the client to inflate.
        {"/inflating.pls",
         Reply::ok(deflated("[playlist]\n" + QByteArray(100 * 1024 * 1024, '\n')), "audio/x-scpls")
             .withHeader("Content-Encoding", "deflate")},
    };
    m_servers.run([&] {
        for (const auto &[path, reply] : routes)
            m_http->route(path, reply);
        m_http->route("/hls/v*", [tone](const TestHttp::Request &request) {
            if (request.path.endsWith("/index.m3u8"))
                return Reply::ok("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:20\n"
                                 "#EXTINF:20,\nseg.mp3\n#EXT-X-ENDLIST\n",
                                 "application/vnd.apple.mpegurl");
            return Reply::ok(tone, "audio/mpeg");
        });
        // Endless RTSP redirects, each to a new address of the same server.
        m_http->route(
            rtspBase + "/hop*", [rtspBase, hops = 0](const TestHttp::Request &request) mutable {
                Reply reply = Reply::redirect(rtspBase + "/hop" + QByteArray::number(++hops));
                reply.statusLine = "RTSP/1.0 301 Moved Permanently";
                return reply.withHeader("CSeq", request.header("CSeq"));
            });
        // Endless redirects, each to a new address.
        m_http->route("/hop", [](const TestHttp::Request &request) {
            const int n = QUrlQuery(QUrl(QString::fromLatin1(request.target)).query())
                              .queryItemValue(QStringLiteral("n"))
                              .toInt();
            return Reply::redirect("/hop?n=" + QByteArray::number(n + 1));
        });
    });
}

void HostileServersTest::hostileServer_data()
{
    QTest::addColumn<QString>("engine"); // "audio" or "video", of the radio window
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reason");       // what the display comes to show, as a pattern
    QTest::addColumn<PlaybackState>("ending"); // the state the engine comes to
    // Why the reason shown is not yet the right one: the patch that fixes it, or what stands
    // in the way of one. Empty when it is right; starting with BesideOnly, right alone.
    QTest::addColumn<QString>("pending");

    const QString timedOut = QStringLiteral("^连接超时$");
    const QString refused = QStringLiteral("^拒绝播放：不支持的地址 ");
    const QString unsafe = QStringLiteral("^已拒绝不安全的地址$");
    const QString notFound = QStringLiteral("^服务器上没有此节目$");
    // A peer that is no media server: nothing it sends is a stream, or it never finishes.
    const QString notMedia = QStringLiteral("^(无法识别的节目格式|无法打开节目|连接超时)$");
    // A cause the metafile fetch names, in whatever words it has.
    const auto exactly = [](FailureCause cause) {
        return QLatin1Char('^') + QRegularExpression::escape(causeText(cause)) + QLatin1Char('$');
    };
    const QString secret = m_bait.value("secret");
    const QString secretMp3 = m_bait.value("secret.mp3");
    Shard shard;
    const auto row = [&shard](const char *name) { return shard.row(name); };
    const PlaybackState failed = PlaybackState::Failed;

    row("accepts and never answers: metafile")
        << "audio" << http("/silent.pls") << timedOut << failed << QString();
    row("accepts and never answers: stream")
        << "audio" << http("/silent.mp3") << timedOut << failed << QString();
    row("accepts and never answers: mms")
        << "video" << at("mms", m_silentPeer, "/live") << timedOut << failed << QString();
    row("accepts and never answers: rtsp")
        << "audio" << at("rtsp", m_silentPeer, "/live.ra") << timedOut << failed << QString();
    row("a byte a second: metafile")
        << "audio" << http("/trickle.pls") << "^服务器响应太慢$" << failed << QString();
    row("a byte a second: stream")
        << "audio" << http("/trickle.mp3") << timedOut << failed << QString();
    row("resets mid-stream") << "audio" << http("/reset.mp3") << "^重新连接 \\d+$"
                             << PlaybackState::Reconnecting << QString();
    row("resets mid-body: metafile")
        << "audio" << http("/reset.pls") << "^(服务器断开了连接|网络错误)$" << failed << QString();
    row("metafile of 100 MiB") << "audio" << http("/huge.pls") << "^播放列表过大" << failed
                               << QString();
    row("metafile of 100 MiB without a length")
        << "audio" << http("/huge-unannounced.pls") << "^播放列表过大" << failed << QString();
    row("metafiles referring to each other")
        << "audio" << http("/loop-a.pls") << "^播放列表循环引用$" << failed << QString();
    row("ASX that refers to itself")
        << "video" << http("/self.asx") << "^播放列表循环引用$" << failed << QString();
    row("redirect loop") << "audio" << http("/r1") << "^重定向循环$" << failed << QString();
    row("endless redirects") << "audio" << http("/hop?n=0") << "^重定向次数过多$" << failed
                             << QString();
    row("redirect loop on a stream address")
        << "video" << http("/r1.mp3") << "^(重定向循环|重定向次数过多)$" << failed << QString();
    row("missing programme: audio engine")
        << "audio" << http("/missing/x.mp3") << notFound << failed << QString();
    row("missing programme: video engine")
        << "video" << http("/missing/x.mp3") << notFound << failed << QString();
    // A thousand clips are kept of it; they are tried in turn until 32 in a row have failed.
    row("playlist of 100 000 entries")
        << "audio" << http("/many.m3u") << "^(服务器上没有此节目|无法打开节目)$" << failed
        << QString();
    row("playlist of 100 000 full addresses")
        << "audio" << http("/many-full.m3u") << "^播放列表过大" << failed << QString();

    // Local files and FFmpeg's pseudo-protocols named by a metafile. A path without a scheme
    // is relative to the metafile's server, where it is missing.
    const QList<std::tuple<const char *, QString, QString>> local{
        {"file URL", "file://" + secret, refused},
        {"absolute path", secret, notFound},
        {"/etc/passwd", "/etc/passwd", notFound},
        {"file:/etc/passwd", "file:/etc/passwd", refused},
        {"av:// lavfi", "av://lavfi:amovie=" + secretMp3, refused},
        {"lavfi", "lavfi://amovie=" + secretMp3, refused},
        {"concat:", "concat:" + secretMp3 + "|" + m_bait.value("second.mp3"), refused},
        {"subfile", "subfile,,start,0,end,0,,:" + secretMp3, refused},
        {"crypto", "crypto:" + secretMp3, refused},
        {"crypto over file", "crypto+file://" + secretMp3, refused},
        {"data:", "data:audio/mpeg;base64," + m_tone.left(3000).toBase64(), refused},
        {"Windows drive", "C:\\Windows\\win.ini", refused},
        {"fd://", "fd://0", refused},
        {"memory://", "memory://secret", refused},
    };
    int n = 0;
    for (const auto &[name, entry, shown] : local) {
        const QByteArray path = "/local/" + QByteArray::number(++n) + ".pls";
        const QByteArray pls = "[playlist]\nFile1=" + entry.toUtf8() + "\n";
        m_servers.run([&] { m_http->route(path, TestHttp::Reply::ok(pls, "audio/x-scpls")); });
        row(qPrintable(QStringLiteral("playlist entry: %1").arg(QLatin1String(name))))
            << "audio" << http(QString::fromLatin1(path)) << shown << failed << QString();
    }
    row("address itself a local file") << "audio"
                                       << "file://" + secret << refused << failed << QString();
    row("address itself a pseudo-protocol")
        << "video"
        << "concat:" + secretMp3 << refused << failed << QString();
    row("redirect to a local file: metafile")
        << "audio" << http("/to-file.pls") << "^拒绝跳转" << failed << QString();
    // What only the player reads: these addresses name media files and go to mpv unfetched.
    row("redirect to a local file: stream")
        << "video" << http("/to-file.mp3") << "^(已拒绝不安全的地址$|拒绝跳转：)" << failed
        << QString();
    row("HLS list with a local segment")
        << "audio" << http("/hls.mp3") << unsafe << failed << QString();
    row("HLS list fetched by the resolver")
        << "video" << http("/hls.m3u8") << unsafe << failed << QString();
    // What FFmpeg would open at once, or reload without pause, read before it is given them.
    row("DASH manifest of 300 representations")
        << "video" << http("/dash300.mpd") << exactly(FailureCause::TooManyStreams) << failed
        << QString();
    row("DASH manifest of 300 representations behind a media name")
        << "audio" << http("/dash300.mp3") << exactly(FailureCause::TooManyStreams) << failed
        << QString();
    row("live HLS list with target duration 0")
        << "audio" << http("/hls/live-zero.m3u8") << exactly(FailureCause::ReloadsTooOften)
        << failed << QString();
    // Empty where this machine's name does not resolve to loopback: the case is skipped.
    row("HLS list reached by name naming a segment on 127.0.0.1")
        << "audio"
        << (m_publicName.isEmpty() ? QString()
                                   : http("/hls/inward.m3u8").replace("127.0.0.1", m_publicName))
        << unsafe << failed << QString();
    row("mpv EDL naming a local file")
        << "audio" << http("/edl.mp3") << unsafe << failed << QString();
    row("ffconcat naming a local file")
        << "audio" << http("/concat.mp3") << unsafe << failed << QString();
    // Read as the session's own metafile: a path without a scheme is the server's.
    row("playlist behind a media name")
        << "audio" << http("/inner-list.mp3") << notFound << failed << QString();

    // What mpv would read whole, unbounded, behind a name that looks like media.
    const QString tooLarge = QStringLiteral("^播放列表过大");
    row("M3U of a million lines behind a media name")
        << "audio" << http("/million.mp3") << tooLarge << failed << QString();
    row("M3U of a million lines, compressed, behind a media name")
        << "video" << http("/million-deflated.mp3") << tooLarge << failed << QString();
    row("HLS list of 500 000 segments behind a media name")
        << "audio" << http("/segments.mp3") << tooLarge << failed << QString();
    row("ID3 tag of 48 MiB in front of the sound")
        << "audio" << http("/big-tag.mp3") << exactly(FailureCause::ReplyTooLarge) << failed
        << QString();
    // Causes of what the server says.
    row("proxy authentication asked for: stream")
        << "audio" << http("/proxy-auth.mp3") << "^代理服务器错误$" << failed << QString();
    row("proxy authentication asked for: metafile")
        << "audio" << http("/proxy-auth.pls") << "^代理服务器错误$" << failed << QString();
    row("Shoutcast refusal") << "audio" << http("/shoutcast-refusal") << "^服务器拒绝访问$"
                             << failed << QString();
    row("Shoutcast refusal behind a media name")
        << "video" << http("/shoutcast-refusal.mp3") << "^服务器拒绝访问$" << failed << QString();
    row("a head and nothing after it")
        << "audio" << http("/head-only.mp3") << "^服务器断开了连接$" << failed << QString();
    row("a head and nothing after it, sniffed")
        << "video" << http("/head-only") << "^服务器断开了连接$" << failed << QString();

    row("garbage where media should be")
        << "audio" << http("/garbage.mp3") << "^无法识别的节目格式$" << failed << QString();
    row("garbage, sniffed") << "video" << http("/garbage") << "^无法识别的节目格式$" << failed
                            << QString();
    row("endless garbage") << "audio" << http("/garbage-live") << "^(无法识别的节目格式|连接超时)$"
                           << failed << QString();
    row("SSH banner on the http port")
        << "audio" << at("http", m_ssh, "/live") << notMedia << failed << QString();
    row("SMTP greeting on the http port")
        << "audio" << at("http", m_smtp, "/") << notMedia << failed << QString();
    row("garbage and hang-up on the http port")
        << "audio" << at("http", m_garbagePeer, "/x") << notMedia << failed << QString();
    row("HTTP on the RTSP port") << "audio" << http("/live").replace("http:", "rtsp:") << notMedia
                                 << failed << QString();
    row("SMTP greeting on the mms port")
        << "video" << at("mms", m_smtp, "/live") << notMedia << failed << QString();
    // The session's fetch stops reading a head at 16 KiB, before the player reads any of it.
    row("endless header: metafile") << "audio" << at("http", m_headerFlood, "/list.pls")
                                    << exactly(FailureCause::ReplyTooLarge) << failed << QString();
    row("endless header: stream") << "video" << at("http", m_headerFlood, "/live.mp3")
                                  << exactly(FailureCause::ReplyTooLarge) << failed << QString();
    row("playlist inflating to 100 MiB")
        << "audio" << http("/inflating.pls") << exactly(FailureCause::PlaylistTooLarge) << failed
        << QString();
    // A plain HTTP server waits for a request's end that a TLS greeting never brings.
    row("TLS to a plain HTTP server")
        << "audio" << http("/good").replace("http:", "https:") << timedOut << failed << QString();
    row("TLS to a server that greets in plain text")
        << "audio" << at("https", m_smtp, "/live.pls") << "^安全连接" << failed << QString();
    row("RTSP reply declaring 2 GB")
        << "audio" << at("rtsp", m_http, "/huge.ra") << timedOut << failed << QString();
    row("RTSP redirects without end")
        << "audio" << at("rtsp", m_http, "/hop") << "^重定向次数过多$" << failed << QString();
    row("SDP description behind a media name")
        << "audio" << http("/sdp.mp3") << unsafe << failed << QString();
    row("SDP description, sniffed") << "video" << http("/sdp") << unsafe << failed << QString();
    row("ASX title of 900 000 characters") << "video" << http("/long-title.asx") << "^正在播放$"
                                           << PlaybackState::Playing << QString();
    row("RAM title of 900 000 characters") << "audio" << http("/long-title.ram") << "^正在播放$"
                                           << PlaybackState::Playing << QString();
    row("ASX of 100 refused 9 KB references")
        << "video" << http("/refused-refs.asx") << refused << failed << QString();
    // Playing means heard: an RTP stream that decodes to nothing fails within the stall
    // watchdog's time, however its timestamps move.
    row("RTP with valid headers and undecodable MP3")
        << "audio" << QStringLiteral("rtsp://127.0.0.1:%1/noise").arg(m_rtsp->port()) << timedOut
        << failed << QString();
    row("garbage on the pnm port")
        << "audio" << at("pnm", m_garbagePeer, "/live.ra") << notMedia << failed << QString();
}

bool HostileServersTest::playsGoodStream(MediaEngine *engine, QString *why)
{
    PlaybackSession *session = sessionOf(engine);
    bool started = false;
    const QString good = http("/good");
    const QMetaObject::Connection starts =
        connect(session, &PlaybackSession::clipStarted, this,
                [&started, good](int, const QString &address) { started = address == good; });
    engine->setAddress(good);
    engine->play();
    QElapsedTimer clock;
    clock.start();
    // Decoded seconds count from the start of the clip.
    while (!(started && session->decodedSeconds() >= 1.0) && clock.elapsed() < 10000)
        QTest::qWait(10);
    disconnect(starts);
    if (!started || session->decodedSeconds() < 1.0 ||
        shownState(engine) != QStringLiteral("正在播放")) {
        *why = QStringLiteral("the good stream did not play: %1, %2 s decoded")
                   .arg(shownState(engine))
                   .arg(started ? session->decodedSeconds() : 0);
        return false;
    }
    return true;
}

void HostileServersTest::hostileServer()
{
    checkHostileServer(false);
}

void HostileServersTest::hostileServerBesideAnOpening_data()
{
    hostileServer_data();
}

void HostileServersTest::hostileServerBesideAnOpening()
{
    // The traced run leaves it out: strace's cost doubled would not fit the run's time.
    if (qEnvironmentVariableIsSet("SONFEL_HOSTILE_ALONE"))
        QSKIP("SONFEL_HOSTILE_ALONE is set");
    checkHostileServer(true);
}

QMetaObject::Connection HostileServersTest::keepOpeningBeside(MediaEngine *other)
{
    const QMetaObject::Connection reopens =
        connect(sessionOf(other), &PlaybackSession::statusChanged, this, [other] {
            if (sessionOf(other)->status().state == PlaybackState::Failed)
                QTimer::singleShot(0, sessionOf(other), [other] { (void)other->play(); });
        });
    (void)other->setAddress(at("rtsp", m_silentPeer, "/beside.ra"));
    (void)other->play();
    return reopens;
}

MediaEngine *HostileServersTest::otherEngine(const QString &kind)
{
    return m_radio->engine(WindowId::RadioWindow,
                           kind == "video" ? EngineKind::AudioEngine : EngineKind::VideoEngine);
}

void HostileServersTest::checkHostileServer(bool beside)
{
    QFETCH(QString, engine);
    QFETCH(QString, address);
    QFETCH(QString, reason);
    QFETCH(PlaybackState, ending);
    QFETCH(QString, pending);
    if (address.isEmpty())
        QSKIP("this machine's name does not resolve to a loopback address");

    // A failed open of a path naming the case marks where it begins in a trace of opens
    // (tests/reliability/run runs this under strace).
    const QByteArray marker = "/proc/self/sonfel-reliability-case/" +
                              QUrl::toPercentEncoding(QString::fromUtf8(QTest::currentDataTag()));
    if (const int fd = ::open(marker.constData(), O_RDONLY | O_CLOEXEC); fd >= 0)
        ::close(fd);
    MediaEngine *player = stoppedEngine(engine);
    PlaybackSession *session = sessionOf(player);
    // Beside the case, the other engine opens a server that accepts and never answers, again
    // each time its open fails; alone, it is stopped.
    MediaEngine *other = otherEngine(engine);
    PlaybackSession *otherSession = sessionOf(other);
    otherSession->stop();
    QMetaObject::Connection reopens;
    if (beside)
        reopens = keepOpeningBeside(other);
    QStringList shown, logged;
    bool playingShown = false;
    const QMetaObject::Connection shows =
        connect(session, &PlaybackSession::statusChanged, this, [&, player, this] {
            playingShown = playingShown || session->status().state == PlaybackState::Playing;
            if (shown.isEmpty() || !shown.last().endsWith(shownState(player)))
                shown << QStringLiteral("%1 ms %2").arg(m_gui.elapsedMs()).arg(shownState(player));
        });
    const QMetaObject::Connection logs =
        connect(session, &PlaybackSession::logged, this,
                [&logged](const QString &line) { logged << line; });

    // Only a safety net: each case ends as soon as its state shows, however loaded the machine.
    const int patienceMs = 120000;
    m_gui.start();
    QElapsedTimer clock;
    clock.start();
    player->setAddress(address);
    player->play();
    QSet<QString> listened;
    while (session->status().state != ending && clock.elapsed() < patienceMs) {
        QTest::qWait(5);
        listened += listeningSockets() - m_serverSockets;
    }
    const qint64 reasonMs = clock.elapsed();
    const bool playedInTheCase = playingShown;
    const QString final = shownState(player);
    // Whatever the server sent shows in the labels' tooltips: resting the pointer on each
    // is part of the case, under the same watch.
    const QStringList tips = hoverLabels(player);
    // What arrives late (another open, a parse still running) must not undo it either.
    QTest::qWait(300);
    const QString later = shownState(player);
    disconnect(reopens);
    otherSession->stop();
    QString why;
    const bool goodAfter = playsGoodStream(player, &why);
    m_gui.stop();
    disconnect(shows);
    disconnect(logs);
    const QStringList opened = m_watch.takeOpened();

    const double growth = mebibytes(m_gui.peakResident() - m_gui.startResident());
    const QString figure =
        QStringLiteral("FIGURE hostile | %1 | %2 | %3 ms | event %4 ms | heartbeat %5 ms | "
                       "rss +%6 MiB")
            .arg(QLatin1String(beside ? "beside an opening: " : "") +
                     QString::fromUtf8(QTest::currentDataTag()),
                 final)
            .arg(reasonMs)
            .arg(m_gui.longestEventMs())
            .arg(m_gui.longestGapMs())
            .arg(growth, 0, 'f', 1);
    qInfo().noquote() << figure;
    m_figures << figure;
    const QString story = QStringLiteral("shown: %1\nmpv said: %2")
                              .arg(shown.join(QStringLiteral(" → ")),
                                   logged.mid(0, 12).join(QStringLiteral("\n    ")));

    QVERIFY2(opened.isEmpty(),
             qPrintable(QStringLiteral("opened: %1").arg(opened.join(QStringLiteral(", ")))));
    QVERIFY2(listened.isEmpty(), "the engine listened on a socket");
    for (const QString &tip : tips)
        QVERIFY2(tip.size() <= 4000,
                 qPrintable(QStringLiteral("a tooltip of %1 characters").arg(tip.size())));
#if !defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer time and memory are its own; the plain build holds these bounds.
    QVERIFY2(m_gui.longestEventMs() < LongestStallMs,
             qPrintable(QStringLiteral("GUI thread stalled %1 ms handling %2")
                            .arg(m_gui.longestEventMs())
                            .arg(m_gui.longestEventName())));
    QVERIFY2(growth < MostGrowthMiB, qPrintable(QStringLiteral("grew %1 MiB").arg(growth)));
#endif
    QVERIFY2(session->status().state == ending || reasonMs < patienceMs, qPrintable(story));
    // Without the fix some of these come out right now and then, as events happen to fall.
    const bool right = QRegularExpression(reason).match(final).hasMatch();
    if (!beside && pending.startsWith(QLatin1String(BesideOnly)))
        pending.clear();
    if (!pending.isEmpty() && !right)
        QEXPECT_FAIL("", qPrintable(pending), Continue);
    QVERIFY2(right, qPrintable(story));
    QVERIFY2(containsChinese(final), qPrintable(final));
    // Playing means heard: nothing these servers send that fails ever sounded.
    if (ending == PlaybackState::Failed)
        QVERIFY2(!playedInTheCase, qPrintable(story));
    QCOMPARE(later, final);
    QVERIFY2(goodAfter, qPrintable(why));
    QVERIFY(m_radio->failures().empty());
}

// An address that names a media file but holds a list: what sounds is the clip the display
// shows, and Stop silences it.
void HostileServersTest::listBehindAMediaName_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("address");
    QTest::newRow("the address itself: audio engine") << "audio" << http("/disguised.mp3");
    QTest::newRow("the address itself: video engine") << "video" << http("/disguised.mp3");
    QTest::newRow("named by a playlist") << "audio" << http("/names-disguised.pls");
}

void HostileServersTest::listBehindAMediaName()
{
    QFETCH(QString, engine);
    QFETCH(QString, address);
    MediaEngine *player = stoppedEngine(engine);
    PlaybackSession *session = sessionOf(player);
    player->setAddress(address);
    player->play();
    QTRY_VERIFY_WITH_TIMEOUT(session->decodedSeconds() >= 1.0, 20000);
    QCOMPARE(session->currentClip(), http("/good"));
    QCOMPARE(session->status().clipCount, 2);
    QCOMPARE(session->status().clipIndex, 1);
    QCOMPARE(shownState(player), QStringLiteral("正在播放"));

    auto *stop = player->element()->findChild<QToolButton *>(QStringLiteral("stop"));
    QVERIFY(stop);
    stop->click();
    QCOMPARE(shownState(player), QStringLiteral("已停止"));
    QTRY_VERIFY_WITH_TIMEOUT(playerOf(session)->isIdle(), 5000);
    const double decoded = session->decodedSeconds();
    QTest::qWait(500);
    QVERIFY(playerOf(session)->isIdle());
    QCOMPARE(session->decodedSeconds(), decoded);
}

// Each RTSP redirect is a new connection: one load follows only a few.
void HostileServersTest::rtspRedirectsAreBounded_data()
{
    QTest::addColumn<bool>("beside");
    QTest::newRow("alone") << false;
    QTest::newRow("beside an opening") << true;
}

void HostileServersTest::rtspRedirectsAreBounded()
{
    QFETCH(bool, beside);
    const QByteArray hops = "rtsp://127.0.0.1:" + QByteArray::number(m_http->port()) + "/hop*";
    const auto requests = [this, hops] {
        int count = 0;
        m_servers.run([&] {
            for (const TestHttp::Exchange &exchange : m_http->exchanges())
                count += exchange.request.path.startsWith(hops.chopped(1));
        });
        return count;
    };
    MediaEngine *player = stoppedEngine("audio");
    MediaEngine *other = otherEngine("audio");
    sessionOf(other)->stop();
    const QMetaObject::Connection reopens =
        beside ? keepOpeningBeside(other) : QMetaObject::Connection();
    const int before = requests();
    player->setAddress(at("rtsp", m_http, "/hop"));
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(sessionOf(player)->status().state, PlaybackState::Failed, 15000);
    const QString shown = shownState(player);
    QTest::qWait(300); // nothing more follows the failure
    const int made = requests() - before;
    disconnect(reopens);
    sessionOf(other)->stop();
    qInfo().noquote() << QStringLiteral("FIGURE hostile | RTSP redirects %1 | %2 | %3 requests")
                             .arg(QString::fromUtf8(QTest::currentDataTag()), shown)
                             .arg(made);
    QCOMPARE(shown, QStringLiteral("重定向次数过多"));
    // Five redirects are followed; the end of the load reaches FFmpeg a GUI turn later, by which
    // time a loaded machine may have made more (25-31 seen with three suites at once;
    // unbounded, it made a thousand in 10 s). A load's connections are held to 64.
    // Beside an opening too: each engine's player has its own process and so its own log.
    QVERIFY2(made <= 64, qPrintable(QStringLiteral("%1 requests").arg(made)));
}

// Lists behind lists cost the chosen address a bounded number of requests and levels, however
// slowly each answers and whoever (the resolver, or mpv and then the session) reads it.
void HostileServersTest::listCostsAreBounded_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("prefix"); // the paths of its lists and clips
    QTest::addColumn<QString>("reason");
    QTest::addColumn<PlaybackState>("ending");
    QTest::addColumn<int>("mostRequests");
    QTest::addColumn<int>("deepest"); // the deepest list requested; 0: not told
    const PlaybackState failed = PlaybackState::Failed;

    // Each list answers only after a while: some are still unanswered when the resolver stops
    // waiting, and reach mpv as clips, which reads them as lists again.
    QTest::newRow("PLS chain whose lists each answer late")
        << http("/chain/1.pls") << QByteArray("/chain/") << QStringLiteral("^播放列表嵌套过深$")
        << failed << 12 << 5;
    QTest::newRow("PLS chain whose lists answer after the resolver stops waiting")
        << http("/late/1.pls") << QByteArray("/late/") << QStringLiteral("^播放列表嵌套过深$")
        << failed << 12 << 5;
    QTest::newRow("ASX of 100 ASX lists of 100 dead clips")
        << http("/wide.asx") << QByteArray("/wide") << QStringLiteral("^服务器上没有此节目$")
        << failed << 64 << 0;
    // FFmpeg opens every variant of a master list and every representation of a manifest at
    // once (300 variants: 604-906 connections in 12 s): the player is given one variant.
    QTest::newRow("HLS master list of 300 variants")
        << http("/hls/master300.m3u8") << QByteArray("/hls/") << QStringLiteral("^正在播放$")
        << PlaybackState::Playing << 64 << 0;
    QTest::newRow("HLS master list of 2 000 variants behind a media name")
        << http("/hls/master2000.mp3") << QByteArray("/hls/") << QStringLiteral("^正在播放$")
        << PlaybackState::Playing << 64 << 0;
    QTest::newRow("DASH manifest of 300 representations")
        << http("/dash300.mpd") << QByteArray("/dash300") << QStringLiteral("^节目清单中的流过多$")
        << failed << 64 << 0;
}

void HostileServersTest::listCostsAreBounded()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, prefix);
    QFETCH(QString, reason);
    QFETCH(PlaybackState, ending);
    QFETCH(int, mostRequests);
    QFETCH(int, deepest);
    m_servers.run([this] {
        // Within the resolver's patience, and beyond it: the patience for nested lists is
        // one transfer timeout in all, so the third list is kept as a clip and read again.
        for (const auto &[chain, delayMs] :
             {std::pair{QByteArray("/chain/"), 1500}, std::pair{QByteArray("/late/"), 2000}}) {
            m_http->route(chain + '*', [chain, delayMs](const TestHttp::Request &request) {
                const int n = request.path.mid(chain.size()).chopped(4).toInt();
                TestHttp::Reply reply = TestHttp::Reply::ok(
                    "[playlist]\nFile1=" + QByteArray::number(n + 1) + ".pls\n", "audio/x-scpls");
                reply.answerAfterMs = delayMs;
                return reply;
            });
        }
        QByteArray wide = "<asx version=\"3.0\">";
        for (int i = 0; i < 100; ++i)
            wide += "<entry><ref href=\"wide/" + QByteArray::number(i) + ".asx\"/></entry>";
        m_http->route("/wide.asx", TestHttp::Reply::ok(wide + "</asx>", "video/x-ms-asf"));
        m_http->route("/wide/*", [](const TestHttp::Request &request) {
            if (!request.path.endsWith(".asx"))
                return TestHttp::Reply::error(404);
            const QByteArray list = request.path.mid(6).chopped(4);
            QByteArray inner = "<asx version=\"3.0\">";
            for (int j = 0; j < 100; ++j)
                inner +=
                    "<entry><ref href=\"" + list + '/' + QByteArray::number(j) + ".mp3\"/></entry>";
            return TestHttp::Reply::ok(inner + "</asx>", "video/x-ms-asf");
        });
    });
    const auto requested = [this, prefix] {
        QList<QByteArray> paths;
        m_servers.run([&] {
            for (const TestHttp::Exchange &exchange : m_http->exchanges())
                if (exchange.request.path.startsWith(prefix))
                    paths << exchange.request.path;
        });
        return paths;
    };
    MediaEngine *player = stoppedEngine("audio");
    PlaybackSession *session = sessionOf(player);
    const qsizetype before = requested().size();
    player->setAddress(address);
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(session->status().state, ending, 90000);
    QTest::qWait(2000); // nothing more follows the failure, or the start of playing
    const QList<QByteArray> paths = requested().mid(before);
    int deepestRequested = 0;
    for (const QByteArray &path : paths)
        deepestRequested =
            std::max(deepestRequested, path.mid(prefix.size()).split('.').value(0).toInt());
    qInfo().noquote() << QStringLiteral("FIGURE hostile | %1 | %2 requests, deepest list %3")
                             .arg(QString::fromUtf8(QTest::currentDataTag()))
                             .arg(paths.size())
                             .arg(deepestRequested);
    QVERIFY2(QRegularExpression(reason).match(shownState(player)).hasMatch(),
             qPrintable(shownState(player)));
    QVERIFY2(paths.size() <= mostRequests,
             qPrintable(QStringLiteral("%1 requests").arg(paths.size())));
    if (deepest > 0)
        QVERIFY2(deepestRequested <= deepest,
                 qPrintable(QStringLiteral("list %1 requested").arg(deepestRequested)));
}

// A stream's title is the server's own text, shown in the display and its tooltips.
void HostileServersTest::hostileStreamTitle_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("sent");        // the ICY StreamTitle
    QTest::addColumn<QByteArray>("encoding"); // how the server sends it
    QTest::addColumn<QString>("shown");       // what the display and its tooltips show of it

    const QString markup =
        QStringLiteral("<img src=\"%1\"><b>歌名</b>").arg(m_bait.value("picture.png"));
    const QByteArray utf8 = "UTF-8";
    QTest::newRow("markup naming a local picture: audio engine")
        << "audio" << markup << utf8 << markup;
    QTest::newRow("markup naming a local picture: video engine")
        << "video" << markup << utf8 << markup;
    QTest::newRow("markup naming a local picture by URL")
        << "audio"
        << "<img src=file://" + m_bait.value("picture.png") + ">" << utf8
        << "<img src=file://" + m_bait.value("picture.png") + ">";
    QTest::newRow("line breaks and control characters")
        << "audio" << QStringLiteral("第一行\r\n第二行\t\x01\x7f\x1b\x07 尾 ") << utf8
        << QStringLiteral("第一行 第二行 尾");
    // An override would turn the display's own state, place and time around.
    QTest::newRow("right-to-left override: audio engine")
        << "audio" << QStringLiteral("clip\u202E 0:04 \u2067x") << utf8
        << QStringLiteral("clip 0:04 x");
    QTest::newRow("right-to-left override: video engine")
        << "video" << QStringLiteral("clip\u202E 0:04 \u2067x") << utf8
        << QStringLiteral("clip 0:04 x");
    QTest::newRow("title in GBK") << "audio" << QStringLiteral("月亮代表我的心")
                                  << QByteArray("GBK") << QStringLiteral("月亮代表我的心");
    QTest::newRow("cut inside a surrogate pair")
        << "audio" << QString(199, u'a') + QStringLiteral("🎵🎵") << utf8
        << QString(199, u'a') + QStringLiteral("…");
}

MediaEngine *HostileServersTest::stoppedEngine(const QString &kind)
{
    MediaEngine *engine = m_radio->engine(
        WindowId::RadioWindow, kind == "video" ? EngineKind::VideoEngine : EngineKind::AudioEngine);
    sessionOf(engine)->stop();
    QTest::qWait(50);
    m_watch.takeOpened();
    return engine;
}

QStringList HostileServersTest::hoverLabels(MediaEngine *engine)
{
    QStringList tips;
    for (QLabel *label : engine->element()->findChildren<QLabel *>()) {
        if (label->toolTip().isEmpty())
            continue;
        const QPoint at(1, 1);
        QHelpEvent hover(QEvent::ToolTip, at, label->mapToGlobal(at));
        QApplication::sendEvent(label, &hover);
        if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000))
            continue;
        QTest::qWait(100); // laid out and painted, pictures and all
        tips << renderedText(QToolTip::text());
        QToolTip::hideText();
    }
    return tips;
}

void HostileServersTest::hostileStreamTitle()
{
    QFETCH(QString, engine);
    QFETCH(QString, sent);
    QFETCH(QByteArray, encoding);
    QFETCH(QString, shown);

    MediaEngine *player = stoppedEngine(engine);
    PlaybackSession *session = sessionOf(player);
    const QByteArray path = "/titled/" + QByteArray::number(++m_titledStreams);
    TestHttp::Reply station = TestHttp::Reply::icyStation(m_tone, {sent}, 4000);
    station.icyTitleEncoding = encoding;
    m_servers.run([&] { m_http->route(path, station); });
    player->setAddress(http(QString::fromLatin1(path)));
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(session->status().title, shown, 15000);

    const QStringList tips = hoverLabels(player);
    const QStringList opened = m_watch.takeOpened();
    session->stop();
    QVERIFY2(opened.isEmpty(),
             qPrintable(QStringLiteral("opened: %1").arg(opened.join(QStringLiteral(", ")))));
    QVERIFY2(std::any_of(tips.begin(), tips.end(),
                         [&](const QString &tip) { return tip.contains(shown); }),
             qPrintable(tips.join(QStringLiteral(" | "))));
    for (const QString &tip : tips)
        QVERIFY2(!tip.contains(QChar::ObjectReplacementCharacter), qPrintable(tip));
    // Shown inside a line of the engine's own, the title is isolated.
    const QString line = shownTitleLine(player);
    QVERIFY2(line.contains(QChar(0x2068) + shown + QChar(0x2069)), qPrintable(line));
}

// A clip's title from its list is the server's text as well.
void HostileServersTest::hostileListTitle_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("shown");
    const QByteArray good = http("/good").toUtf8();
    QTest::newRow("RAM title with ESC, NUL and BEL")
        << "audio" << good + "?title=%1B[2J%1B]0;x%07%00歌名\n"
        << QByteArray("audio/x-pn-realaudio") << QStringLiteral("[2J]0;x歌名");
    QTest::newRow("ASX title with a right-to-left override")
        << "video"
        << "<asx version=\"3.0\"><entry><title>\xE2\x80\xAE"
           "0:04 2/1</title><ref href=\"" +
               good + "\"/></entry></asx>"
        << QByteArray("video/x-ms-asf") << QStringLiteral("0:04 2/1");
}

void HostileServersTest::hostileListTitle()
{
    QFETCH(QString, engine);
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, type);
    QFETCH(QString, shown);
    MediaEngine *player = stoppedEngine(engine);
    PlaybackSession *session = sessionOf(player);
    const QByteArray path = "/titled-list/" + QByteArray::number(++m_titledStreams);
    m_servers.run([&] { m_http->route(path, TestHttp::Reply::ok(list, type)); });
    player->setAddress(http(QString::fromLatin1(path)));
    player->play();
    QTRY_COMPARE_WITH_TIMEOUT(session->status().state, PlaybackState::Playing, 15000);
    QCOMPARE(session->status().title, shown);
    const QString line = shownTitleLine(player);
    QVERIFY2(line.contains(QChar(0x2068) + shown + QChar(0x2069)), qPrintable(line));
    session->stop();
}

void HostileServersTest::cleanupTestCase()
{
    m_radio.reset();
}

int main(int argc, char **argv)
{
    limitAllocatorArenas(); // as the program does, before any thread
    TimedApplication app(argc, argv);
    HostileServersTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_hostile_servers.moc"
