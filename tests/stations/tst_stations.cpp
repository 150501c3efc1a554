// The station simulator against real clients, in a private network: every entry address of
// the three catalogues, followed through its metafiles with Qt Network as the radio does, gives
// the right kind of stream under its own name (ffprobe, MMS over HTTP and TCP) and at least a
// second of decoded audio carrying that stream's own tone (mpv). Also: every server listens once
// "ready" is printed, ICY titles change, unknown addresses are refused, and SIGTERM and SIGINT end
// it cleanly.

#include "catalogue.h"
#include "private_network.h"
#include "server_slots.h"
#include "station_plan.h"
#include "stations_process.h"
#include "tone_meter.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <deque>
#include <functional>

namespace {

// At 8000 samples a second frequencies up to 4000 Hz can be represented, which covers the 200 to
// 3000 Hz that the plan's tones are held to. Two bytes a sample make 16000 bytes a second.
constexpr int DecodeRate = 8000;
// Upper limit on client processes running at the same time in ProcessPool.
constexpr int Parallel = 12;

// Unlike a route lookup key this keeps the scheme, from which probeAndDecode() derives the
// protocol to search the plan for.
struct Address {
    QString scheme;
    QString host;
    int port = 0;
    QByteArray path;
};

std::optional<Address> split(const QString &address)
{
    // Split by pattern so that the path stays as written, Chinese and colons included. The port is
    // optional but the path is not: without a slash after the host there is no match and the
    // result is empty.
    static const QRegularExpression form(QStringLiteral("^(\\w+)://([^/:]+)(?::(\\d+))?(/.*)$"));
    const QRegularExpressionMatch m = form.match(address);
    if (!m.hasMatch())
        return std::nullopt;
    const QString scheme = m.captured(1);
    const int defaultPort =
        scheme == QLatin1String("rtsp") || scheme == QLatin1String("pnm") ? 554 : 80;
    return Address{scheme, m.captured(2),
                   m.captured(3).isEmpty() ? defaultPort : m.captured(3).toInt(),
                   m.captured(4).toUtf8()};
}

// What a player opens: pnm is reached over RTSP, and FFmpeg's mms is mmsh first.
QString forFfmpeg(const QString &address)
{
    if (address.startsWith(QStringLiteral("pnm://")))
        return QStringLiteral("rtsp://") + address.mid(6);
    if (address.startsWith(QStringLiteral("mms://")))
        return QStringLiteral("mmsh://") + address.mid(6);
    return address;
}

// One catalogue entry on its way through the test. expectationsFor() fills in what should be
// found, resolveMetafiles() adds the streams behind the address, and both it and probeAndDecode()
// append problems. The rows of the test then just read the result.
struct Entry {
    QString name; // window and key
    QString address;
    QString metafileType;    // expected content type family at the address, empty for a stream
    QString referenceScheme; // scheme of the addresses inside the metafile
    QStringList codecs;      // what ffprobe must find in the final stream
    QStringList finals;      // filled in: the streams behind the address
    QStringList problems;
};

// The expectations come from the catalogue alone, by window, scheme and shape of the path.
Entry expectationsFor(WindowId window, const CatalogueEntry &e)
{
    Entry entry;
    // Later tests pick entries by this name, by the prefix "album " or the whole "radio hk", so
    // the wording and the space are more than decoration.
    entry.name = (window == WindowId::RadioWindow   ? QStringLiteral("radio ")
                  : window == WindowId::VideoWindow ? QStringLiteral("video ")
                                                    : QStringLiteral("album ")) +
                 e.key;
    entry.address = composeAddress(e.address);
    const QString &scheme = e.address.scheme;
    const QString &path = e.address.path;
    const QStringList wmv{QStringLiteral("wmv2"), QStringLiteral("wmav2")};
    if (scheme == QLatin1String("rtsp") || scheme == QLatin1String("pnm")) {
        entry.codecs = {QStringLiteral("opus")};
    } else if (scheme == QLatin1String("mms")) {
        // The same scheme carries sound and picture in the video window and sound alone elsewhere,
        // so the window decides how many codecs to expect.
        entry.codecs = window == WindowId::VideoWindow ? wmv : QStringList{QStringLiteral("wmav2")};
    } else if (path.endsWith(QStringLiteral(".asx"))) {
        entry.metafileType = QStringLiteral("video/x-ms-asf");
        entry.referenceScheme = QStringLiteral("mms");
        entry.codecs = wmv;
    } else if (path.endsWith(QStringLiteral(".pls"))) {
        entry.metafileType = QStringLiteral("audio/x-scpls");
        entry.referenceScheme = QStringLiteral("http");
        entry.codecs = {QStringLiteral("mp3")};
    } else if (path.endsWith(QStringLiteral(".rpm"))) {
        entry.metafileType = QStringLiteral("audio/x-pn-realaudio-plugin");
        entry.referenceScheme = QStringLiteral("http");
        entry.codecs = {QStringLiteral("ra_144")};
    } else if (path.endsWith(QStringLiteral(".rm")) &&
               !path.startsWith(QStringLiteral("/ramgen/"))) {
        // The address is the media file itself. Leaving metafileType empty tells
        // resolveMetafiles() to look for RealMedia bytes instead of references.
        entry.codecs = {QStringLiteral("ra_144")};
    } else {
        // .ram, /ramgen/ and the album page
        entry.metafileType = QStringLiteral("audio/x-pn-realaudio");
        entry.referenceScheme = QStringLiteral("rtsp");
        entry.codecs = {QStringLiteral("opus")};
    }
    return entry;
}

// Chooses the parser by the content type the server sent, not by the path, as a client would.
QStringList referencesIn(const QByteArray &body, const QString &type)
{
    const QString text = QString::fromUtf8(body);
    QStringList found;
    if (type == QLatin1String("audio/x-scpls")) {
        // The lazy group with trailing white space outside it keeps a carriage return at the end
        // of the line out of the address.
        static const QRegularExpression file(QStringLiteral("^File\\d+=(.+?)\\s*$"),
                                             QRegularExpression::MultilineOption);
        for (auto it = file.globalMatch(text); it.hasNext();)
            found << it.next().captured(1);
    } else if (type == QLatin1String("video/x-ms-asf")) {
        static const QRegularExpression ref(QStringLiteral("<ref\\s+href=\"([^\"]+)\""),
                                            QRegularExpression::CaseInsensitiveOption);
        for (auto it = ref.globalMatch(text); it.hasNext();)
            found << it.next().captured(1);
    } else {
        // In a plain list of addresses, blank lines and lines beginning with # are not addresses.
        for (const QString &line : text.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char('#')))
                found << line.trimmed();
    }
    return found;
}

