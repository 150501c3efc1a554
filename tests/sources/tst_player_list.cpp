// What the engine reads of an HLS list or a DASH manifest before the player streams it: the one
// variant a master list gives, how many representations a manifest opens at once, how often a
// live list would be reloaded, and any address that leads where the list may not.

#include "metafile.h"
#include "metafile_detect.h"
#include "metafile_text.h"
#include "player_list.h"

#include <QTest>

namespace {

// Builds HLS and DASH texts in memory and checks what the list readers make of them, without
// fetching anything. The two helpers here generate a master list with one known best variant and a
// manifest with a known number of representations, so that a row's expected values follow from its
// arguments. One table goes through readPlayerList() and compares each field of the result,
// another goes through absoluteHlsList() and compares the rewritten text. The remaining tests go
// through parseMetafile() and guessContent(), to show that the same reading happens on the
// ordinary metafile path.
QByteArray masterList(int variants, int best)
{
    QByteArray list = "#EXTM3U\n#EXT-X-VERSION:3\n";
    // The best variant gets 900000 and the others 1000 + i, so in a list of 300 the others end at
    // 1299 at most. A best index in the middle, such as 137, makes choosing the first or the last
    // variant fail.
    for (int i = 0; i < variants; ++i)
        list += "#EXT-X-STREAM-INF:BANDWIDTH=" + QByteArray::number(i == best ? 900000 : 1000 + i) +
                ",CODECS=\"mp4a.40.2,avc1.4d401e\"\nv" + QByteArray::number(i) + "/index.m3u8\n";
    return list;
}

// The text in inside goes into the Period ahead of the generated AdaptationSet. A BaseURL put
// there stands above the representations, and an AdaptationSet put there adds its own
// representations to the count.
QByteArray dashManifest(int representations, const QByteArray &inside = {})
{
    QByteArray mpd = "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
                     "type=\"static\"><Period>" +
                     inside + "<AdaptationSet mimeType=\"audio/mp4\">";
    for (int i = 0; i < representations; ++i)
        mpd += "<Representation id=\"a" + QByteArray::number(i) +
               "\" bandwidth=\"64000\"><SegmentTemplate media=\"a" + QByteArray::number(i) +
               "/$Number$.m4s\" initialization=\"a" + QByteArray::number(i) +
               "/init.mp4\"/></Representation>";
    return mpd + "</AdaptationSet></Period></MPD>";
}

} // namespace

// Lets the enum be the type of a test data column, as in addColumn<PlayerList::Kind>() below.
Q_DECLARE_METATYPE(PlayerList::Kind)

class TestPlayerList : public QObject {
    Q_OBJECT
private slots:
    void readsWhatThePlayerWouldOpen_data();
    void readsWhatThePlayerWouldOpen();
    void masterListIsOneClip();
    void manifestIsReadWhole();
    void relayedListNamesOnlyAbsoluteAddresses_data();
    void relayedListNamesOnlyAbsoluteAddresses();
};

