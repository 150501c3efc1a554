// The built-in catalogues: the invariants their data must keep, composeAddress, findNode.

#include "catalogue.h"
#include "server_slots.h"

#include <QSet>
#include <QtTest>

// Lets WindowId be the type of a data column, for addColumn() and QFETCH.
Q_DECLARE_METATYPE(WindowId)

namespace {

// The order counts: allEntries() walks it, and the expected slot numbers and lists below follow
// radio, video, album.
constexpr WindowId allWindows[] = {WindowId::RadioWindow, WindowId::VideoWindow,
                                   WindowId::AlbumWindow};

// The key must name an entry of that window, not a group or an action; Q_ASSERT checks this only
// where assertions are compiled in. The reference points into the catalogue itself.
const CatalogueEntry &entryOf(WindowId window, const QString &key)
{
    const MenuNode *node = findNode(catalogueFor(window), key);
    Q_ASSERT(node && std::holds_alternative<CatalogueEntry>(*node));
    return std::get<CatalogueEntry>(*node);
}

// Every entry of all three windows, in reading order.
std::vector<std::pair<WindowId, const CatalogueEntry *>> allEntries()
{
    // The pointers lead into the catalogues and stay good because catalogueFor() returns the same
    // object on each call, which counts() checks.
    std::vector<std::pair<WindowId, const CatalogueEntry *>> entries;
    for (WindowId window : allWindows)
        forEachNode(catalogueFor(window).nodes, [&](const MenuNode &node, int) {
            if (const auto *entry = std::get_if<CatalogueEntry>(&node))
                entries.emplace_back(window, entry);
        });
    return entries;
}

// Changes a copy, so the default table stays as it is. Slots count from 1 and the table from 0:
// slot 13 is at index 12.
ServerSlotTable otherSlots(int slot, const QString &host)
{
    ServerSlotTable table = serverSlots();
    table[std::size_t(slot - 1)].host = host;
    return table;
}

} // namespace

// The catalogue is checked against numbers, keys and texts written out here, so a change to its
// data has to be matched in these tests. The test functions composeAddress() and findNode() hide
// the free functions of the same names inside the class, which is why those are called with a
// leading ::.
class CatalogueTest : public QObject {
    Q_OBJECT
private slots:
    void counts_data();
    void counts();
    void keysCaptionsTextsAndAddressesAreUniquePerWindow_data();
    void keysCaptionsTextsAndAddressesAreUniquePerWindow();
    void shapeOfTheTrees_data();
    void shapeOfTheTrees();
    void slotsAreNumberedInOrderOfFirstUse();
    void slotsServeWhatTheyShould_data();
    void slotsServeWhatTheyShould();
    void defaultSlotsAreDistinctLoopbackHosts();
    void composeAddress_data();
    void composeAddress();
    void anotherHostMovesEveryEntryOfItsSlot();
    void findNode_data();
    void findNode();
    void textsAreStoredNotDerived_data();
    void textsAreStoredNotDerived();
    void menuOrder();
};

void CatalogueTest::counts_data()
{
    QTest::addColumn<WindowId>("window");
    QTest::addColumn<int>("groups");
    QTest::addColumn<int>("audioEntries");
    QTest::addColumn<int>("videoEntries");
    QTest::addColumn<int>("actions");
    QTest::addColumn<int>("inert");
    // The two engines' columns add up to 38 entries here; all three windows together have 61.
    QTest::newRow("radio") << WindowId::RadioWindow << 6 << 31 << 7 << 2 << 0;
    QTest::newRow("video") << WindowId::VideoWindow << 4 << 0 << 7 << 1 << 0;
    QTest::newRow("album") << WindowId::AlbumWindow << 1 << 16 << 0 << 1 << 1;
}

void CatalogueTest::counts()
{
    QFETCH(WindowId, window);
    int groups = 0, audio = 0, video = 0, actions = 0, inert = 0;
    forEachNode(catalogueFor(window).nodes, [&](const MenuNode &node, int) {
        if (std::holds_alternative<MenuGroup>(node))
            ++groups;
        else if (const auto *entry = std::get_if<CatalogueEntry>(&node))
            ++(entry->engine == EngineKind::AudioEngine ? audio : video);
        else if (std::holds_alternative<MenuAction>(node))
            ++actions;
        else
            ++inert;
    });
    QTEST(groups, "groups");
    QTEST(audio, "audioEntries");
    QTEST(video, "videoEntries");
    QTEST(actions, "actions");
    QTEST(inert, "inert");
    // The addresses are compared, not the contents: both calls must return one object, since
    // allEntries() and entryOf() hand out pointers and references into it.
    QCOMPARE(&catalogueFor(window), &catalogueFor(window));
    QCOMPARE(catalogueFor(window).window, window);
}

