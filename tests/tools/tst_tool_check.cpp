// sonfel-check as a deployer runs it, in a private network: against the station simulator every
// catalogue entry plays and says how soon; against a slot table of hosts nothing serves every
// entry fails with its reason, the same however many entries are checked at once; the keys given
// choose the entries; a bad table or key is refused.

#include "catalogue.h"
#include "private_network.h"
#include "stations_process.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct CheckOutput {
    // check() gives -1 for a run that crashed or was killed, which matches none of the codes the
    // tests expect (0, 1 and 2).
    int exitCode = -1;
    // Eight cells a row: 0 window, 1 key, 2 caption, 3 address, 4 result, 5 reason, 6 time to
    // sound, 7 title; a failed entry has no time.
    QList<QStringList> rows; // TSV rows after the header
    QString errors;
};

// Counted from the catalogue itself, so the expected number of rows follows its data. Groups,
// actions and inert items do not count: with the numbers in tst_catalogue.cpp that is 38 radio, 7
// video and 16 album entries, 61 in all.
int catalogueEntries()
{
    int count = 0;
    for (WindowId window : {WindowId::RadioWindow, WindowId::VideoWindow, WindowId::AlbumWindow})
        forEachNode(catalogueFor(window).nodes, [&](const MenuNode &node, int) {
            count += std::holds_alternative<CatalogueEntry>(node) ? 1 : 0;
        });
    return count;
}

} // namespace

// One simulator serves the whole run, from initTestCase() to cleanupTestCase(). check() runs the
// program once and parses its output; writeTable() supplies the slot tables that lead it away from
// the simulator.
class ToolCheckTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyEntryPlaysFromTheSimulator();
    void everyEntryFailsWhereNothingServes();
    void reasonsDoNotDependOnHowManyRunAtOnce_data();
    void reasonsDoNotDependOnHowManyRunAtOnce();
    void checksTheKeysGiven_data();
    void checksTheKeysGiven();
    void refusesABadCommandLine_data();
    void refusesABadCommandLine();
    void answersHelp();

private:
    CheckOutput check(const QStringList &arguments);
    QString writeTable(const QString &name, const QByteArray &text);

    StationsProcess m_stations;
    QTemporaryDir m_dir;
};

void ToolCheckTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(m_stations.start(&error), qPrintable(error));
}

void ToolCheckTest::cleanupTestCase()
{
    QString error;
    QVERIFY2(m_stations.stop(SIGTERM, &error), qPrintable(error));
}

CheckOutput ToolCheckTest::check(const QStringList &arguments)
{
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(SONFEL_CHECK), QStringList{"--tsv"} + arguments);
    // This wait runs the event loop, so the QTcpServers of SilentHosts, which live in this
    // process, can go on accepting while the program runs; waitForFinished() would not do that.
    // After 240 s the program is killed.
    if (!finished.wait(240000)) {
        process.kill();
        process.waitForFinished();
    }
    CheckOutput out;
    out.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    out.errors = QString::fromUtf8(process.readAllStandardError());
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput())
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first line is dropped only when it is the header, so output without one loses no row.
    if (!lines.isEmpty() && lines.first().startsWith(QLatin1String("window\tkey\t")))
        lines.removeFirst();
    // Empty cells are kept here, unlike the empty lines above, so that the columns keep their
    // places when an entry has no reason or no time.
    for (const QString &line : lines)
        out.rows << line.split(QLatin1Char('\t'));
    return out;
}

// Returns an empty path when the table could not be written whole. The file is closed, and so
// flushed, on return, before the program is started with it. A second table of the same name
// replaces the first.
QString ToolCheckTest::writeTable(const QString &name, const QByteArray &text)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return path;
}

void ToolCheckTest::everyEntryPlaysFromTheSimulator()
{
    const CheckOutput out = check({"--jobs", "6"});
    QCOMPARE(out.rows.size(), catalogueEntries());
    // Failures are gathered so that one run names every entry that did not play, along with the
    // program's error output.
    QStringList failed;
    for (const QStringList &row : out.rows) {
        QCOMPARE(row.size(), 8);
        if (row[4] != QLatin1String("played") || !row[6].endsWith(QLatin1String(" ms")))
            failed << row.join(QLatin1Char(' '));
    }
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join('\n') + '\n' + out.errors));
    QCOMPARE(out.exitCode, 0);
    // The Shoutcast station announces its title in the stream (ICY).
    const auto hk = std::find_if(out.rows.begin(), out.rows.end(), [](const QStringList &row) {
        return row[0] == QLatin1String("radio") && row[1] == QLatin1String("hk");
    });
    QVERIFY(hk != out.rows.end());
    QVERIFY2(!(*hk)[7].isEmpty(), qPrintable(hk->join(' ')));
}

