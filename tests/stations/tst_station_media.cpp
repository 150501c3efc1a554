// The simulator's own file handling, checked on the media the build made and read back with
// ffprobe: ASF made live (broadcast header, clocks shifted for each pass), RealMedia packet
// times, WAV reading, and the HTTP request head and Range parsing of its servers.

#include "asf_stream.h"
#include "http_request.h"
#include "realmedia_times.h"
#include "wave_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reads a whole file from the media directory fixed at compile time. A file that cannot be opened
// aborts the run through qFatal, because the tests have nothing to check without it.
QByteArray mediaFile(const QString &name)
{
    QFile file(QDir(QStringLiteral(SONFEL_STATIONS_MEDIA)).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing %s: build the sonfel-stations-media target", qPrintable(file.fileName()));
    return file.readAll();
}

// The duration stays text, exactly as ffprobe printed it, and is empty when no format line came.
// Callers convert it themselves.
struct Probed {
    QString duration;
    QList<QPair<int, double>> packets; // stream index, presentation time
};

// What FFmpeg's own demuxer makes of the bytes.
Probed probe(const QByteArray &bytes, const QString &suffix)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("probe.") + suffix);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    // Closing flushes what QFile still buffers; ffprobe, a separate process, could otherwise read
    // a file cut short.
    file.close();
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("format=duration:packet=stream_index,pts_time"),
                   QStringLiteral("-of"), QStringLiteral("csv"), path});
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0)
        qFatal("ffprobe failed: %s", ffprobe.readAllStandardError().constData());
    Probed result;
    for (const QByteArray &line : ffprobe.readAllStandardOutput().split('\n')) {
        // The csv writer puts the section name first, so a packet line reads like "packet,0,0.020"
        // and the last line like "format,20.000". Packet lines with another number of fields are
        // skipped.
        const QList<QByteArray> f = line.trimmed().split(',');
        if (f.value(0) == "packet" && f.size() == 3)
            result.packets.append({f[1].toInt(), f[2].toDouble()});
        else if (f.value(0) == "format")
            result.duration = QString::fromLatin1(f.value(1));
    }
    return result;
}

// Header and two passes through the packets, the second shifted as the MMS server does.
QByteArray twoPasses(const AsfStream &stream)
{
    QByteArray out = stream.header;
    for (const QByteArray &packet : stream.packets)
        out += packet;
    // The loop variable is a copy on purpose: shiftAsfPacket() rewrites the packet in place, and
    // the stream is const.
    for (QByteArray packet : stream.packets) {
        if (!shiftAsfPacket(packet, stream.loopMilliseconds))
            qFatal("packet did not shift");
        out += packet;
    }
    return out;
}

} // namespace

class StationMediaTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void asfLoopsWithoutGoingBackInTime_data();
    void asfLoopsWithoutGoingBackInTime();
    void malformedAsfPacketsAreRefused_data();
    void malformedAsfPacketsAreRefused();
    void realMediaPacketsGetTheirTimes();
    void malformedRealMediaIsRefused_data();
    void malformedRealMediaIsRefused();
    void speechWave();
    void requestHeads_data();
    void requestHeads();
    void ranges_data();
    void ranges();
};

void StationMediaTest::asfLoopsWithoutGoingBackInTime_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("streams");
    QTest::newRow("WMA audio") << QStringLiteral("radio-yh.asf") << 1;
    QTest::newRow("WMV video with WMA") << QStringLiteral("video-j5.asf") << 2;
}

void StationMediaTest::asfLoopsWithoutGoingBackInTime()
{
    QFETCH(QString, file);
    QFETCH(int, streams);
    QString error;
    const std::optional<AsfStream> stream = asfStream(mediaFile(file), &error);
    QVERIFY2(stream, qPrintable(error));
    // The length of one pass is in milliseconds, so the media must last between 10 and 14 seconds.
    // The final check of this test multiplies it, and a wrong unit would show here first.
    QVERIFY(stream->loopMilliseconds > 10000 && stream->loopMilliseconds < 14000);
    QCOMPARE(stream->sendTimes.size(), stream->packets.size());

    // The data object still says one pass; only a broadcast header lets the demuxer read on.
    const Probed probed = probe(twoPasses(*stream), QStringLiteral("asf"));
    // Times are compared within one stream index, since packets of sound and picture are
    // interleaved and one stream may run ahead of the other. A step back of up to 0.2 s is
    // accepted: after 5.0 a packet at 4.85 passes and one at 4.7 fails.
    QHash<int, double> last;
    QHash<int, int> count;
    for (const auto &[index, pts] : probed.packets) {
        if (last.contains(index))
            QVERIFY2(pts > last[index] - 0.2,
                     qPrintable(QStringLiteral("stream %1 went back from %2 to %3")
                                    .arg(index)
                                    .arg(last[index])
                                    .arg(pts)));
        last[index] = pts;
        ++count[index];
    }
    QCOMPARE(last.size(), streams);
    // Each stream must reach nearly the end of the second pass. With a pass of 12000 ms the limit
    // is 22.8 s, while a demuxer that stopped after the first pass would end near 12 s.
    for (double end : std::as_const(last))
        QVERIFY2(end > 1.9 * stream->loopMilliseconds / 1000.0, qPrintable(QString::number(end)));
}