void TestPlayerList::readsWhatThePlayerWouldOpen_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("base");
    QTest::addColumn<PlayerList::Kind>("kind");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<int>("representations");
    QTest::addColumn<QString>("unsafe");
    QTest::addColumn<bool>("live");
    QTest::addColumn<double>("reloadSeconds");

    const QString pub = QStringLiteral("http://radio.example.org/live/list.m3u8");
    // Supplies the two header lines, so that a row spells out just the tags its result depends on.
    const auto hls = [](const QByteArray &body) { return "#EXTM3U\n#EXT-X-VERSION:3\n" + body; };
    using K = PlayerList::Kind;

    // The variant is expected already resolved: v137/index.m3u8 replaces the last path segment of
    // /live/list.m3u8, which gives /live/v137/index.m3u8.
    QTest::newRow("master list of 300 variants: the highest bandwidth")
        << masterList(300, 137) << pub << K::HlsMaster
        << "http://radio.example.org/live/v137/index.m3u8" << 0 << QString() << false << 0.0;
    // The EXT-X-ENDLIST tag is what makes this list finished: live is false and reloadSeconds
    // stays 0.
    QTest::newRow("finished media list")
        << hls("#EXT-X-TARGETDURATION:10\n#EXTINF:10,\ns1.ts\n#EXT-X-ENDLIST\n") << pub
        << K::HlsMedia << QString() << 0 << QString() << false << 0.0;
    // The interval comes from the target duration, 10 / 2 = 5.0, and not from the listed segments
    // of 8 and 10 seconds.
    QTest::newRow("live list: half the target duration once nothing new is listed")
        << hls("#EXT-X-TARGETDURATION:10\n#EXTINF:8,\ns1.ts\n#EXTINF:10,\ns2.ts\n") << pub
        << K::HlsMedia << QString() << 0 << QString() << true << 5.0;
    // Going by the last segment's 0.2 seconds would mean reloading many times a second; the result
    // stays at 10 / 2 = 5.0.
    QTest::newRow("live list of short segments: still half the target duration")
        << hls("#EXT-X-TARGETDURATION:10\n#EXTINF:10,\ns1.ts\n#EXTINF:0.2,\ns2.ts\n") << pub
        << K::HlsMedia << QString() << 0 << QString() << true << 5.0;
    // 1 / 2 must come out as 0.5; an integer division would give 0.
    QTest::newRow("live list of the shortest target duration")
        << hls("#EXT-X-TARGETDURATION:1\n#EXTINF:1,\ns1.ts\n") << pub << K::HlsMedia << QString()
        << 0 << QString() << true << 0.5;
    // A live list can have a reload interval of 0 as well, so reloadSeconds does not tell a
    // finished list from a live one. It has to be read together with live.
    QTest::newRow("live list with target duration 0")
        << hls("#EXT-X-TARGETDURATION:0\n#EXTINF:0,\ns1.ts\n") << pub << K::HlsMedia << QString()
        << 0 << QString() << true << 0.0;
    // A list with a forbidden address is still returned with its kind filled in; the address
    // stands in unsafe, which a caller has to look at for itself.
    QTest::newRow("public list naming a loopback segment")
        << hls("#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:6379/s1.ts\n"
               "#EXT-X-ENDLIST\n")
        << pub << K::HlsMedia << QString() << 0 << "http://127.0.0.1:6379/s1.ts" << false << 0.0;
    // The address sits in an attribute of a tag, not on a segment line, so checking the segment
    // lines alone would miss it.
    QTest::newRow("public list naming a key on the local network")
        << hls("#EXT-X-TARGETDURATION:10\n#EXT-X-KEY:METHOD=AES-128,URI=\"http://192.168.1.1/"
               "k\",IV=0x0\n#EXTINF:10,\ns1.ts\n#EXT-X-ENDLIST\n")
        << pub << K::HlsMedia << QString() << 0 << "http://192.168.1.1/k" << false << 0.0;
    // The line has no scheme of its own and takes http from the base. The check therefore has to
    // follow the resolving, and the resolved form is what gets reported.
    QTest::newRow("segment by a protocol-relative address to loopback")
        << hls("#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n//127.0.0.1/s1.ts\n#EXT-X-ENDLIST\n") << pub
        << K::HlsMedia << QString() << 0 << "http://127.0.0.1/s1.ts" << false << 0.0;
    QTest::newRow("segment that is a local file")
        << hls("#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nfile:///etc/passwd\n#EXT-X-ENDLIST\n") << pub
        << K::HlsMedia << QString() << 0 << "file:///etc/passwd" << false << 0.0;
    // Source and target are both loopback, and the differing ports, 8000 and 9, play no part.
    QTest::newRow("loopback list naming another loopback port (the simulator's)")
        << hls("#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:9/s1.ts\n"
               "#EXT-X-ENDLIST\n")
        << "http://127.0.0.1:8000/list.m3u8" << K::HlsMedia << QString() << 0 << QString() << false
        << 0.0;
    QTest::newRow("DASH manifest of 300 representations")
        << dashManifest(300) << "http://radio.example.org/live.mpd" << K::Dash << QString() << 300
        << QString() << false << 0.0;
    // The replacement hits the single type="static" of the generated text; mimeType="audio/mp4"
    // does not match it. A live manifest has live set but a reload interval of 0.0, unlike a live
    // HLS list.
    QTest::newRow("live DASH manifest")
        << dashManifest(1).replace("type=\"static\"", "type=\"dynamic\"")
        << "http://radio.example.org/live.mpd" << K::Dash << QString() << 1 << QString() << true
        << 0.0;
    // The base address itself is reported, although the representations below it name only
    // relative addresses.
    QTest::newRow("DASH manifest whose BaseURL is on the local network")
        << dashManifest(2, "<BaseURL>http://10.1.2.3/media/</BaseURL>")
        << "http://radio.example.org/live.mpd" << K::Dash << QString() << 2
        << "http://10.1.2.3/media/" << false << 0.0;
    // The count is 2 because the inserted representation v stands beside the generated a0. The
    // reported address has 0 in place of $Number$, so a template is filled in before it is
    // checked.
    QTest::newRow("DASH segment template on loopback")
        << dashManifest(1, "<AdaptationSet><Representation id=\"v\"><SegmentTemplate "
                           "media=\"http://127.0.0.1:22/$Number$.m4s\"/></Representation>"
                           "</AdaptationSet>")
        << "http://radio.example.org/live.mpd" << K::Dash << QString() << 2
        << "http://127.0.0.1:22/0.m4s" << false << 0.0;
}