void CatalogueTest::keysCaptionsTextsAndAddressesAreUniquePerWindow_data()
{
    QTest::addColumn<WindowId>("window");
    for (WindowId window : allWindows)
        QTest::newRow(qPrintable(windowTag(window))) << window;
}

// The sets start empty for each window, so a key, caption, text or address may occur again in
// another window, as the key one does in radio and video.
void CatalogueTest::keysCaptionsTextsAndAddressesAreUniquePerWindow()
{
    QFETCH(WindowId, window);
    QSet<QString> keys, captions, texts, addresses;
    forEachNode(catalogueFor(window).nodes, [&](const MenuNode &node, int) {
        const QString key = node.key();
        // A failed check returns from the lambda only, and the walk goes on to the next node. Keys
        // are compared in lower case, stricter than findNode(), which matches exactly: bj and BJ
        // could not both stand in one window.
        QVERIFY2(!keys.contains(key.toLower()), qPrintable("key repeated: " + key));
        keys << key.toLower();
        // 2 to 17 letters and digits, starting with a letter. A colon cannot occur, so a key can
        // be joined to its window as in radio:bj and still be told apart.
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z][A-Za-z0-9]{1,16}$"))
                    .match(key)
                    .hasMatch());
        QVERIFY2(!captions.contains(node.caption()),
                 qPrintable("caption repeated: " + node.caption()));
        captions << node.caption();
        if (const auto *entry = std::get_if<CatalogueEntry>(&node)) {
            if (entry->nowPlayingText) {
                QVERIFY2(!texts.contains(*entry->nowPlayingText), qPrintable(key));
                texts << *entry->nowPlayingText;
            }
            // The composed address is compared, so two entries may share a slot or a path as long
            // as the whole differs.
            const QString address = ::composeAddress(entry->address);
            QVERIFY2(!addresses.contains(address), qPrintable(address));
            addresses << address;
        }
    });
}

void CatalogueTest::shapeOfTheTrees_data()
{
    keysCaptionsTextsAndAddressesAreUniquePerWindow_data();
}

// Top level holds only groups and actions, nothing nests deeper than three, every group has
// children, and each entry uses an engine its window hosts, with a label text where the window
// has a label.
void CatalogueTest::shapeOfTheTrees()
{
    QFETCH(WindowId, window);
    for (const MenuNode &node : catalogueFor(window).nodes)
        QVERIFY(std::holds_alternative<MenuGroup>(node) ||
                std::holds_alternative<MenuAction>(node));
    // Depth counts from 1 at the top level: in the album window the group is at 1 and its entries
    // are at 2.
    int deepest = 0;
    forEachNode(catalogueFor(window).nodes, [&](const MenuNode &node, int depth) {
        deepest = std::max(deepest, depth);
        if (const auto *group = std::get_if<MenuGroup>(&node))
            QVERIFY(!group->children.empty());
        if (const auto *entry = std::get_if<CatalogueEntry>(&node)) {
            // Holds both ways: a radio or album entry must have a text and a video entry must have
            // none.
            QCOMPARE(entry->nowPlayingText.has_value(), window != WindowId::VideoWindow);
            // The radio window is left out of the engine checks because it has entries for both
            // engines.
            if (window == WindowId::VideoWindow)
                QCOMPARE(entry->engine, EngineKind::VideoEngine);
            if (window == WindowId::AlbumWindow)
                QCOMPARE(entry->engine, EngineKind::AudioEngine);
            QVERIFY(entry->address.path.startsWith(QLatin1Char('/')));
            QVERIFY(QStringList({"http", "rtsp", "mms", "pnm"}).contains(entry->address.scheme));
        }
        if (const auto *action = std::get_if<MenuAction>(&node))
            QVERIFY(action->target != window);
    });
    // An exact match, so a tree that loses a level fails as well as one that gains one.
    QCOMPARE(deepest, window == WindowId::AlbumWindow ? 2 : 3);
}

