// What FFmpeg may open for each scheme: an address never reaches a protocol it did not name,
// and nothing may listen.

#include "stream_options.h"

#include <QtTest>

// Checks the option strings that streamOptionsFor builds for an address and a timeout. Qt Test
// runs each _data function first and then calls the test of the same name once per row. One table
// fixes how long a stream is probed; the other fixes the protocol list, which must appear both in
// the stream and in the demuxer options. The results are compared as text, so a change of order or
// of number format fails as well.
class StreamOptionsTest : public QObject {
    Q_OBJECT

private slots:
    void allowsOnlyItsOwnProtocols_data();
    void allowsOnlyItsOwnProtocols();
    void probesWhereNothingIsDeclared_data();
    void probesWhereNothingIsDeclared();
};

void StreamOptionsTest::probesWhereNothingIsDeclared_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("probeInfo");
    QTest::addColumn<QString>("analyzeSeconds");
    // Raw ADTS and MPEG audio over http declare nothing; MP3 over RTP needs its clock probed.
    QTest::newRow("http, briefly") << "http://host/live.aac"
                                   << "auto"
                                   << "0.1";
    QTest::newRow("https, briefly") << "https://host/live"
                                    << "auto"
                                    << "0.1";
    QTest::newRow("rtsp, briefly") << "rtsp://host/live.mp3"
                                   << "auto"
                                   << "0.1";
    // An ASF header declares its streams.
    QTest::newRow("mms over http, unprobed") << "mmsh://host/live"
                                             << "nostreams"
                                             << "0";
    QTest::newRow("mms over tcp, unprobed") << "mmst://host/live"
                                            << "nostreams"
                                            << "0";
    // The 0 seconds also stand in the mms rows, but beside nostreams; here probeInfo stays auto,
    // so both columns are needed to tell the two cases apart.
    QTest::newRow("anything else, mpv's own") << "file:///x"
                                              << "auto"
                                              << "0";
}

void StreamOptionsTest::probesWhereNothingIsDeclared()
{
    QFETCH(QString, url);
    QFETCH(QString, probeInfo);
    QFETCH(QString, analyzeSeconds);
    const StreamOptions options = streamOptionsFor(url, 8000);
    QCOMPARE(options.probeInfo, probeInfo);
    QCOMPARE(options.analyzeSeconds, analyzeSeconds);
}

void StreamOptionsTest::allowsOnlyItsOwnProtocols_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("allowed");
    QTest::addColumn<QStringList>("demuxer"); // further demuxer options
    const QStringList web{"http", "https", "tls", "tcp", "crypto", "httpproxy"};
    QTest::newRow("http") << "http://host/live.mp3" << web << QStringList{};
    QTest::newRow("https, any letter case") << "HTTPS://host/a.pls" << web << QStringList{};
    QTest::newRow("mms over http")
        << "mmsh://host/live" << QStringList{"mmsh", "http", "tcp"} << QStringList{};
    QTest::newRow("mms over tcp") << "mmst://host/live" << QStringList{"mmst", "tcp"}
                                  << QStringList{};
    // With rtsp_transport=tcp the media comes through the RTSP connection itself, so the list can
    // do without udp and rtp.
    QTest::newRow("rtsp, interleaved on its own connection")
        << "rtsp://host:554/live.ra" << QStringList{"rtsp", "tcp"}
        << QStringList{"rtsp_transport=tcp"};
    QTest::newRow("anything else opens nothing")
        << "file:///etc/passwd" << QStringList{"none"} << QStringList{};
    // A null address still gets a list, written [none], rather than an option left out.
    QTest::newRow("no address yet") << QString() << QStringList{"none"} << QStringList{};
}

void StreamOptionsTest::allowsOnlyItsOwnProtocols()
{
    QFETCH(QString, url);
    QFETCH(QStringList, allowed);
    QFETCH(QStringList, demuxer);
    const StreamOptions options = streamOptionsFor(url, 8000);
    // The brackets hold the list together, since commas also separate the options from each other.
    const QString list = QStringLiteral("protocol_whitelist=[%1]").arg(allowed.join(u','));
    // The 8000 passed in is expected back multiplied by 1000, as 8000000.
    QCOMPARE(options.stream, QStringLiteral("timeout=8000000,") + list);
    // The keyframe index is bounded on every stream (a live one would fill 1 MiB of it).
    QCOMPARE(options.demuxer,
             (QStringList{"indexmem=65536"} + demuxer + QStringList{list}).join(u','));
    // The comparisons above already fix both strings, so this loop catches a table row that itself
    // lists a forbidden protocol. The pattern wants a bracket or comma on both sides, so only
    // whole names match.
    for (const char *never : {"udp", "rtp", "file", "data", "pipe", "unix"})
        QVERIFY2(!options.stream.contains(QRegularExpression(
                     QStringLiteral("[\\[,]%1[\\],]").arg(QLatin1String(never)))) &&
                     !options.demuxer.contains(QRegularExpression(
                         QStringLiteral("[\\[,]%1[\\],]").arg(QLatin1String(never)))),
                 never);
}

QTEST_APPLESS_MAIN(StreamOptionsTest)
#include "tst_stream_options.moc"