void StationMediaTest::malformedAsfPacketsAreRefused_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("only error correction") << QByteArray::fromHex("820000");
    QTest::newRow("cut in the send time") << QByteArray::fromHex("820000015d0000");
    // two payloads announced, none there
    QTest::newRow("payloads past the end") << QByteArray::fromHex("820000015d000000002e0082");
    // a payload claiming more bytes than the packet holds
    QTest::newRow("payload too long")
        << QByteArray::fromHex("820000015d000000002e008102010000000008160100001c0c0000ff7f");
}

void StationMediaTest::malformedAsfPacketsAreRefused()
{
    QFETCH(QByteArray, packet);
    // The packet is handed over as a copy so that the comparison below can show that a refused
    // packet is left byte for byte as it was, not half shifted.
    QByteArray copy = packet;
    QVERIFY(!shiftAsfPacket(copy, 1000));
    QCOMPARE(copy, packet);
    QVERIFY(!asfSendTime(packet));
}

void StationMediaTest::realMediaPacketsGetTheirTimes()
{
    const QByteArray original = mediaFile(QStringLiteral("radio-one.rm"));
    const Probed before = probe(original, QStringLiteral("rm"));
    // Without a fair number of packets, a last time of zero would prove nothing, as a lone first
    // packet rightly has time zero.
    QVERIFY(before.packets.size() > 100);
    QCOMPARE(before.packets.last().second, 0.0); // the muxer's fault this works around

    QString error;
    const std::optional<QByteArray> fixed = withPacketTimes(original, &error);
    QVERIFY2(fixed, qPrintable(error));
    const Probed after = probe(*fixed, QStringLiteral("rm"));
    QCOMPARE(after.packets.size(), before.packets.size());
    // Packets are 20 ms apart, so packet 50 belongs at 1.000 s. The tolerance of 1.5 ms leaves
    // room for times rounded to milliseconds but not for being one packet off.
    for (qsizetype i = 0; i < after.packets.size(); ++i)
        QVERIFY2(qAbs(after.packets[i].second - 0.02 * double(i)) < 0.0015,
                 qPrintable(QString::number(after.packets[i].second)));
    QVERIFY2(qAbs(after.duration.toDouble() - 20.0) < 0.2, qPrintable(after.duration));
}

void StationMediaTest::malformedRealMediaIsRefused_data()
{
    const QByteArray good = mediaFile(QStringLiteral("radio-senod.rm"));
    // The damaged files below are cut or changed relative to the tag of the data chunk, so they
    // stay valid up to the spot under test.
    const qsizetype data = good.indexOf("DATA");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("not RealMedia") << QByteArray("RIFF....WAVE");
    QTest::newRow("cut inside the packets") << good.left(data + 100);
    QTest::newRow("no data chunk") << good.left(data);
    QByteArray badVersion = good;
    // The data chunk header takes 18 bytes (tag 4, size 4, version 2, packet count 4, next chunk
    // 4), so offset 18 is the first byte of the first packet's version. The change lands in the
    // copy and leaves the good bytes alone.
    badVersion[data + 18] = 7;
    QTest::newRow("unknown packet version") << badVersion;
}

void StationMediaTest::malformedRealMediaIsRefused()
{
    QFETCH(QByteArray, file);
    QString error;
    QVERIFY(!withPacketTimes(file, &error));
    // A refusal must come with a reason, not just an empty result.
    QVERIFY(!error.isEmpty());
}

void StationMediaTest::speechWave()
{
    const std::optional<Pcm> pcm = readWave(mediaFile(QStringLiteral("radio-bj.wav")));
    QVERIFY(pcm);
    QCOMPARE(pcm->rate, 22050);
    // a spoken station name: a second or more, not silence
    QVERIFY(pcm->samples.size() > 2 * 22050);
    // Samples are 16-bit, so the size check above, 44100 bytes, stands for one second at 22050 Hz,
    // and the loop below runs to half the byte count.
    const auto *s = reinterpret_cast<const qint16 *>(pcm->samples.constData());
    int loudest = 0;
    // Widening to int before taking the absolute value matters for -32768, whose positive
    // counterpart does not fit in 16 bits.
    for (qsizetype i = 0; i < pcm->samples.size() / 2; ++i)
        loudest = qMax(loudest, qAbs(int(s[i])));
    QVERIFY(loudest > 3000);
    QVERIFY(!readWave("RIFF\x24\0\0\0WAVEdata"));
    QVERIFY(!readWave(QByteArray()));
}

