// The simulator's plan: every address the catalogue composes is served by the right kind of
// server at the right host and port, every address inside a served metafile is served too, and
// every stream is its own. Checked for the build's slot table and for a table of other hosts.

#include "server_slots.h"
#include "station_plan.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QtTest>

namespace {

// What StationPlan::find() is asked with. The path is UTF-8 bytes, not percent-encoded.
struct Target {
    Protocol protocol;
    QString host;
    int port;
    QByteArray path;
};

// Splits an address by hand: QUrl would percent-encode the Chinese and reject the colon path.
std::optional<Target> targetOf(const QString &address)
{
    // The groups are scheme, host, optional port and path. The host stops at the first colon or
    // slash, while the path may hold further colons. An address without a path does not match.
    static const QRegularExpression form(QStringLiteral("^(\\w+)://([^/:]+)(?::(\\d+))?(/.*)$"));
    const QRegularExpressionMatch m = form.match(address);
    if (!m.hasMatch())
        return std::nullopt;
    const QString scheme = m.captured(1);
    const bool rtsp = scheme == QLatin1String("rtsp") || scheme == QLatin1String("pnm");
    // pnm is looked up as RTSP with port 554. mms falls in with http on port 80, because the plan
    // carries MMS over HTTP there; its TCP twin on 1755 is looked up separately by the tests.
    const int defaultPort = rtsp ? 554 : 80;
    const int port = m.captured(3).isEmpty() ? defaultPort : m.captured(3).toInt();
    if (!rtsp && scheme != QLatin1String("http") && scheme != QLatin1String("mms"))
        return std::nullopt;
    return Target{rtsp ? Protocol::Rtsp : Protocol::Http, m.captured(2), port,
                  m.captured(4).toUtf8()};
}

// Null covers both an address that cannot be split and one the plan has no route for, so callers
// need one check.
const Route *routeOf(const StationPlan &plan, const QString &address)
{
    const std::optional<Target> t = targetOf(address);
    return t ? plan.find(t->protocol, t->host, t->port, t->path) : nullptr;
}

// The addresses a client finds inside a metafile body.
QStringList referencesIn(const Route &route)
{
    const QString body = QString::fromUtf8(route.body);
    QStringList found;
    // The kind of the route selects the parser: numbered File lines for pls, Ref elements for asx,
    // and one address per line for the remaining kinds.
    if (route.content == Content::PlsMetafile) {
        static const QRegularExpression file(QStringLiteral("^File\\d+=(.+)$"),
                                             QRegularExpression::MultilineOption);
        for (auto it = file.globalMatch(body); it.hasNext();)
            found << it.next().captured(1).trimmed();
    } else if (route.content == Content::AsxMetafile) {
        static const QRegularExpression ref(QStringLiteral("<Ref href=\"([^\"]+)\""));
        for (auto it = ref.globalMatch(body); it.hasNext();)
            found << it.next().captured(1);
    } else {
        for (const QString &line : body.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!line.trimmed().isEmpty())
                found << line.trimmed();
    }
    return found;
}

// The entry is a borrowed pointer into what catalogueFor() returned, so a row must not outlive the
// catalogue.
struct EntryRow {
    WindowId window;
    const CatalogueEntry *entry;
};

std::vector<EntryRow> allEntries()
{
    std::vector<EntryRow> rows;
    // Rows come out window by window in this order. Nodes that hold something other than a
    // catalogue entry are passed over.
    for (WindowId window : {WindowId::RadioWindow, WindowId::VideoWindow, WindowId::AlbumWindow})
        forEachNode(catalogueFor(window).nodes, [&](const MenuNode &node, int) {
            if (const auto *entry = std::get_if<CatalogueEntry>(&node))
                rows.push_back({window, entry});
        });
    return rows;
}

ServerSlotTable elsewhere()
{
    ServerSlotTable table = serverSlots();
    for (ServerSlot &slot : table)
        slot.host = QStringLiteral("10.9.%1.%2").arg(slot.number / 10).arg(slot.number);
    return table;
}

// The media a client ends up playing from an address, following metafiles.
QList<int> mediaBehind(const StationPlan &plan, const QString &address, int depth = 0)
{
    const Route *route = routeOf(plan, address);
    // The depth limit ends the recursion if metafiles name each other in a circle. An address
    // nobody serves yields an empty list, which callers treat as a failure.
    if (!route || depth > 3)
        return {};
    // A media index of zero or more marks a route that plays something itself; a negative one
    // marks a metafile whose references are followed in their order.
    if (route->media >= 0)
        return {route->media};
    QList<int> media;
    for (const QString &reference : referencesIn(*route))
        media << mediaBehind(plan, reference, depth + 1);
    return media;
}

} // namespace

// Needed so that a slot table can be a column of test data and be read back with QFETCH.
Q_DECLARE_METATYPE(ServerSlotTable)