// Runs commands with a bounded number at once.
class ProcessPool {
public:
    using Done = std::function<void(QProcess &)>;
    // Only queues the command; nothing starts before runAll(). The callback runs once the process
    // has finished, whatever its exit status, and has to judge the status itself.
    void add(const QStringList &command, Done done)
    {
        m_queue.push_back({command, std::move(done)});
    }

    // Blocks in a local event loop until the queue is drained. The callbacks are run from that
    // loop, one after another on the calling thread, so they may append to shared lists without
    // locking.
    void runAll()
    {
        QEventLoop loop;
        int running = 0;
        // Fills the free places and is called again whenever a process ends. It is a named
        // std::function so that the callback can call it by reference; that reference stays valid
        // because this method does not return while processes run.
        std::function<void()> next = [&] {
            while (running < Parallel && !m_queue.empty()) {
                // Copied out before pop_front(), which destroys the element in the queue.
                auto job = m_queue.front();
                m_queue.pop_front();
                auto *process = new QProcess;
                ++running;
                // Process and job are captured by value, since these loop variables are gone by
                // the time the signal arrives; the counter and the loop are shared by reference.
                QObject::connect(process, &QProcess::finished, [&, process, job] {
                    job.second(*process);
                    process->deleteLater();
                    // The place is given back before next() runs, otherwise the pool could not
                    // refill it. The loop quits just when nothing runs and nothing waits.
                    --running;
                    next();
                    if (running == 0 && m_queue.empty())
                        loop.quit();
                });
                QObject::connect(process, &QProcess::errorOccurred,
                                 [process](QProcess::ProcessError e) {
                                     // A process that fails to start emits no finished signal, so
                                     // the counter would stay up and the loop would wait forever.
                                     // A missing ffprobe or mpv therefore ends the run at once.
                                     if (e == QProcess::FailedToStart)
                                         qFatal("cannot start %s", qPrintable(process->program()));
                                 });
                // a client that hangs fails its row instead of the whole run
                QTimer::singleShot(30000, process, &QProcess::kill);
                // The first element of a command is the program and the rest are its arguments.
                // Starting after the connections are made means an immediate failure is not
                // missed.
                process->start(job.first.first(), job.first.mid(1));
            }
        };
        next();
        // With an empty queue no process would ever quit the loop, so it must not be entered.
        if (running > 0)
            loop.exec();
    }

private:
    std::deque<std::pair<QStringList, Done>> m_queue;
};

} // namespace