// Walks the entries in reading order and keeps each slot number at its first appearance. Slot 13
// is first used by radio:ch, so its later uses in the video window do not count. The comparison
// with 1 to 25 also rules out an unused slot and a number outside the range.
void CatalogueTest::slotsAreNumberedInOrderOfFirstUse()
{
    QList<int> firstUse;
    for (const auto &[window, entry] : allEntries())
        if (!firstUse.contains(entry->address.slot))
            firstUse << entry->address.slot;
    QList<int> expected;
    for (int slot = 1; slot <= 25; ++slot)
        expected << slot;
    QCOMPARE(firstUse, expected);
}

void CatalogueTest::slotsServeWhatTheyShould_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QStringList>("entries"); // window:key scheme[:port]
    const QStringList zodiac{"jn", "tx",  "jx", "my", "mx", "sz",
                             "sy", "szz", "ss", "sn", "tp", "sp"};
    QStringList zodiacEntries;
    for (const QString &key : zodiac)
        zodiacEntries << "radio:" + key + " rtsp";
    QStringList albums;
    // The album list is taken from the catalogue, so its data row proves that the album entries
    // are all on slot 25, by http and without a port, but not which keys there are; the size check
    // below guards their number.
    forEachNode(catalogueFor(WindowId::AlbumWindow).nodes, [&](const MenuNode &node, int) {
        if (std::holds_alternative<CatalogueEntry>(node))
            albums << "album:" + node.key() + " http";
    });
    QCOMPARE(albums.size(), 16);
    // clang-format off
    const std::vector<std::pair<int, QStringList>> table{
        {1, {"radio:bj http"}},
        {2, {"radio:zgyyw rtsp:554", "radio:zglx http", "radio:zggd rtsp:554"}},
        {3, {"radio:yh mms"}}, {4, {"radio:xq rtsp"}}, {5, {"radio:yy rtsp:6868"}},
        {6, {"radio:mh pnm"}}, {7, {"radio:hk http:1042"}}, {8, {"radio:mu mms"}},
        {9, {"radio:qk mms"}}, {10, {"radio:sh mms"}}, {11, {"radio:ld http"}},
        {12, {"radio:nt http"}},
        {13, {"radio:ch http", "video:j2 http", "video:j3 http", "video:j4 http"}},
        {14, {"radio:ja http:8046"}}, {15, zodiacEntries}, {16, {"radio:am rtsp"}},
        {17, {"radio:zg http"}}, {18, {"radio:jy mms", "radio:hs mms"}},
        {19, {"radio:z1 http:8080", "radio:z3 http:8080"}}, {20, {"radio:world http"}},
        {21, {"radio:one http", "radio:senod http", "radio:third http"}},
        {22, {"video:j5 mms"}}, {23, {"video:start mms"}}, {24, {"video:one mms", "video:sec mms"}},
        {25, albums},
    };
    // clang-format on
    for (const auto &[slot, entries] : table)
        QTest::newRow(qPrintable(QStringLiteral("slot %1").arg(slot))) << slot << entries;
}

// Collects the entries of one slot in the form radio:hk http:1042, in reading order, so the order
// within each expected list matters. The port is added only where the entry has one of its own:
// rtsp:554 and rtsp are different expectations, even though 554 is the usual RTSP port.
void CatalogueTest::slotsServeWhatTheyShould()
{
    QFETCH(int, slot);
    QStringList served;
    for (const auto &[window, entry] : allEntries())
        if (entry->address.slot == slot)
            served << windowTag(window) + ":" + entry->key + " " + entry->address.scheme +
                          (entry->address.port ? ":" + QString::number(*entry->address.port)
                                               : QString());
    QTEST(served, "entries");
}

// The number check backs the slot - 1 indexing used in this file. Addresses in 127.* stay on the
// machine, so the default table leads no entry to an outside host.
void CatalogueTest::defaultSlotsAreDistinctLoopbackHosts()
{
    QSet<QString> hosts;
    for (int i = 0; i < 25; ++i) {
        const ServerSlot &slot = serverSlots()[std::size_t(i)];
        QCOMPARE(slot.number, i + 1);
        QVERIFY(slot.host.startsWith(QStringLiteral("127.")));
        hosts << slot.host;
    }
    QCOMPARE(hosts.size(), 25);
}

