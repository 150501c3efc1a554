// What sonfel-catalogue prints: one line per node, nine TAB-separated columns.

#include "catalogue_listing.h"
#include "server_slots.h"

#include <QtTest>

// Tests the listing text as a whole and by sampled lines. Both tests get their lines from lines(),
// which builds the listing afresh and cuts it at line feeds, so nothing carries over between them.
// One pins counts and four positions, the other looks for exact lines wherever they stand.
class CatalogueListingTest : public QObject {
    Q_OBJECT
private slots:
    void oneLinePerNodeInMenuOrder();
    void rows_data();
    void rows();
};

namespace {
QStringList lines()
{
    QStringList all = catalogueListing().split(QLatin1Char('\n'));
    Q_ASSERT(all.last().isEmpty()); // every line ends in '\n', the last included
    // The empty piece after the last line feed would otherwise make 78 lines and fail the tab
    // count.
    all.removeLast();
    return all;
}
} // namespace

void CatalogueListingTest::oneLinePerNodeInMenuOrder()
{
    const QStringList all = lines();
    QCOMPARE(all.size(), 77);
    QVERIFY(!catalogueListing().contains(QLatin1Char('\r')));
    for (const QString &line : all)
        QCOMPARE(line.count(QLatin1Char('\t')), 8);
    QVERIFY(all.first().startsWith(QStringLiteral("radio\t1\tgroup\tmusic\t")));
    // Indexes count from 0: the 46th line is still radio and the 47th opens video, so a node
    // gained or lost earlier shows here.
    QVERIFY(all[45].startsWith(QStringLiteral("radio\t3\tentry\tthird\t")));
    QVERIFY(all[46].startsWith(QStringLiteral("video\t1\tgroup\tjapan\t")));
    QVERIFY(all.last().startsWith(QStringLiteral("album\t1\taction\tover\t")));
}

void CatalogueListingTest::rows_data()
{
    QTest::addColumn<QString>("line");
    // Slots count from 1: host(15) reads element 14. Slot 0 would wrap to a huge index.
    const auto host = [](int slot) { return serverSlots()[std::size_t(slot - 1)].host; };
    QTest::newRow("group, caption with trailing blank")
        << "radio\t1\tgroup\ttv\t友情赠送★ \t\t\t\t";
    QTest::newRow("entry three deep") << "radio\t3\tentry\tjn\t金牛座\t金牛座\taudio\trtsp://" +
                                             host(15) + "/music/12星座之歌/金牛座.ra\t";
    QTest::newRow("radio video entry")
        << "radio\t2\tentry\tch\tCH1-avexnetTV－韩国 欧美\tCH1-avexnetTV-日本\tvideo\thttp://" +
               host(13) + "/ch01_300.asx\t";
    QTest::newRow("action with target")
        << "radio\t2\taction\tbeyond\tBEYOND之夜－历代专辑\t\t\t\talbum";
    QTest::newRow("video entry has no text")
        << "video\t3\tentry\tone\t第一集\t\tvideo\tmms://" + host(24) + "/fems/01.avi\t";
    QTest::newRow("bar command") << "video\t1\taction\tup\t回到收音机\t\t\t\tradio";
    QTest::newRow("inert item") << "album\t2\tinert\tjingxi\t惊喜 \t\t\t\t";
    QTest::newRow("album text with trailing blank")
        << "album\t2\tentry\terlou\t二楼后座 \t二楼后座 \taudio\thttp://" + host(25) +
               "/music/play_song.asp?alb_id=885\t";
}

void CatalogueListingTest::rows()
{
    QFETCH(QString, line);
    // Whole lines are compared, so a lost trailing blank or tab fails.
    QVERIFY2(lines().contains(line), qPrintable(line));
}

QTEST_GUILESS_MAIN(CatalogueListingTest)
#include "tst_catalogue_listing.moc"