void ToolCheckTest::everyEntryFailsWhereNothingServes()
{
    QByteArray table = "# hosts in the simulator's network that nothing listens on\n";
    for (int slot = 1; slot <= 25; ++slot)
        table += QByteArray::number(slot) + " 127.99.0." + QByteArray::number(slot) + "\n";
    const QString path = writeTable(QStringLiteral("dead-slots.txt"), table);
    QVERIFY(!path.isEmpty());
    const CheckOutput out = check({"--slots", path});
    QCOMPARE(out.rows.size(), catalogueEntries());
    for (const QStringList &row : out.rows) {
        QCOMPARE(row.size(), 8);
        QVERIFY2(row[3].contains(QLatin1String("127.99.0.")), qPrintable(row.join(' ')));
        QCOMPARE(row[4], QStringLiteral("failed"));
        QVERIFY2(!row[5].isEmpty() && row[6].isEmpty(), qPrintable(row.join(' ')));
    }
    // 1 means that entries failed, where 0 means that all played and 2 that the command line was
    // refused.
    QCOMPARE(out.exitCode, 1);
}

// Hosts that never answer, on the private network: one accepts every connection and never says
// a word; at the other the connect itself is never answered (its queue of connections is full,
// so the kernel drops every new one).
class SilentHosts {
public:
    bool acceptAndKeepQuiet(const QString &host, quint16 port)
    {
        auto server = std::make_unique<QTcpServer>();
        if (!server->listen(QHostAddress(host), port))
            return false;
        m_servers.push_back(std::move(server)); // what it accepts waits, unread, in it
        return true;
    }
    bool neverConnect(const QString &host, quint16 port)
    {
        auto server = std::make_unique<QTcpServer>();
        // Has to come before listen(), which hands the size to the kernel.
        server->setListenBacklogSize(0);
        if (!server->listen(QHostAddress(host), port))
            return false;
        // Otherwise the event loop would take the first filler out of the queue and make room for
        // another connection.
        server->pauseAccepting();
        // Linux lets one connection wait even at a backlog of 0. The first filler takes that place
        // and is waited for; the second is not expected to get through, so its outcome is not
        // looked at.
        for (int i = 0; i < 2; ++i) {
            m_fillers.push_back(std::make_unique<QTcpSocket>());
            m_fillers.back()->connectToHost(QHostAddress(host), port);
        }
        if (!m_fillers.front()->waitForConnected(2000))
            return false;
        m_servers.push_back(std::move(server));
        return true;
    }

private:
    // Both lists keep their sockets open for as long as the object lives; closing a server would
    // turn silence into refusal.
    std::vector<std::unique_ptr<QTcpServer>> m_servers;
    std::vector<std::unique_ptr<QTcpSocket>> m_fillers;
};

void ToolCheckTest::reasonsDoNotDependOnHowManyRunAtOnce_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("reason"); // of every row, but of a host named in the next column
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("hostReason");
    // Every host refuses, but slot 1's name does not resolve.
    QByteArray refusing = "1 nowhere.invalid\n";
    for (int slot = 2; slot <= 25; ++slot)
        refusing += QByteArray::number(slot) + " 127.99.0." + QByteArray::number(slot) + "\n";
    // No keys means every entry of the catalogue. Names under .invalid are reserved and do not
    // resolve.
    QTest::newRow("refused, one name unresolved")
        << refusing << QStringList() << QStringLiteral("连接被拒绝")
        << QStringLiteral("nowhere.invalid") << QStringLiteral("找不到服务器");
    // Slots 16 (rtsp) and 18 (mms, rolled over through three transports) accept and never
    // answer; at slots 6 (pnm) and 20 (http) no connect is answered.
    QByteArray silent;
    for (int slot = 1; slot <= 25; ++slot)
        silent += QByteArray::number(slot) + " 127.97.0." + QByteArray::number(slot) + "\n";
    // am is on slot 16, jy on 18, mh on 6 and world on 20. No host is named, so the one reason
    // holds for all four rows.
    QTest::newRow("hosts that never answer")
        << silent << QStringList{"radio:am", "radio:jy", "radio:mh", "radio:world"}
        << QStringLiteral("连接超时") << QString() << QString();
}