void StationMediaTest::requestHeads_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("pragma");
    QTest::newRow("percent-encoded Chinese")
        << QByteArray("GET /36188voice1/36188rm/%E7%AC%AC%E4%B8%80%E6%AC%A1.rm HTTP/1.1\r\n"
                      "Host: x\r\n\r\n")
        << true << QStringLiteral("/36188voice1/36188rm/第一次.rm").toUtf8() << QByteArray();
    QTest::newRow("query kept") << QByteArray(
                                       "GET /music/play_song.asp?alb_id=859 HTTP/1.0\r\n\r\n")
                                << true << QByteArray("/music/play_song.asp?alb_id=859")
                                << QByteArray();
    QTest::newRow("absolute form, proxies")
        << QByteArray("GET http://127.48.0.1/script/live.ram HTTP/1.1\r\n\r\n") << true
        << QByteArray("/script/live.ram") << QByteArray();
    // Header names match in any case, and repeated lines are joined with a comma and a space in
    // the order they arrived.
    QTest::newRow("two Pragma lines, any case")
        << QByteArray("GET /class HTTP/1.0\r\npragma: no-cache\r\nPRAGMA: xPlayStrm=1\r\n\r\n")
        << true << QByteArray("/class") << QByteArray("no-cache, xPlayStrm=1");
    QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << false << QByteArray()
                                << QByteArray();
    QTest::newRow("relative target")
        << QByteArray("GET x HTTP/1.0\r\n\r\n") << false << QByteArray() << QByteArray();
    QTest::newRow("header without colon")
        << QByteArray("GET / HTTP/1.0\r\nbroken\r\n\r\n") << false << QByteArray() << QByteArray();
}

void StationMediaTest::requestHeads()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, valid);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, pragma);
    const std::optional<HttpRequest> request = parseRequestHead(head);
    QCOMPARE(bool(request), valid);
    // A refused head has no path or headers to compare, so the row is finished once the refusal
    // matches the expectation.
    if (!request)
        return;
    QCOMPARE(request->path, path);
    QCOMPARE(request->header("Pragma"), pragma);
}

void StationMediaTest::ranges_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("outcome"); // 0 whole body, 1 range, 2 unsatisfiable
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("last");
    // The rows assume a body of 1000 bytes, whose last valid offset is 999. Hence a suffix of 200
    // starts at 800, an end of 5000 is clipped to 999, and a start of 1000 is already one past the
    // end.
    QTest::newRow("none") << QByteArray() << 0 << 0LL << 0LL;
    QTest::newRow("from") << QByteArray("bytes=100-") << 1 << 100LL << 999LL;
    QTest::newRow("between") << QByteArray("bytes=10-19") << 1 << 10LL << 19LL;
    QTest::newRow("past the end clipped") << QByteArray("bytes=990-5000") << 1 << 990LL << 999LL;
    QTest::newRow("suffix") << QByteArray("bytes=-200") << 1 << 800LL << 999LL;
    QTest::newRow("start beyond the end") << QByteArray("bytes=1000-") << 2 << 0LL << 0LL;
    // From here on the header is one the parser does not act on, and the expected outcome is the
    // whole body, not an error.
    QTest::newRow("backwards") << QByteArray("bytes=20-10") << 0 << 0LL << 0LL;
    QTest::newRow("several ranges") << QByteArray("bytes=0-1,5-6") << 0 << 0LL << 0LL;
    QTest::newRow("other unit") << QByteArray("items=0-1") << 0 << 0LL << 0LL;
}

void StationMediaTest::ranges()
{
    QFETCH(QByteArray, value);
    QFETCH(int, outcome);
    QFETCH(qint64, first);
    QFETCH(qint64, last);
    const auto range = requestedRange(value, 1000);
    // The result is an optional inside an optional. An empty outer one means the header is ignored
    // (0), a filled outer with an empty inner one means unsatisfiable (2), and both filled means a
    // usable range (1).
    QCOMPARE(range ? (*range ? 1 : 2) : 0, outcome);
    // The zeros in the rows with other outcomes are not compared, as there are no bounds to read
    // then.
    if (outcome == 1) {
        QCOMPARE((*range)->first, first);
        QCOMPARE((*range)->last, last);
    }
}

QTEST_GUILESS_MAIN(StationMediaTest)
#include "tst_station_media.moc"