// Qt Test runs the slots in the order declared, and the order counts. initTestCase() does the slow
// network work once and later tests read its results; secondInstanceCannotListen() needs the first
// simulator still running; endsCleanlyOnSignals() stops it and so comes last.
class StationsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void everyEntryPlaysItsOwnStream_data();
    void everyEntryPlaysItsOwnStream();
    void albumsListSongsOfTheirOwn();
    void rtspSongsTellTheirLength();
    void icyTitlesChange();
    void unknownAddressesAreRefused();
    void secondInstanceCannotListen();
    void endsCleanlyOnSignals_data();
    void endsCleanlyOnSignals();

private:
    // Kept out of the slots section so that Qt Test does not run these two as tests of their own.
    // They are called from initTestCase(), this one first, as the other needs the finals it
    // collects.
    void resolveMetafiles();
    void probeAndDecode();

    StationPlan m_plan = stationPlan(serverSlots());
    // The tones of all media, not just the expected one, so that a mix-up is reported with the
    // frequency that was heard.
    QList<int> m_tones;
    // Null after a signal test has stopped the simulator, which tells the next one to start its
    // own.
    std::unique_ptr<StationsProcess> m_stations;
    // Callbacks of the requests and the pool hold references to the elements, so the vector must
    // not grow while either is at work.
    std::vector<Entry> m_entries;
    QTemporaryDir m_dir;
};

void StationsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Done before the simulator starts, from the test's own plan, which is built from the same
    // slot table.
    for (const Media &m : m_plan.media)
        m_tones << m.toneHz;
    m_stations = std::make_unique<StationsProcess>();
    QString error;
    QVERIFY2(m_stations->start(&error), qPrintable(error));
    qInfo("sonfel-stations ready after %lld ms", m_stations->startMilliseconds());

    // "ready" means every server already listens.
    for (const Endpoint &e : m_plan.endpoints) {
        // A new socket for each endpoint, closed when the pass of the loop ends. One second is
        // enough because the servers should be listening already; a refused connection shows that
        // "ready" came too early.
        QTcpSocket socket;
        socket.connectToHost(e.host, quint16(e.port));
        QVERIFY2(socket.waitForConnected(1000),
                 qPrintable(
                     QStringLiteral("%1:%2 %3").arg(e.host).arg(e.port).arg(socket.errorString())));
    }

    for (WindowId window : {WindowId::RadioWindow, WindowId::VideoWindow, WindowId::AlbumWindow})
        forEachNode(catalogueFor(window).nodes, [&](const MenuNode &node, int) {
            if (const auto *e = std::get_if<CatalogueEntry>(&node))
                m_entries.push_back(expectationsFor(window, *e));
        });
    // Guards the rest of the test: if the walk through the catalogues found fewer entries, the
    // remaining ones could all pass and hide the loss.
    QCOMPARE(m_entries.size(), std::size_t(61));
    QElapsedTimer clock;
    clock.start();
    resolveMetafiles();
    probeAndDecode();
    qInfo("61 entries resolved, probed and decoded in %lld ms", clock.elapsed());
}