void CatalogueTest::composeAddress_data()
{
    QTest::addColumn<WindowId>("window");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("address");
    // Expected addresses take their host from the table, so they hold whatever the default hosts
    // are; scheme, port and path are written out.
    const ServerSlotTable &s = serverSlots();
    const auto h = [&](int slot) { return s[std::size_t(slot - 1)].host; };
    // The path itself ends in :48984; no port may appear between the host and the path.
    QTest::newRow("colon in the path is not a port")
        << WindowId::RadioWindow << "am"
        << "rtsp://" + h(16) + "/live/D/1702/2110/v0001/reflector:48984";
    // Chinese characters are expected as they are, not percent-encoded.
    QTest::newRow("port and Chinese file name, unescaped")
        << WindowId::RadioWindow << "yy"
        << "rtsp://" + h(5) + ":6868/program/音乐酒吧.rm";
    QTest::newRow("Chinese folder") << WindowId::RadioWindow << "jn"
                                    << "rtsp://" + h(15) + "/music/12星座之歌/金牛座.ra";
    QTest::newRow("Chinese file over http")
        << WindowId::RadioWindow << "one"
        << "http://" + h(21) + "/36188voice1/36188rm/第一次亲密接触.rm";
    QTest::newRow("query kept exactly") << WindowId::AlbumWindow << "leyunv"
                                        << "http://" + h(25) + "/music/play_song.asp?alb_id=1174";
    QTest::newRow("pnm scheme kept") << WindowId::RadioWindow << "mh"
                                     << "pnm://" + h(6) + "/encoder/live.rm";
    // The port belongs to the entry, not to the slot: zgyyw and zggd on slot 2 have port 554, and
    // zglx must not take it over.
    QTest::newRow("same slot, one with port, one without")
        << WindowId::RadioWindow << "zglx"
        << "http://" + h(2) + "/ramgen/broadcast/BCC/encoder/hipop.rm";
    QTest::newRow("letter case of the path kept") << WindowId::RadioWindow << "jy"
                                                  << "mms://" + h(18) + "/NER-FM";
    QTest::newRow("video window shares the radio's address") << WindowId::VideoWindow << "j3"
                                                             << "http://" + h(13) + "/ch01_300.asx";
}

void CatalogueTest::composeAddress()
{
    QFETCH(WindowId, window);
    QFETCH(QString, key);
    QTEST(::composeAddress(entryOf(window, key).address), "address");
}

void CatalogueTest::anotherHostMovesEveryEntryOfItsSlot()
{
    // Only slot 13 differs from the default table, so an address can change only for an entry on
    // it.
    const ServerSlotTable moved = otherSlots(13, QStringLiteral("tv.example.org"));
    QStringList changed;
    for (const auto &[window, entry] : allEntries())
        if (::composeAddress(entry->address, moved) != ::composeAddress(entry->address))
            changed << windowTag(window) + ":" + entry->key;
    QCOMPARE(changed, QStringList({"radio:ch", "video:j2", "video:j3", "video:j4"}));
    // One address is checked whole, to show that scheme and path are kept when the host changes.
    QCOMPARE(::composeAddress(entryOf(WindowId::VideoWindow, "j2").address, moved),
             QStringLiteral("http://tv.example.org/ch02_300.asx"));
}

void CatalogueTest::findNode_data()
{
    QTest::addColumn<WindowId>("window");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    // The keys one and beyond each occur in two windows with different nodes behind them, so a
    // search that strayed into another window would be caught.
    QTest::newRow("radio one: drama part") << WindowId::RadioWindow << "one"
                                           << "entry"
                                           << "第一部";
    QTest::newRow("video one: episode") << WindowId::VideoWindow << "one"
                                        << "entry"
                                        << "第一集";
    QTest::newRow("radio beyond: action") << WindowId::RadioWindow << "beyond"
                                          << "action"
                                          << "BEYOND之夜－历代专辑";
    QTest::newRow("album beyond: group") << WindowId::AlbumWindow << "beyond"
                                         << "group"
                                         << "BEYOND专辑";
    QTest::newRow("nested group") << WindowId::RadioWindow << "diyic"
                                  << "group"
                                  << "第一次亲密接触广播剧";
    QTest::newRow("three levels down") << WindowId::VideoWindow << "sec"
                                       << "entry"
                                       << "第二集";
    QTest::newRow("inert item") << WindowId::AlbumWindow << "jingxi"
                                << "inert"
                                << "惊喜 ";
    // bj exists in this window, so a search that ignored letter case would find it.
    QTest::newRow("keys compare exactly") << WindowId::RadioWindow << "BJ"
                                          << "none"
                                          << "";
    QTest::newRow("key of another window") << WindowId::VideoWindow << "bj"
                                           << "none"
                                           << "";
    QTest::newRow("empty key") << WindowId::AlbumWindow << ""
                               << "none"
                               << "";
}