class StationPlanTest : public QObject {
    Q_OBJECT
private slots:
    void everyAddressIsServed_data();
    void everyAddressIsServed();
    void everyReferenceInAMetafileIsServed_data();
    void everyReferenceInAMetafileIsServed();
    void everyEntryHasAStreamOfItsOwn();
    void albumsListThreeToFiveSongsOfTheirOwn();
    void serversSitOnlyOnTheTablesHosts();
    void mediaListHasOneLinePerMedia();
};

void StationPlanTest::everyAddressIsServed_data()
{
    QTest::addColumn<ServerSlotTable>("table");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    // The second table shows that the plan follows the hosts it is given: a host fixed somewhere
    // in the plan would pass with the first table and fail with this one.
    const std::pair<const char *, ServerSlotTable> tables[] = {{"build", serverSlots()},
                                                               {"other hosts", elsewhere()}};
    for (const auto &[name, table] : tables)
        for (const EntryRow &row : allEntries()) {
            const StreamAddress &a = row.entry->address;
            const QString address = composeAddress(a, table);
            // What a client meets first at the address, by scheme and shape of the path.
            QString expected;
            // The order of these cases matters. A /ramgen/ path may end in .rm and still answers
            // with a metafile, so it has to be recognised before the .rm suffix is tested.
            if (a.scheme == QLatin1String("rtsp") || a.scheme == QLatin1String("pnm"))
                expected = QStringLiteral("rtsp");
            else if (a.scheme == QLatin1String("mms"))
                expected = QStringLiteral("mms");
            else if (a.path.startsWith(QStringLiteral("/ramgen/")))
                expected = QStringLiteral("real metafile");
            else if (a.path.endsWith(QStringLiteral(".pls")))
                expected = QStringLiteral("pls");
            else if (a.path.endsWith(QStringLiteral(".asx")))
                expected = QStringLiteral("asx");
            else if (a.path.endsWith(QStringLiteral(".rm")))
                expected = QStringLiteral("realmedia");
            else
                expected = QStringLiteral("real metafile");
            QTest::addRow("%s %s", name, qPrintable(address)) << table << address << expected;
        }
}

void StationPlanTest::everyAddressIsServed()
{
    QFETCH(ServerSlotTable, table);
    QFETCH(QString, address);
    QFETCH(QString, expected);
    const StationPlan plan = stationPlan(table);
    // Problems the plan itself reports come first, since a missing route further down may be just
    // their consequence.
    QVERIFY2(plan.problems.isEmpty(), qPrintable(plan.problems.join(QLatin1Char('\n'))));
    const Route *route = routeOf(plan, address);
    QVERIFY2(route, "not served");
    // Comparing words instead of enum values makes a failure readable. No row expects "icy", so an
    // entry that led straight to such a stream would fail; those streams are reached through a pls
    // metafile.
    static const QHash<Content, QString> kinds{
        {Content::RtspStream, QStringLiteral("rtsp")},
        {Content::MmsStream, QStringLiteral("mms")},
        {Content::PlsMetafile, QStringLiteral("pls")},
        {Content::AsxMetafile, QStringLiteral("asx")},
        {Content::RealMediaFile, QStringLiteral("realmedia")},
        {Content::RealMetafile, QStringLiteral("real metafile")},
        {Content::IcyStream, QStringLiteral("icy")}};
    QCOMPARE(kinds.value(route->content), expected);
    if (route->content == Content::MmsStream) {
        // the same stream over TCP on 1755, for players that try that first
        const Target t = *targetOf(address);
        // Dereferencing the split address is sound here, because routeOf() has already split the
        // same text to find the route.
        const Route *tcp = plan.find(Protocol::Mmst, t.host, 1755, t.path);
        QVERIFY2(tcp, "not served over TCP");
        QCOMPARE(tcp->media, route->media);
    }
}

void StationPlanTest::everyReferenceInAMetafileIsServed_data()
{
    QTest::addColumn<QString>("metafile");
    QTest::addColumn<QString>("reference");
    const StationPlan plan = stationPlan(serverSlots());
    for (const EntryRow &row : allEntries()) {
        const QString address = composeAddress(row.entry->address);
        const Route *route = routeOf(plan, address);
        // Unserved entries get no row here, as everyAddressIsServed() already reports them; routes
        // with media of their own have no references to check.
        if (route && route->media < 0)
            for (const QString &reference : referencesIn(*route))
                QTest::addRow("%s -> %s", qPrintable(address), qPrintable(reference))
                    << address << reference;
    }
}