// Fetches every http address as the radio does, and reads the metafiles.
void StationsTest::resolveMetafiles()
{
    QNetworkAccessManager network;
    QEventLoop loop;
    // Requests are all sent before the loop runs, and this counts those still out. Replies are
    // handled from the event loop, so the count cannot fall to zero while requests are still being
    // added.
    int pending = 0;
    for (Entry &entry : m_entries) {
        // An address with another scheme is already the stream, so it is its own and only final.
        if (!entry.address.startsWith(QStringLiteral("http://"))) {
            entry.finals << entry.address;
            continue;
        }
        QNetworkRequest request{QUrl(entry.address)};
        // A server that accepts and then goes silent becomes a failed GET of this entry, instead
        // of holding up the loop below.
        request.setTransferTimeout(10000);
        QNetworkReply *reply = network.get(request);
        ++pending;
        // The reply is captured by value because the variable changes with each pass. The entry is
        // a reference to an element of m_entries, which stays in place.
        QObject::connect(reply, &QNetworkReply::finished, [&, reply] {
            reply->deleteLater();
            const QByteArray body = reply->readAll();
            const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
            if (reply->error() != QNetworkReply::NoError) {
                entry.problems << QStringLiteral("GET failed: ") + reply->errorString();
            } else if (entry.metafileType.isEmpty()) {
                // A RealMedia file begins with these four bytes. Even when they are missing the
                // address is kept as a final, so that ffprobe and mpv add their own findings.
                if (!body.startsWith(".RMF"))
                    entry.problems << QStringLiteral("not a RealMedia file (%1)").arg(type);
                entry.finals << entry.address;
            } else if (type != entry.metafileType) {
                // The body is not parsed then, so finals stays empty and no client is started for
                // this entry.
                entry.problems
                    << QStringLiteral("content type %1, expected %2").arg(type, entry.metafileType);
            } else {
                for (const QString &reference : referencesIn(body, type)) {
                    // A reference with the wrong scheme is noted and still followed, which tells
                    // whether something plays there at all.
                    if (!reference.startsWith(entry.referenceScheme + QStringLiteral("://")))
                        entry.problems << QStringLiteral("metafile names %1").arg(reference);
                    entry.finals << reference;
                }
                if (entry.finals.isEmpty())
                    entry.problems << QStringLiteral("empty metafile");
            }
            // Reached after success and failure alike. A branch that returned before it would
            // leave the loop waiting forever.
            if (--pending == 0)
                loop.quit();
        });
    }
    // If no entry had an http address, nothing would quit the loop.
    if (pending > 0)
        loop.exec();
}