void TestPlayerList::readsWhatThePlayerWouldOpen()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, base);
    QFETCH(PlayerList::Kind, kind);
    QFETCH(QString, variant);
    QFETCH(int, representations);
    QFETCH(QString, unsafe);
    QFETCH(bool, live);
    QFETCH(double, reloadSeconds);
    const std::optional<PlayerList> list = readPlayerList(QString::fromUtf8(text), QUrl(base));
    // The lines below dereference the optional; QVERIFY leaves the function first when there is no
    // value.
    QVERIFY(list);
    QCOMPARE(list->kind, kind);
    QCOMPARE(list->variant, variant);
    QCOMPARE(list->representations, representations);
    QCOMPARE(list->unsafe, unsafe);
    QCOMPARE(list->live, live);
    // QCOMPARE compares doubles by relative difference, so the rows expecting 0.0 pass for nothing
    // but zero.
    QCOMPARE(list->reloadSeconds, reloadSeconds);
}

// A master list becomes one clip, its variant, checked as every clip of a metafile is.
void TestPlayerList::masterListIsOneClip()
{
    const MetafileParse parse = parseMetafile(masterList(300, 5), QStringLiteral("audio/mpegurl"),
                                              QUrl(QStringLiteral("http://h/live/master.m3u8")));
    QCOMPARE(parse.kind, MetafileKind::M3u);
    QCOMPARE(parse.clips.size(), size_t(1));
    QCOMPARE(parse.clips.front().address, QStringLiteral("http://h/live/v5/index.m3u8"));
    QVERIFY(parse.player && parse.player->kind == PlayerList::Kind::HlsMaster);

    // The only variant is a local file, so no clip is left and the address turns up in refused.
    // The content type is empty here, which leaves the text and the URL to tell what this is.
    const MetafileParse local =
        parseMetafile("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nfile:///etc/passwd\n", QString(),
                      QUrl(QStringLiteral("http://h/master.m3u8")));
    QVERIFY(local.clips.empty());
    QCOMPARE(local.refused, QStringList{QStringLiteral("file:///etc/passwd")});
}