void StationPlanTest::everyReferenceInAMetafileIsServed()
{
    QFETCH(QString, metafile);
    QFETCH(QString, reference);
    const StationPlan plan = stationPlan(serverSlots());
    const Route *route = routeOf(plan, reference);
    QVERIFY2(route, "the metafile names an address nobody serves");
    QVERIFY2(route->media >= 0, "a metafile inside a metafile");
    // This cannot be null: the row exists because the same address led to a route in the same plan
    // when the data was made.
    const Route *outer = routeOf(plan, metafile);
    const QString scheme = reference.section(QStringLiteral("://"), 0, 0);
    if (outer->content == Content::AsxMetafile) {
        QCOMPARE(scheme, QStringLiteral("mms"));
        QCOMPARE(plan.media[std::size_t(route->media)].format, MediaFormat::WmvAsf);
        const Target t = *targetOf(reference);
        const Route *tcp = plan.find(Protocol::Mmst, t.host, 1755, t.path);
        QVERIFY2(tcp && tcp->media == route->media, "not served over TCP");
    } else if (outer->content == Content::PlsMetafile) {
        // A pls metafile has to lead directly to an ICY stream, not to some other playable route.
        QCOMPARE(route->content, Content::IcyStream);
    } else if (metafile.contains(QStringLiteral("/ramgen/"))) {
        // ramgen names the same path over RTSP
        QCOMPARE(scheme, QStringLiteral("rtsp"));
        QVERIFY(metafile.endsWith(QString::fromUtf8(targetOf(reference)->path)));
    }
}

void StationPlanTest::everyEntryHasAStreamOfItsOwn()
{
    const StationPlan plan = stationPlan(serverSlots());
    // Keyed by address so that two entries sharing one count once; listing their media twice would
    // trip the uniqueness checks below.
    QHash<QString, QList<int>> byAddress;
    for (const EntryRow &row : allEntries()) {
        const QString address = composeAddress(row.entry->address);
        const QList<int> media = mediaBehind(plan, address);
        QVERIFY2(!media.isEmpty(), qPrintable(address));
        byAddress.insert(address, media);
    }
    // Radio ch and video j3 share an address, so 60 distinct addresses for 61 entries.
    QCOMPARE(byAddress.size(), 60);
    QSet<int> seenMedia;
    QSet<int> seenTones;
    for (const QList<int> &media : std::as_const(byAddress))
        for (int m : media) {
            QVERIFY2(!seenMedia.contains(m), "two addresses play the same stream");
            seenMedia.insert(m);
            const int tone = plan.media[std::size_t(m)].toneHz;
            QVERIFY2(!seenTones.contains(tone), "two streams share a tone");
            seenTones.insert(tone);
            // within reach of every codec used, RealAudio 14.4 at 8 kHz included
            QVERIFY(tone >= 200 && tone <= 3000);
        }
    // Together with the uniqueness above, equal sizes mean that each media item of the plan is
    // reached from some entry and none is left over.
    QCOMPARE(qsizetype(seenMedia.size()), qsizetype(plan.media.size()));
}

void StationPlanTest::albumsListThreeToFiveSongsOfTheirOwn()
{
    const StationPlan plan = stationPlan(serverSlots());
    QSet<int> counts;
    for (const EntryRow &row : allEntries()) {
        if (row.window != WindowId::AlbumWindow)
            continue;
        const QList<int> songs = mediaBehind(plan, composeAddress(row.entry->address));
        QVERIFY(songs.size() >= 3 && songs.size() <= 5);
        counts.insert(int(songs.size()));
        for (int song : songs) {
            const Media &m = plan.media[std::size_t(song)];
            // The entry's now-playing text is dereferenced unchecked, so an album entry has to
            // have one. Trimming removes padding around the menu text before the comparison.
            QVERIFY2(m.text.startsWith(row.entry->nowPlayingText->trimmed()), qPrintable(m.text));
            QVERIFY2(!m.endless, "a song ends, so the album moves on");
        }
    }
    // Sizes were limited to 3, 4 or 5 above, so three distinct counts mean that each of them
    // occurs.
    QCOMPARE(counts.size(), 3);
}

void StationPlanTest::serversSitOnlyOnTheTablesHosts()
{
    const ServerSlotTable table = elsewhere();
    QSet<QString> hosts;
    for (const ServerSlot &slot : table)
        hosts.insert(slot.host);
    const StationPlan plan = stationPlan(table);
    QSet<QString> used;
    for (const Endpoint &e : plan.endpoints) {
        QVERIFY2(hosts.contains(e.host), qPrintable(e.host));
        // An endpoint without routes would be a server listening for nothing.
        QVERIFY(!e.routes.empty());
        used.insert(e.host);
    }
    QCOMPARE(used, hosts); // every slot serves something
}

void StationPlanTest::mediaListHasOneLinePerMedia()
{
    const StationPlan plan = stationPlan(serverSlots());
    const QList<QByteArray> lines = mediaPlanText(plan).split('\n');
    // Splitting text that ends in a newline leaves an empty last piece, so 3 media give 4 pieces.
    QCOMPARE(lines.size(), qsizetype(plan.media.size()) + 1); // a final newline
    QSet<QByteArray> ids;
    // Stops before that empty piece. Line i describes media i, which ties the order of the text to
    // the order of the plan.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split('\t');
        // A tab inside a text would add a field and fail here, before it could shift the columns
        // for a reader of the list.
        QCOMPARE(fields.size(), 6);
        QVERIFY(!ids.contains(fields[0]));
        ids.insert(fields[0]);
        QCOMPARE(QString::fromUtf8(fields[5]), plan.media[std::size_t(i)].text);
    }
}

QTEST_GUILESS_MAIN(StationPlanTest)
#include "tst_station_plan.moc"