// ffprobe names the codecs; mpv decodes two seconds, whose strongest tone names the stream.
void StationsTest::probeAndDecode()
{
    ProcessPool pool;
    // Numbers the decoded files so that entries sharing an address, which are decoded twice and
    // perhaps at the same time, do not write to the same one.
    int file = 0;
    for (Entry &entry : m_entries) {
        for (const QString &final : std::as_const(entry.finals)) {
            const std::optional<Address> a = split(final);
            // mms falls under Http, because the plan keeps the MMS route there under the default
            // port 80.
            const Protocol protocol =
                a && (a->scheme == QLatin1String("rtsp") || a->scheme == QLatin1String("pnm"))
                    ? Protocol::Rtsp
                    : Protocol::Http;
            const Route *route = a ? m_plan.find(protocol, a->host, a->port, a->path) : nullptr;
            // Without a route there is no tone or title to compare with, so no client is started
            // and the entry fails by this message.
            if (!route || route->media < 0) {
                entry.problems << QStringLiteral("%1 is not a stream of the plan").arg(final);
                continue;
            }
            const int tone = m_plan.media[std::size_t(route->media)].toneHz;
            const QString title = m_plan.media[std::size_t(route->media)].text;
            // MMS is served over HTTP and over TCP alike
            QStringList probed{forFfmpeg(final)};
            if (final.startsWith(QStringLiteral("mms://")))
                probed << QStringLiteral("mmst://") + final.mid(6);
            for (const QString &url : probed)
                pool.add(
                    {QStringLiteral("ffprobe"), QStringLiteral("-v"), QStringLiteral("error"),
                     QStringLiteral("-show_entries"),
                     QStringLiteral("stream=codec_name:format_tags=title,icy-name"),
                     QStringLiteral("-of"), QStringLiteral("default=nw=1"), url},
                    [&entry, final = url, title](QProcess &p) {
                        // ffprobe prints one key=value pair a line, such as codec_name=wmv2 or
                        // TAG:title=something. Its exit status is not looked at: a client that was
                        // killed before printing fails the comparisons below.
                        QStringList codecs;
                        QString named;
                        const QString out = QString::fromUtf8(p.readAllStandardOutput());
                        for (const QString &line :
                             out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                            // Takes everything after the first equals sign, so a title that
                            // contains one is kept whole: TAG:title=a=b gives a=b.
                            const QString value = line.section(QLatin1Char('='), 1).trimmed();
                            if (line.startsWith(QStringLiteral("codec_name=")))
                                codecs << value;
                            else if (line.startsWith(QStringLiteral("TAG:")))
                                named = value;
                        }
                        // The order of the streams in a file does not matter, so both lists are
                        // sorted before they are compared.
                        codecs.sort();
                        QStringList expected = entry.codecs;
                        expected.sort();
                        if (codecs != expected)
                            entry.problems
                                << QStringLiteral("%1: ffprobe found [%2], expected [%3] %4")
                                       .arg(final, codecs.join(QLatin1Char(',')),
                                            expected.join(QLatin1Char(',')),
                                            QString::fromUtf8(p.readAllStandardError()).trimmed());
                        // the stream names itself: RTSP session, ASF or RealMedia title, icy-name
                        if (named != title)
                            entry.problems << QStringLiteral("%1: named \"%2\", expected \"%3\"")
                                                  .arg(final, named, title);
                    });
            const QString pcm = m_dir.filePath(QStringLiteral("%1.pcm").arg(file++));
            // mpv takes the address as the catalogue or metafile gives it, mms:// and pnm://
            // included
            const QString forMpv =
                final.startsWith(QStringLiteral("pnm://")) ? forFfmpeg(final) : final;
            // The options make the output file nothing but samples: no header, signed 16-bit,
            // mono, at DecodeRate. That is the layout strongestTone() reads. Ignoring the user's
            // configuration keeps local settings from changing it, and the length ends playback of
            // endless streams.
            pool.add({QStringLiteral("mpv"), QStringLiteral("--no-config"),
                      QStringLiteral("--vo=null"), QStringLiteral("--ao=pcm"),
                      QStringLiteral("--ao-pcm-file=") + pcm,
                      QStringLiteral("--ao-pcm-waveheader=no"),
                      QStringLiteral("--audio-format=s16"), QStringLiteral("--audio-channels=mono"),
                      QStringLiteral("--audio-samplerate=%1").arg(DecodeRate),
                      QStringLiteral("--length=2"), QStringLiteral("--network-timeout=15"),
                      QStringLiteral("--really-quiet"), forMpv},
                     [this, &entry, final, pcm, tone](QProcess &p) {
                         QFile f(pcm);
                         const QByteArray samples =
                             f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                         // Two bytes a sample at 8000 samples a second: 32000 bytes are 2.0 s. A
                         // file that could not be opened counts as 0 s.
                         const double seconds = double(samples.size()) / 2 / DecodeRate;
                         if (p.exitCode() != 0 || seconds < 1.0) {
                             entry.problems << QStringLiteral("%1: mpv decoded %2 s (status %3)")
                                                   .arg(final)
                                                   .arg(seconds)
                                                   .arg(p.exitCode());
                             // With a failed client or too little sound, the strongest tone would
                             // say nothing, so it is not looked for.
                             return;
                         }
                         // Pure silence gives 0 here, which matches no tone of the plan and is
                         // reported as such.
                         const int heard = strongestTone(samples, DecodeRate, m_tones);
                         if (heard != tone)
                             entry.problems
                                 << QStringLiteral("%1: heard the tone of %2 Hz, its own is %3 Hz")
                                        .arg(final)
                                        .arg(heard)
                                        .arg(tone);
                     });
        }
    }
    // The processes start here, after every command has been queued; the callbacks have filled in
    // the problems by the time it returns.
    pool.runAll();
}