void ToolCheckTest::reasonsDoNotDependOnHowManyRunAtOnce()
{
    QFETCH(QByteArray, table);
    QFETCH(QStringList, keys);
    QFETCH(QString, reason);
    QFETCH(QString, host);
    QFETCH(QString, hostReason);
    // Set up for both data rows, though only the second one's table points at 127.97.0.x. As a
    // local it frees its ports before the next row listens on them again.
    SilentHosts silent;
    for (const quint16 port : {80, 554, 1755})
        QVERIFY(silent.acceptAndKeepQuiet(QStringLiteral("127.97.0.16"), port) &&
                silent.acceptAndKeepQuiet(QStringLiteral("127.97.0.18"), port));
    QVERIFY(silent.neverConnect(QStringLiteral("127.97.0.6"), 554));
    QVERIFY(silent.neverConnect(QStringLiteral("127.97.0.20"), 80));
    const QString path = writeTable(QStringLiteral("slots.txt"), table);
    QVERIFY(!path.isEmpty());
    const CheckOutput one = check(QStringList{"--slots", path, "--jobs", "1"} + keys);
    const CheckOutput many = check(QStringList{"--slots", path, "--jobs", "16"} + keys);
    QCOMPARE(one.rows.size(), keys.isEmpty() ? catalogueEntries() : keys.size());
    QCOMPARE(many.rows.size(), one.rows.size());
    for (qsizetype i = 0; i < one.rows.size(); ++i) {
        const QStringList &row = one.rows[i];
        QCOMPARE(row.size(), 8);
        // contains() is true for an empty string, so without the first test a data row that names
        // no host would expect hostReason everywhere.
        const QString expected = !host.isEmpty() && row[3].contains(host) ? hostReason : reason;
        QVERIFY2(row[5] == expected, qPrintable(row.join(' ')));
        // The order of the rows must not depend on the number of jobs. The time is not compared,
        // since it may differ between runs.
        QCOMPARE(many.rows[i].mid(0, 4), row.mid(0, 4)); // the same entry
        QVERIFY2(many.rows[i][5] == row[5], qPrintable(many.rows[i].join(' ')));
    }
}

void ToolCheckTest::checksTheKeysGiven_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("rows"); // window:key of each row, in menu order
    QTest::newRow("one window's key") << QStringList{"video:one"} << QStringList{"video:one"};
    QTest::newRow("a key of two windows")
        << QStringList{"one"} << QStringList{"radio:one", "video:one"};
    QTest::newRow("menu order whatever the order given")
        << QStringList{"album:dadi", "hk"} << QStringList{"radio:hk", "album:dadi"};
}

void ToolCheckTest::checksTheKeysGiven()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, rows);
    const CheckOutput out = check(keys);
    QStringList seen;
    for (const QStringList &row : out.rows) {
        // value() yields an empty string for a cell that is not there, so a short row fails the
        // comparison and does not stop the program.
        seen << row.value(0) + ':' + row.value(1);
        QCOMPARE(row.value(4), QStringLiteral("played"));
    }
    QCOMPARE(seen, rows);
    QCOMPARE(out.exitCode, 0);
}

void ToolCheckTest::refusesABadCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown key") << QStringList{"nosuchkey"} << "no catalogue entry has the key";
    QTest::newRow("bad jobs") << QStringList{"--jobs", "0"} << "bad value for --jobs";
    QTest::newRow("slot missing") << QStringList{"--slots", "@1 127.0.0.1\n"}
                                  << "not every slot from 1 to 25";
    // The number between the colons is the line of the table that is refused, here the second.
    QTest::newRow("slot twice") << QStringList{"--slots", "@1 a.example\n1 b.example\n"}
                                << ":2: slot 1 is given twice";
    QTest::newRow("host with a path")
        << QStringList{"--slots", "@1 a.example/x\n"} << ":1: expected 'number host'";
    // Larger than a 32-bit integer holds (2147483647); the message must still quote the number as
    // written.
    QTest::newRow("slot number too large for a number")
        << QStringList{"--slots", "@99999999999 a.example\n"}
        << ":1: slot 99999999999 is not between 1 and 25";
}

void ToolCheckTest::refusesABadCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // "@text" stands for a slot table file holding text.
    for (QString &argument : arguments)
        if (argument.startsWith(QLatin1Char('@')))
            argument = writeTable(QStringLiteral("table.txt"), argument.mid(1).toUtf8());
    const CheckOutput out = check(arguments);
    QCOMPARE(out.exitCode, 2);
    QVERIFY(out.rows.isEmpty());
    QVERIFY2(out.errors.contains(message), qPrintable(out.errors));
}

void ToolCheckTest::answersHelp()
{
    // Started directly, since check() would add --tsv.
    QProcess process;
    process.start(QStringLiteral(SONFEL_CHECK), {QStringLiteral("--help")});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(process.readAllStandardOutput().startsWith("usage: sonfel-check"));
}

int main(int argc, char **argv)
{
    QString error;
    // Comes before the application object and before a server or child process is started, so a
    // failure here ends the program with 1 and no test runs outside the private network.
    if (!enterPrivateNetwork(&error)) {
        std::fprintf(stderr, "tst_tool_check: %s\n", qPrintable(error));
        return 1;
    }
    QCoreApplication app(argc, argv);
    ToolCheckTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tool_check.moc"