void CatalogueTest::findNode()
{
    QFETCH(WindowId, window);
    QFETCH(QString, key);
    QFETCH(QString, kind);
    const MenuNode *node = ::findNode(catalogueFor(window), key);
    // The none rows end here, as there is no node whose kind or caption could be read.
    if (kind == "none") {
        QVERIFY(!node);
        return;
    }
    QVERIFY(node);
    // Indexed by the variant's index(), so the names must stand in the order of MenuNode's
    // alternatives; reordering those means reordering this list.
    const char *kinds[] = {"group", "entry", "action", "inert"};
    QCOMPARE(QString::fromLatin1(kinds[node->index()]), kind);
    QTEST(node->caption(), "caption");
}

// No single rule turns the captions into the texts, so both are stored: the blank at the end goes
// for yongyuan and stays for erlou, and ch even names another country. Odd spellings and blanks
// are part of the expected values and must not be tidied.
void CatalogueTest::textsAreStoredNotDerived_data()
{
    QTest::addColumn<WindowId>("window");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("nowPlaying");
    const auto R = WindowId::RadioWindow, A = WindowId::AlbumWindow;
    QTest::newRow("star dropped") << R << "bj"
                                  << "北京音乐台 ★"
                                  << "北京音乐台";
    QTest::newRow("worded shorter") << R << "sh"
                                    << "上海东方广播电台流行音乐频率 ★"
                                    << "上海东方流行音乐台";
    QTest::newRow("a blank fewer") << R << "nt"
                                   << "NTCast -韩国"
                                   << "NTCast-韩国";
    QTest::newRow("another country, ASCII hyphen") << R << "ch"
                                                   << "CH1-avexnetTV－韩国 欧美"
                                                   << "CH1-avexnetTV-日本";
    QTest::newRow("other letter case") << R << "ja"
                                       << "JAPAN-A-RADIO－日本 ★"
                                       << "Japan-A-Radio－日本";
    QTest::newRow("words added") << R << "am"
                                 << "美国之音 ★"
                                 << "美国之音VOANews";
    QTest::newRow("trailing blank dropped") << A << "yongyuan"
                                            << "永远等待 "
                                            << "永远等待";
    QTest::newRow("trailing blank kept") << A << "erlou"
                                         << "二楼后座 "
                                         << "二楼后座 ";
    QTest::newRow("brackets kept") << A << "dadi"
                                   << "大地[国语] "
                                   << "大地[国语]";
    QTest::newRow("names its own album") << A << "qingjiang"
                                         << "请将手放开"
                                         << "请将手放开";
}

void CatalogueTest::textsAreStoredNotDerived()
{
    QFETCH(WindowId, window);
    QFETCH(QString, key);
    const CatalogueEntry &entry = entryOf(window, key);
    QTEST(entry.caption, "caption");
    // The text is an optional that has to be set, so the data rows may name radio and album
    // entries but no video ones.
    QTEST(*entry.nowPlayingText, "nowPlaying");
}

void CatalogueTest::menuOrder()
{
    // Covers one level only: the children of nested groups are not included.
    const auto captions = [](const std::vector<MenuNode> &nodes) {
        QStringList list;
        for (const MenuNode &node : nodes)
            list << node.caption();
        return list;
    };
    const auto &radio = catalogueFor(WindowId::RadioWindow).nodes;
    // If this fails the test returns here, so the fixed positions 0 and 3 below are used only when
    // the four nodes are in this order. The blank at the end of the last caption is part of it.
    QCOMPARE(captions(radio), QStringList({"音乐台", "英语台", "新闻台", "友情赠送★ "}));
    QCOMPARE(captions(std::get<MenuGroup>(radio[0]).children).last(), QStringLiteral("星座歌"));
    QCOMPARE(captions(std::get<MenuGroup>(radio[3]).children),
             QStringList({"音乐电视台", "BEYOND之夜－历代专辑", "第一次亲密接触广播剧"}));
    QCOMPARE(captions(catalogueFor(WindowId::VideoWindow).nodes),
             QStringList({"日本音乐电视台", "韩国电视台", "电视剧", "回到收音机"}));
    QCOMPARE(captions(catalogueFor(WindowId::AlbumWindow).nodes),
             QStringList({"BEYOND专辑", "回到Sonfel"}));
}

QTEST_GUILESS_MAIN(CatalogueTest)
#include "tst_catalogue.moc"