void StationsTest::everyEntryPlaysItsOwnStream_data()
{
    // The column holds an index, so Entry needs no registration as a metatype. Qt Test asks for
    // the rows after initTestCase(), when the entries are complete.
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        QTest::addRow("%s %s", qPrintable(m_entries[i].name), qPrintable(m_entries[i].address))
            << int(i);
}

void StationsTest::everyEntryPlaysItsOwnStream()
{
    QFETCH(int, index);
    const Entry &entry = m_entries[std::size_t(index)];
    QVERIFY2(entry.problems.isEmpty(), qPrintable(entry.problems.join(QStringLiteral("\n    "))));
    // An entry behind which no stream was found had nothing probed, and must not pass merely
    // because no problem was noted.
    QVERIFY(!entry.finals.isEmpty());
}

void StationsTest::albumsListSongsOfTheirOwn()
{
    // Shared by all albums, so a song may not appear twice in one album nor in two different ones.
    QSet<QString> songs;
    QSet<int> counts;
    for (const Entry &entry : m_entries) {
        if (!entry.name.startsWith(QStringLiteral("album ")))
            continue;
        QVERIFY2(entry.finals.size() >= 3 && entry.finals.size() <= 5, qPrintable(entry.name));
        counts.insert(int(entry.finals.size()));
        for (const QString &song : entry.finals) {
            QVERIFY2(!songs.contains(song), qPrintable(song));
            songs.insert(song);
        }
    }
    QVERIFY(counts.size() > 1);
}