// A manifest is no metafile, but it is read whole (within the metafile limit) for what it names.
void TestPlayerList::manifestIsReadWhole()
{
    const QByteArray mpd = dashManifest(3);
    // Just the first 200 bytes are offered, under a name ending in .mp3. The guess still has to be
    // Metafile, or the manifest would be taken for media on the strength of its name.
    QCOMPARE(guessContent(mpd.left(200), QStringLiteral("application/dash+xml"),
                          QUrl(QStringLiteral("http://h/live.mp3")), false),
             ContentGuess::Metafile);
    const MetafileParse parse = parseMetafile(mpd, QStringLiteral("application/dash+xml"),
                                              QUrl(QStringLiteral("http://h/x")));
    // NotMetafile and a filled player go together here, so kind alone does not say whether
    // anything was read from the text.
    QCOMPARE(parse.kind, MetafileKind::NotMetafile);
    QVERIFY(parse.player && parse.player->representations == 3);
}

// What the player is handed from the relay, whose own address is no base for anything: every
// segment, key and map absolute, each checked whatever attribute of a tag it stands in.
void TestPlayerList::relayedListNamesOnlyAbsoluteAddresses_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QByteArray>("relayed"); // empty: refused

    const QString pub = QStringLiteral("http://radio.example.org/live/list.m3u8");
    QTest::newRow("segments, key and map made absolute, other tags as they are")
        << "\xEF\xBB\xBF#EXTM3U\r\n#EXT-X-TARGETDURATION:4\r\n"
           "#EXT-X-KEY:METHOD=AES-128,URI=\"../k?id=1\",IV=0x0\r\n#EXT-X-MAP:URI=init.mp4\r\n"
           "\r\n#EXTINF:4,a, b\r\ns 1.ts\r\n#EXTINF:4,\r\n/abs/s2.ts\r\n"
           "#EXTINF:4,\r\nhttps://cdn.example.net/s3.ts\r\n"_qba
        << pub
        << "#EXTM3U\n#EXT-X-TARGETDURATION:4\n"
           "#EXT-X-KEY:METHOD=AES-128,URI=\"http://radio.example.org/k?id=1\",IV=0x0\n"
           "#EXT-X-MAP:URI=\"http://radio.example.org/live/init.mp4\"\n"
           "#EXTINF:4,a, b\nhttp://radio.example.org/live/s%201.ts\n#EXTINF:4,\n"
           "http://radio.example.org/abs/s2.ts\n#EXTINF:4,\nhttps://cdn.example.net/s3.ts\n"_qba;
    QTest::newRow("loopback list naming another loopback port (the simulator's)")
        << "#EXTM3U\n#EXTINF:4,\nhttp://127.0.0.1:9/s1.ts\n"_qba
        << "http://127.0.0.1:8000/list.m3u8"
        << "#EXTM3U\n#EXTINF:4,\nhttp://127.0.0.1:9/s1.ts\n"_qba;
    // The first URI is harmless and the second is not; stopping at the first match in a tag would
    // pass the list on.
    QTest::newRow("a second URI attribute to loopback")
        << "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k1\",URI=\"http://127.0.0.1/k\"\n"_qba << pub
        << QByteArray();
    // Here the URI has no quotes and follows another attribute, so a search for URI=" would not
    // find it.
    QTest::newRow("an unquoted URI in a private range")
        << "#EXTM3U\n#EXT-X-MAP:BYTERANGE=\"1@0\",URI=http://10.0.0.1/i.mp4\n"_qba << pub
        << QByteArray();
    // The host is the list's own, so the scheme alone is the reason for refusing.
    QTest::newRow("a segment of another scheme")
        << "#EXTM3U\n#EXTINF:4,\nrtmp://radio.example.org/s1\n"_qba << pub << QByteArray();
}

void TestPlayerList::relayedListNamesOnlyAbsoluteAddresses()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, base);
    QFETCH(QByteArray, relayed);
    // The bytes go through decodeMetafileText() first, so the row with a byte order mark covers
    // both functions together.
    const std::optional<QString> list = absoluteHlsList(decodeMetafileText(text), QUrl(base));
    // A refused list must give no value at all, not an empty text. The contents are compared only
    // when there is a value, because a refused row has nothing to compare with.
    QCOMPARE(list.has_value(), !relayed.isEmpty());
    if (list)
        QCOMPARE(list->toUtf8(), relayed);
}

QTEST_GUILESS_MAIN(TestPlayerList)
#include "tst_player_list.moc"