// A song over RTSP tells its length in its description's range, as real servers do, so that
// a player knows it for a clip with an end; a broadcast tells no end.
void StationsTest::rtspSongsTellTheirLength()
{
    // Later matches overwrite earlier ones, leaving the last RTSP song of an album and the last
    // RTSP stream of the other windows. Any one of either kind will do.
    QString song, broadcast;
    for (const Entry &entry : std::as_const(m_entries))
        for (const QString &final : entry.finals) {
            if (!final.startsWith(QStringLiteral("rtsp://")))
                continue;
            (entry.name.startsWith(QStringLiteral("album ")) ? song : broadcast) = final;
        }
    QVERIFY(!song.isEmpty() && !broadcast.isEmpty());
    // Speaks RTSP by hand because the test is about the text of the description. A failed
    // connection returns an empty reply and a timeout returns what had arrived, so callers must
    // check the content.
    const auto describe = [](const QString &url) {
        const std::optional<Address> a = split(url);
        QTcpSocket socket;
        socket.connectToHost(a->host, quint16(a->port));
        if (!socket.waitForConnected(2000))
            return QByteArray();
        socket.write("DESCRIBE " + url.toUtf8() +
                     " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n");
        QByteArray reply;
        QElapsedTimer clock;
        clock.start();
        // In a session description the lines for the whole session come before the first m= line,
        // so the range is complete once that line shows up. Reading gives up after five seconds,
        // or after one second without data.
        while (!reply.contains("\r\nm=") && clock.elapsed() < 5000 && socket.waitForReadyRead(1000))
            reply += socket.readAll();
        return reply;
    };
    const std::optional<Address> a = split(song);
    QVERIFY(a);
    const Route *route = m_plan.find(Protocol::Rtsp, a->host, a->port, a->path);
    QVERIFY(route && route->media >= 0);
    const int seconds = m_plan.media[std::size_t(route->media)].seconds;
    const QByteArray songReply = describe(song);
    // The line end is part of the search: for a song of 30 seconds, "0-30" must not be satisfied
    // by "0-300".
    QVERIFY2(songReply.contains("a=range:npt=0-" + QByteArray::number(seconds) + "\r\n"),
             songReply.constData());
    const QByteArray broadcastReply = describe(broadcast);
    // Makes sure a description came at all. An empty reply would pass the next check, which looks
    // for something absent.
    QVERIFY2(broadcastReply.contains("\r\nm="), broadcastReply.constData());
    // Matches a range with a digit after the dash, such as npt=0-30. An open one like npt=0- does
    // not match.
    static const QRegularExpression finite(QStringLiteral("a=range:npt=[0-9.]+-[0-9]"));
    QVERIFY2(!finite.match(QString::fromLatin1(broadcastReply)).hasMatch(),
             broadcastReply.constData());
}

void StationsTest::icyTitlesChange()
{
    // The Shoutcast-style stream behind radio hk, asked for its titles as players do.
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [](const Entry &e) {
        return e.name == QLatin1String("radio hk");
    });
    // The metafile of this entry is expected to name exactly one stream.
    QVERIFY(it != m_entries.end() && it->finals.size() == 1);
    const std::optional<Address> a = split(it->finals.first());
    QVERIFY(a);
    QTcpSocket socket;
    socket.connectToHost(a->host, quint16(a->port));
    QVERIFY(socket.waitForConnected(2000));
    // Without the Icy-MetaData line a server of this kind sends plain audio and no titles.
    socket.write("GET " + a->path + " HTTP/1.0\r\nIcy-MetaData: 1\r\nUser-Agent: test\r\n\r\n");
    QByteArray data;
    QElapsedTimer clock;
    clock.start();
    while (!data.contains("\r\n\r\n") && clock.elapsed() < 5000 && socket.waitForReadyRead(1000))
        data += socket.readAll();
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    QVERIFY(headEnd > 0);
    const QByteArray head = data.left(headEnd);
    QVERIFY2(head.startsWith("HTTP/1.0 200") || head.startsWith("ICY 200"), head.constData());
    static const QRegularExpression metaint(QStringLiteral("icy-metaint:\\s*(\\d+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // A missing header leaves the capture empty, which converts to 0 and fails the next check, so
    // the arithmetic below always has a positive interval.
    const int interval = metaint.match(QString::fromLatin1(head)).captured(1).toInt();
    QVERIFY(interval > 0);
    // The last read may have brought audio along with the head. Those bytes are kept, as the
    // interval counts from the first byte of the body.
    data = data.mid(headEnd + 4);

    QStringList titles;
    // Start of the current block: interval bytes of audio, one length byte, then the metadata.
    qsizetype at = 0;
    // The clock has run since before the request, so 25 seconds cover the head too. Repeated
    // titles count once, and the loop ends at the second distinct one.
    while (clock.elapsed() < 25000 && QSet<QString>(titles.begin(), titles.end()).size() < 2) {
        while (at + interval + 1 <= data.size()) {
            // The length byte counts units of 16, so 3 means 48 bytes. The cast to unsigned keeps
            // values above 127 from turning negative.
            const int length = uchar(data[at + interval]) * 16;
            // The metadata has not fully arrived. The position stays put and the block is read
            // again after more data.
            if (at + interval + 1 + length > data.size())
                break;
            const QString meta = QString::fromUtf8(data.mid(at + interval + 1, length));
            static const QRegularExpression title(QStringLiteral("StreamTitle='([^']*)';"));
            if (const QRegularExpressionMatch m = title.match(meta); m.hasMatch())
                titles << m.captured(1);
            // Moves on whether or not a title was found, as a block may have length 0. With an
            // interval of 8000 and a length byte of 2 the step is 8000 + 1 + 32 = 8033.
            at += interval + 1 + length;
        }
        socket.waitForReadyRead(500);
        data += socket.readAll();
    }
    const QSet<QString> distinct(titles.begin(), titles.end());
    // Two distinct titles also guarantee that titles.first() below has something to return.
    QVERIFY2(distinct.size() >= 2, qPrintable(titles.join(QLatin1Char('|'))));
    QVERIFY2(titles.first().startsWith(QStringLiteral("香港网上音乐电台")),
             qPrintable(titles.first()));
    // about ten seconds of audio at the stream's bit rate between two titles
    QVERIFY(clock.elapsed() > 5000);
}

void StationsTest::unknownAddressesAreRefused()
{
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(
        QUrl(QStringLiteral("http://%1/no/such/file.ram").arg(serverSlots()[0].host))));
    // Watching begins before the event loop runs again, so the signal cannot slip by unseen.
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(5000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    delete reply;

    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"),
                   QStringLiteral("rtsp://%1/no/such/mount.rm").arg(serverSlots()[1].host)});
    QVERIFY(ffprobe.waitForFinished(15000));
    // The status alone could mean any failure, so the next line also looks for the RTSP answer in
    // the error text.
    QVERIFY(ffprobe.exitCode() != 0);
    QVERIFY2(ffprobe.readAllStandardError().contains("404"), "RTSP answers 404 Not Found");
}

void StationsTest::secondInstanceCannotListen()
{
    // Relies on the simulator from initTestCase() still holding the addresses.
    StationsProcess second;
    QString error;
    QVERIFY(!second.start(&error, 10000));
    QVERIFY2(error.contains(QStringLiteral("cannot listen")), qPrintable(error));
    // The status shows that the second instance gave up by itself; the message above rules out a
    // mere timeout.
    QCOMPARE(second.process().exitCode(), 1);
}

void StationsTest::endsCleanlyOnSignals_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void StationsTest::endsCleanlyOnSignals()
{
    QFETCH(int, signal);
    // The first row uses up the simulator that served the other tests; the next row finds the
    // pointer empty and starts a fresh one.
    if (!m_stations) {
        m_stations = std::make_unique<StationsProcess>();
        QString error;
        QVERIFY2(m_stations->start(&error), qPrintable(error));
        qInfo("sonfel-stations ready after %lld ms", m_stations->startMilliseconds());
    }
    // a client mid-stream must not keep it alive
    QTcpSocket listener;
    const Endpoint &any = m_plan.endpoints.front();
    listener.connectToHost(any.host, quint16(any.port));
    QVERIFY(listener.waitForConnected(1000));
    // Read while the simulator still runs, since its entry in /proc goes away with it.
    QCOMPARE(childProcesses(m_stations->pid()), QList<qint64>());
    QString error;
    QVERIFY2(m_stations->stop(signal, &error, 5000), qPrintable(error));
    // Reached after a clean stop; emptying the pointer is what makes the following row start anew.
    m_stations.reset();
}

int main(int argc, char **argv)
{
    QString error;
    // Written out instead of using the Qt Test macro because the private network has to be entered
    // before the application and the test object exist. If that fails, the program ends with
    // status 1 and no simulator or client is started.
    if (!enterPrivateNetwork(&error)) {
        std::fprintf(stderr, "tst_stations: %s\n", qPrintable(error));
        return 1;
    }
    QCoreApplication app(argc, argv);
    StationsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stations.moc"
