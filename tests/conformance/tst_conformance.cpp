// Stream conformance: the radio's own engine (sonfel-probe) against servers the project did not
// write, on loopback in the test's own network: every codec in the containers stations use,
// over every transport, and what each transport does when its server stops, stalls or cuts the
// connection. Rows write the matrix (conformance-matrix.tsv) beside the test's result.

#include "conformance_peers.h"
#include "private_network.h"
#include "probe_job.h"
#include "tone_meter.h"
#include "wav_sound.h"

#include <QtTest>

#include <csignal>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// Seconds each playing row listens, from its first sound.
constexpr double ListenSeconds = 3;
// Probes run at once: enough to keep the suite short, few enough for a machine of two cores.
constexpr int MaxProbesAtOnce = 6;
// Seconds each row on the first sound listens, and how far "sound started" may be from the
// first sample of sound reaching the WAV file.
constexpr double StartListenSeconds = 4;
constexpr qint64 MaxSoundGapMs = 50;
// The engine's stall watchdog (EngineSettings::stallTimeoutMs) and a margin for a busy machine.
constexpr int StallWatchdogMs = 15000;
constexpr int MarginMs = 5000;

QRegularExpression line(const QString &pattern)
{
    return QRegularExpression(pattern);
}

// Waits for the probe to print a line matching pattern at or after from; its index or -1.
qsizetype waitForLine(ProbeJob &job, const QRegularExpression &pattern, qsizetype from,
                      int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        job.poll();
        const qsizetype at = job.indexOf(pattern, from);
        if (at >= 0 || deadline.hasExpired() || job.isFinished())
            return at >= 0 ? at : job.indexOf(pattern, from);
        QTest::qWait(20);
    }
}

// Signed 16-bit samples of the first channel, from skip seconds on.
QByteArray firstChannel(const WavSound &sound, double skipSeconds)
{
    QByteArray samples;
    for (qsizetype f = qsizetype(skipSeconds * sound.rate); f < sound.frames; ++f) {
        const qint16 s = qint16(std::clamp(sound.sample(f), -1.0, 1.0) * 32767);
        samples.append(reinterpret_cast<const char *>(&s), 2);
    }
    return samples;
}

// Whether the WAV file holds a sample that is not digital zero.
bool holdsSound(const QString &path)
{
    const QByteArray data = readWav(path).data;
    return std::any_of(data.begin(), data.end(), [](char c) { return c != 0; });
}

// Sound written faster than it plays: the probe's "decoded N s" lines come well before N s
// have passed since the first sound (a frame's length early at most, as the pacer lets each
// frame go at its start).
std::optional<QString> writtenTooFast(const ProbeJob &probe)
{
    const std::optional<double> sound = probe.firstAt(line(QStringLiteral("^sound started$")));
    if (!sound)
        return std::nullopt;
    for (int n = 1;; ++n) {
        const std::optional<double> at =
            probe.firstAt(line(QStringLiteral("^decoded %1 s$").arg(n)));
        if (!at)
            return std::nullopt;
        if (*at - *sound < n * 0.95 - 0.2)
            return QStringLiteral("%1 s written %2 s after the first sound")
                .arg(n)
                .arg(*at - *sound, 0, 'f', 2);
    }
}

// The probe under test: this build's, or another build's named by SONFEL_CONFORMANCE_PROBE
// (to see which rows an older engine fails).
QString probeProgram()
{
    const QString other = qEnvironmentVariable("SONFEL_CONFORMANCE_PROBE");
    return other.isEmpty() ? QStringLiteral(SONFEL_PROBE) : other;
}

} // namespace

// Verifies a row's condition; on failure the matrix notes what failed and the log shows the
// probe's whole output.
#define CONFORM(condition, what)                                                                   \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            const QString why = (what);                                                            \
            m_pending[11] = why;                                                                   \
            QVERIFY2(condition, qPrintable(why + QLatin1Char('\n') + probe.output()));             \
        }                                                                                          \
    } while (false)

class ConformanceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void plays_data();
    void plays();
    void garbageNeverPlays();
    void clockMovesWithoutAFile_data();
    void clockMovesWithoutAFile();
    void soundStartsAtItsFirstSample_data();
    void soundStartsAtItsFirstSample();
    void events_data();
    void events();

private:
    struct PlayRow {
        QString name, server, transport, codec, url, title;
        int hz = 0;
    };
    QList<PlayRow> playRows() const;
    ProbeJob &job(const QString &name);
    void startWaitingJobs();
    QString wavPath(const QString &name) const;
    void record(const QStringList &fields);
    PeerProcess &peer(const QString &name);
    bool restart(const QString &name, QString *error);

    QTemporaryDir m_dir;
    ConformancePeers m_peers;
    std::map<QString, std::unique_ptr<ProbeJob>> m_jobs;
    QStringList m_jobOrder;
    QList<QStringList> m_matrix;
    QStringList m_pending; // the current row's fields, written when it ends
    QElapsedTimer m_suiteClock;
};

QList<ConformanceTest::PlayRow> ConformanceTest::playRows() const
{
    QList<PlayRow> rows;
    for (const StaticMedium &medium : m_peers.staticMedia())
        rows << PlayRow{QStringLiteral("lighttpd %1").arg(medium.file),
                        QStringLiteral("lighttpd"),
                        QStringLiteral("http file"),
                        medium.codec,
                        QStringLiteral("http://127.0.0.1:%1/%2")
                            .arg(ConformancePeers::WebPort)
                            .arg(medium.file),
                        medium.title,
                        medium.hz};
    for (const ConformancePeers::Mount &mount : ConformancePeers::icecastMounts())
        rows << PlayRow{QStringLiteral("icecast2 /%1").arg(mount.name),
                        QStringLiteral("icecast2"),
                        QStringLiteral("http live (ICY)"),
                        mount.codec,
                        QStringLiteral("http://127.0.0.1:%1/%2")
                            .arg(ConformancePeers::IcecastPort)
                            .arg(mount.name),
                        mount.title,
                        mount.hz};
    rows << PlayRow{QStringLiteral("vlc mms"),
                    QStringLiteral("vlc"),
                    QStringLiteral("mms (mmsh)"),
                    QStringLiteral("WMA (ASF)"),
                    QStringLiteral("mms://127.0.0.1:%1/").arg(ConformancePeers::MmshPort),
                    QStringLiteral("VLC WMA"),
                    ConformancePeers::MmshHz};
    for (const ConformancePeers::Mount &mount : ConformancePeers::rtspMounts())
        rows << PlayRow{QStringLiteral("gst-rtsp /%1").arg(mount.name),
                        QStringLiteral("gst-rtsp-server"),
                        QStringLiteral("rtsp"),
                        mount.codec,
                        QStringLiteral("rtsp://127.0.0.1:%1/%2")
                            .arg(ConformancePeers::RtspPort)
                            .arg(mount.name),
                        mount.title,
                        mount.hz};
    rows << PlayRow{QStringLiteral("mpd httpd"),
                    QStringLiteral("mpd"),
                    QStringLiteral("http live (ICY)"),
                    QStringLiteral("MP3 (lame)"),
                    QStringLiteral("http://127.0.0.1:%1/").arg(ConformancePeers::MpdPort),
                    QStringLiteral("MPD Tone"),
                    ConformancePeers::MpdHz};
    return rows;
}

void ConformanceTest::initTestCase()
{
    m_suiteClock.start();
    QVERIFY(m_dir.isValid());
    QString error;
    QVERIFY2(m_peers.prepare(m_dir.path(), &error), qPrintable(error));
    QVERIFY2(m_peers.startAll(&error), qPrintable(error));
    // Every playing row's probe, started a few at a time as rows wait for them; the slowest
    // first (the watchdog's wait).
    const auto add = [this](const QString &name, const QStringList &arguments) {
        m_jobs[name] = std::make_unique<ProbeJob>(probeProgram(), arguments);
        m_jobOrder << name;
    };
    add(QStringLiteral("garbage"),
        {QStringLiteral("--seconds"), QString::number((StallWatchdogMs + 2 * MarginMs) / 1000),
         QStringLiteral("rtsp://127.0.0.1:%1/garbage").arg(ConformancePeers::RtspPort)});
    for (const PlayRow &row : playRows())
        add(row.name, {QStringLiteral("--seconds"), QString::number(ListenSeconds),
                       QStringLiteral("--wav"), wavPath(row.name), row.url});
    startWaitingJobs();
}

QString ConformanceTest::wavPath(const QString &name) const
{
    return m_dir.filePath(QString(name).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")),
                                                QStringLiteral("_")) +
                          QStringLiteral(".wav"));
}

ProbeJob &ConformanceTest::job(const QString &name)
{
    return *m_jobs.at(name);
}

void ConformanceTest::startWaitingJobs()
{
    int running = 0;
    for (const QString &name : m_jobOrder)
        running += job(name).hasStarted() && !job(name).isFinished() ? 1 : 0;
    for (const QString &name : m_jobOrder) {
        if (running >= MaxProbesAtOnce)
            return;
        if (!job(name).hasStarted()) {
            job(name).start();
            ++running;
        }
    }
}

void ConformanceTest::record(const QStringList &fields)
{
    m_pending = fields;
}

void ConformanceTest::cleanup()
{
    if (!m_pending.isEmpty()) {
        // result: pass, fail, or xfail (a known fault another change fixes)
        QString result =
            QTest::currentTestFailed() ? QStringLiteral("fail") : QStringLiteral("pass");
        if (m_pending.value(5) == QLatin1String("xfail"))
            result = QTest::currentTestFailed() ? QStringLiteral("fail") : QStringLiteral("xfail");
        m_pending[5] = result;
        m_matrix << m_pending;
        m_pending.clear();
    }
    // A row that stopped a server leaves it running again for the next.
    for (const QString &name :
         {QStringLiteral("icecast"), QStringLiteral("web"), QStringLiteral("mmsh"),
          QStringLiteral("rtsp"), QStringLiteral("mpd")}) {
        PeerProcess &p = peer(name);
        if (!p.isRunning()) {
            QString error;
            QVERIFY2(restart(name, &error), qPrintable(error));
        }
    }
    for (const ConformancePeers::Mount &mount : ConformancePeers::icecastMounts())
        if (!m_peers.source(mount.name).isRunning()) {
            QString error;
            QVERIFY2(m_peers.startSources(&error), qPrintable(error));
            break;
        }
}

PeerProcess &ConformanceTest::peer(const QString &name)
{
    if (name == QLatin1String("icecast"))
        return m_peers.icecast();
    if (name == QLatin1String("web"))
        return m_peers.web();
    if (name == QLatin1String("mmsh"))
        return m_peers.mmsh();
    if (name == QLatin1String("rtsp"))
        return m_peers.rtsp();
    return m_peers.mpd();
}

bool ConformanceTest::restart(const QString &name, QString *error)
{
    PeerProcess &p = peer(name);
    p.signal(SIGKILL);
    if (!p.start()) {
        *error = p.error();
        return false;
    }
    if (name == QLatin1String("icecast"))
        return m_peers.startSources(error);
    if (name == QLatin1String("mpd"))
        return m_peers.startMpdPlaying(error);
    return true;
}

void ConformanceTest::cleanupTestCase()
{
    m_jobs.clear();
    QFile tsv(QStringLiteral("conformance-matrix.tsv"));
    if (tsv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        tsv.write("row\tserver\ttransport\tcodec\tevent\tresult\tsound_s\ttitle\ttone_hz\twav_s\t"
                  "wav_rate\tnote\n");
        for (const QStringList &row : m_matrix)
            tsv.write(row.join(u'\t').toUtf8() + '\n');
    }
    int passed = 0, failed = 0, expected = 0, skipped = 0;
    for (const QStringList &row : m_matrix) {
        const QString &result = row[5];
        passed += result == QLatin1String("pass");
        failed += result == QLatin1String("fail");
        expected += result == QLatin1String("xfail");
        skipped += result == QLatin1String("skip");
    }
    std::fprintf(stderr,
                 "conformance: %lld rows in %.1f s: %d pass, %d fail, %d expected to fail, %d "
                 "skipped; matrix in %s\n",
                 qlonglong(m_matrix.size()), m_suiteClock.elapsed() / 1000.0, passed, failed,
                 expected, skipped, qPrintable(QFileInfo(tsv).absoluteFilePath()));
}

void ConformanceTest::plays_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("hz");
    for (const PlayRow &row : playRows())
        QTest::newRow(qPrintable(row.name))
            << row.server << row.transport << row.codec << row.title << row.hz;
    // FFmpeg's AAC encoder makes only AAC-LC, and Debian ships no HE-AAC encoder.
    QTest::newRow("he-aac") << QString() << QString() << QStringLiteral("HE-AAC") << QString() << 0;
}

void ConformanceTest::plays()
{
    QFETCH(QString, server);
    QFETCH(QString, transport);
    QFETCH(QString, codec);
    QFETCH(QString, title);
    QFETCH(int, hz);
    const QString name = QString::fromUtf8(QTest::currentDataTag());
    if (server.isEmpty()) {
        m_matrix << QStringList{name,
                                {},
                                {},
                                codec,
                                QStringLiteral("play"),
                                QStringLiteral("skip"),
                                {},
                                {},
                                {},
                                {},
                                {},
                                QStringLiteral("no Debian encoder makes it")};
        QSKIP("no encoder in Debian makes HE-AAC");
    }
    record({name,
            server,
            transport,
            codec,
            QStringLiteral("play"),
            QStringLiteral("pass"),
            {},
            {},
            {},
            {},
            {},
            {}});
    ProbeJob &probe = job(name);
    // Sound within the connect watchdog, then the listening time.
    QTRY_VERIFY_WITH_TIMEOUT((startWaitingJobs(), probe.poll(), probe.isFinished()), 60000);
    // mpd's httpd output has, twice in some eight full runs, taken the player's connection and
    // sent nothing for the whole listening time (the engine at 正在连接; the cause not found,
    // and mpd sends at once to every new client in a loop of 60 tried alone). That row is tried
    // once more, and the first try is shown.
    if (server == QStringLiteral("mpd") && probe.exitCode() != 0) {
        qWarning().noquote() << name << "first try:" << probe.output();
        m_pending[11] = QStringLiteral("tried again: the first try had no second of sound");
        probe.restart();
        QTRY_VERIFY_WITH_TIMEOUT((probe.poll(), probe.isFinished()), 60000);
    }
    const std::optional<double> sound = probe.firstAt(line(QStringLiteral("^sound started$")));
    if (sound)
        m_pending[6] = QString::number(*sound, 'f', 3);
    const qsizetype shownTitle = probe.indexOf(line(QStringLiteral("^title ")));
    if (shownTitle >= 0)
        m_pending[7] = probe.lines()[shownTitle].mid(6);
    const WavSound wav = readWav(wavPath(name));
    m_pending[9] = QString::number(wav.seconds(), 'f', 2);
    m_pending[10] = QString::number(wav.rate);
    const int heard = strongestTone(firstChannel(wav, 0.2), wav.rate, m_peers.allTones());
    m_pending[8] = QString::number(heard);

    CONFORM(probe.exitCode() == 0, QStringLiteral("no second of sound"));
    CONFORM(sound, QStringLiteral("no sound started"));
    // Playing means heard: 正在播放 never before the sound (the engine says so as it hands the
    // first samples to the output, which the WAV file holds a few milliseconds later).
    const qsizetype playing = probe.indexOf(line(QStringLiteral("^state 正在播放$")));
    CONFORM(playing >= 0 && probe.firstAt(line(QStringLiteral("^state 正在播放$"))).value() >=
                                *sound - MaxSoundGapMs / 1000.0,
            QStringLiteral("正在播放 before any sound"));
    const std::optional<QString> tooFast = writtenTooFast(probe);
    CONFORM(!tooFast, *tooFast);
    if (!title.isEmpty())
        CONFORM(probe.indexOf(
                    line(QStringLiteral("^title .*") + QRegularExpression::escape(title))) >= 0,
                QStringLiteral("title not shown"));
    CONFORM(std::abs(wav.seconds() - ListenSeconds) <= ListenSeconds * 0.05,
            QStringLiteral("the WAV holds %1 s").arg(wav.seconds()));
    CONFORM(heard == hz, QStringLiteral("the WAV's tone is %1 Hz").arg(heard));
    if (transport == QLatin1String("rtsp")) {
        // MP3 over RTP once opened the output at the RTP clock (90 kHz), then buffered again.
        CONFORM(wav.rate < 90000, QStringLiteral("output at the RTP clock"));
        CONFORM(probe.indexOf(line(QStringLiteral("^state 缓冲")), playing) < 0,
                QStringLiteral("buffered again after the sound started"));
    }
}

void ConformanceTest::garbageNeverPlays()
{
    record({QStringLiteral("gst-rtsp /garbage"),
            QStringLiteral("gst-rtsp-server"),
            QStringLiteral("rtsp"),
            QStringLiteral("random bytes as MP3 (RTP MPA)"),
            QStringLiteral("undecodable"),
            QStringLiteral("pass"),
            {},
            {},
            {},
            {},
            {},
            {}});
    ProbeJob &probe = job(QStringLiteral("garbage"));
    QTRY_VERIFY_WITH_TIMEOUT((startWaitingJobs(), probe.poll(), probe.isFinished()),
                             StallWatchdogMs + 4 * MarginMs);
    CONFORM(probe.indexOf(line(QStringLiteral("^state 正在播放$"))) < 0,
            QStringLiteral("正在播放 with nothing decoded"));
    const std::optional<double> opened = probe.firstAt(line(QStringLiteral("^open ")));
    QVERIFY(opened);
    // A failure with its reason, within the watchdog's time.
    const std::optional<double> failed = probe.firstAt(line(QStringLiteral("^error ")));
    CONFORM(failed, QStringLiteral("no failure shown"));
    CONFORM(*failed - *opened <= (StallWatchdogMs + MarginMs) / 1000.0,
            QStringLiteral("failed only after %1 s").arg(*failed - *opened));
    m_pending[11] = probe.lines()[probe.indexOf(line(QStringLiteral("^error ")))].mid(6);
    QCOMPARE(probe.exitCode(), 1);
}

void ConformanceTest::clockMovesWithoutAFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("codec");
    // Streams whose own timestamps say nothing of what has played, heard without a WAV file:
    // a RealAudio clip of every packet at 0 once played with its clock standing still (exit 1).
    QTest::newRow("lighttpd zero.ra, no WAV")
        << QStringLiteral("zero.ra") << QStringLiteral("RealAudio 14.4, every packet at 0");
    QTest::newRow("lighttpd zero.mka, no WAV")
        << QStringLiteral("zero.mka") << QStringLiteral("MP3 in Matroska, every block at 0");
    QTest::newRow("lighttpd tone.aac, no WAV")
        << QStringLiteral("tone.aac") << QStringLiteral("AAC-LC ADTS");
    QTest::newRow("lighttpd tone.ra, no WAV")
        << QStringLiteral("tone.ra") << QStringLiteral("RealAudio 14.4");
}

void ConformanceTest::clockMovesWithoutAFile()
{
    QFETCH(QString, file);
    QFETCH(QString, codec);
    const QString name = QString::fromUtf8(QTest::currentDataTag());
    record({name,
            QStringLiteral("lighttpd"),
            QStringLiteral("http file"),
            codec,
            QStringLiteral("clock, no WAV"),
            QStringLiteral("pass"),
            {},
            {},
            {},
            {},
            {},
            {}});
    ProbeJob probe(
        probeProgram(),
        {QStringLiteral("--seconds"), QString::number(ListenSeconds),
         QStringLiteral("http://127.0.0.1:%1/%2").arg(ConformancePeers::WebPort).arg(file)});
    probe.start();
    QTRY_VERIFY_WITH_TIMEOUT((probe.poll(), probe.isFinished()), 60000);
    const std::optional<double> sound = probe.firstAt(line(QStringLiteral("^sound started$")));
    if (sound)
        m_pending[6] = QString::number(*sound, 'f', 3);
    const qsizetype last = probe.indexOf(line(QStringLiteral("^decoded [0-9.]+ s of ")));
    const double played =
        last >= 0 ? probe.lines()[last].section(QLatin1Char(' '), 1, 1).toDouble() : 0;
    m_pending[11] = QStringLiteral("%1 s played").arg(played);
    CONFORM(sound, QStringLiteral("no sound started"));
    // What the output has played, less what its buffer still holds.
    CONFORM(played >= ListenSeconds - 1, QStringLiteral("the clock told %1 s").arg(played));
    CONFORM(probe.exitCode() == 0, QStringLiteral("no second of sound"));
}

void ConformanceTest::soundStartsAtItsFirstSample_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("rate");
    const QString web = QStringLiteral("http://127.0.0.1:%1/").arg(ConformancePeers::WebPort);
    const QString ice = QStringLiteral("http://127.0.0.1:%1/").arg(ConformancePeers::IcecastPort);
    const QString rtsp = QStringLiteral("rtsp://127.0.0.1:%1/").arg(ConformancePeers::RtspPort);
    const QString file = QStringLiteral("http file"), icy = QStringLiteral("http live (ICY)");
    const QString lighttpd = QStringLiteral("lighttpd"), icecast = QStringLiteral("icecast2");
    QTest::newRow("8 kHz RealAudio") << lighttpd << file << web + "tone.ra" << 8000;
    QTest::newRow("8 kHz RealAudio, every packet at 0")
        << lighttpd << file << web + "zero.ra" << 8000;
    QTest::newRow("22.05 kHz PCM") << lighttpd << file << web + "tone.wav" << 22050;
    // The first second's samples are digital silence: the sound starts a second after them.
    QTest::newRow("22.05 kHz PCM, a second of silence first")
        << lighttpd << file << web + QLatin1String(ConformancePeers::SilenceFirstFile) << 22050;
    QTest::newRow("22.05 kHz MP3 in Matroska, every block at 0")
        << lighttpd << file << web + "zero.mka" << 22050;
    QTest::newRow("44.1 kHz MP3") << lighttpd << file << web + "tone.mp3" << 44100;
    QTest::newRow("44.1 kHz MP3, live") << icecast << icy << ice + "mp3" << 44100;
    QTest::newRow("48 kHz Opus") << lighttpd << file << web + "tone.opus" << 48000;
    QTest::newRow("48 kHz Opus, live") << icecast << icy << ice + "opus" << 48000;
    QTest::newRow("48 kHz Opus over RTSP")
        << QStringLiteral("gst-rtsp-server") << QStringLiteral("rtsp") << rtsp + "opus" << 48000;
}

void ConformanceTest::soundStartsAtItsFirstSample()
{
    QFETCH(QString, server);
    QFETCH(QString, transport);
    QFETCH(QString, url);
    QFETCH(int, rate);
    const QString name = QString::fromUtf8(QTest::currentDataTag());
    record({name,
            server,
            transport,
            {},
            QStringLiteral("first sound in the WAV"),
            QStringLiteral("pass"),
            {},
            {},
            {},
            {},
            {},
            {}});
    const QString wav = wavPath(QStringLiteral("first sound ") + name);
    ProbeJob probe(probeProgram(),
                   {QStringLiteral("--seconds"), QString::number(StartListenSeconds),
                    QStringLiteral("--wav"), wav, url});
    // When the file first holds sound, on the monotonic clock the probe prints its zero on,
    // looked at every few milliseconds from outside the probe.
    QElapsedTimer clock;
    clock.start();
    probe.start();
    std::optional<qint64> wavSoundMs;
    const QDeadlineTimer deadline(60000);
    while (!probe.isFinished() && !deadline.hasExpired()) {
        probe.poll();
        if (!wavSoundMs && holdsSound(wav))
            wavSoundMs = clock.msecsSinceReference() + clock.elapsed();
        QTest::qWait(wavSoundMs ? 50 : 2);
    }
    probe.poll();
    const qsizetype zeroLine = probe.indexOf(line(QStringLiteral("^clock \\d+$")));
    CONFORM(zeroLine >= 0, QStringLiteral("the probe gave no clock"));
    const qint64 zeroMs = probe.lines()[zeroLine].mid(6).toLongLong();
    const std::optional<double> sound = probe.firstAt(line(QStringLiteral("^sound started$")));
    if (sound)
        m_pending[6] = QString::number(*sound, 'f', 3);
    const WavSound written = readWav(wav);
    m_pending[9] = QString::number(written.seconds(), 'f', 2);
    m_pending[10] = QString::number(written.rate);
    CONFORM(sound, QStringLiteral("no sound started"));
    CONFORM(wavSoundMs, QStringLiteral("no sound in the WAV"));
    // Positive: the message came after the file held the sound.
    const qint64 gapMs = zeroMs + qRound64(*sound * 1000) - *wavSoundMs;
    m_pending[11] = QStringLiteral("sound started %1 ms from the WAV's first sound").arg(gapMs);
    qInfo().noquote() << name << "wav" << written.seconds() << "s at" << written.rate
                      << "Hz, sound started" << gapMs << "ms from the WAV's first sound";
    CONFORM(std::abs(gapMs) <= MaxSoundGapMs,
            QStringLiteral("sound started %1 ms from the WAV's first sound").arg(gapMs));
    CONFORM(written.rate == rate, QStringLiteral("written at %1 Hz").arg(written.rate));
    CONFORM(std::abs(written.seconds() - StartListenSeconds) <= StartListenSeconds * 0.05,
            QStringLiteral("the WAV holds %1 s").arg(written.seconds()));
    const std::optional<QString> tooFast = writtenTooFast(probe);
    CONFORM(!tooFast, *tooFast);
    CONFORM(probe.exitCode() == 0, QStringLiteral("no second of sound"));
}

void ConformanceTest::events_data()
{
    QTest::addColumn<QString>("server"); // the peer the event happens to
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("event");
    const QString ice = QStringLiteral("http://127.0.0.1:%1/").arg(ConformancePeers::IcecastPort);
    const QString web = QStringLiteral("http://127.0.0.1:%1/").arg(ConformancePeers::WebPort);
    const QString mms = QStringLiteral("mms://127.0.0.1:%1/").arg(ConformancePeers::MmshPort);
    const QString rtsp = QStringLiteral("rtsp://127.0.0.1:%1/").arg(ConformancePeers::RtspPort);
    const QString mpd = QStringLiteral("http://127.0.0.1:%1/").arg(ConformancePeers::MpdPort);
    const QString icy = QStringLiteral("http live (ICY)");
    QTest::newRow("icecast2 ICY title update") << "icecast" << icy << ice + "mp3"
                                               << "title";
    QTest::newRow("icecast2 SIGTERM, started again") << "icecast" << icy << ice + "mp3"
                                                     << "term";
    QTest::newRow("icecast2 SIGKILL, started again") << "icecast" << icy << ice + "aac"
                                                     << "kill";
    QTest::newRow("icecast2 source cut mid-stream") << "icecast" << icy << ice + "ogg"
                                                    << "source";
    QTest::newRow("icecast2 stall, connection open") << "icecast" << icy << ice + "opus"
                                                     << "stall";
    QTest::newRow("lighttpd gzip PLS to its end") << "web"
                                                  << "http file" << web + "clips.pls"
                                                  << "end";
    // Its first clip (1.5 s) is shorter than the end's tolerance: it was reconnected at its end.
    QTest::newRow("gst-rtsp PLS of a 1.5 s clip to its end") << "rtsp"
                                                             << "rtsp" << web + "rtsp-clips.pls"
                                                             << "end";
    QTest::newRow("lighttpd SIGKILL mid-file, started again")
        << "web"
        << "http file" << web + "slow/long.mp3"
        << "cut";
    QTest::newRow("vlc mms SIGTERM, started again") << "mmsh"
                                                    << "mms (mmsh)" << mms << "term";
    QTest::newRow("vlc mms SIGKILL, started again") << "mmsh"
                                                    << "mms (mmsh)" << mms << "kill";
    QTest::newRow("vlc mms stall, connection open") << "mmsh"
                                                    << "mms (mmsh)" << mms << "stall";
    QTest::newRow("gst-rtsp SIGTERM, started again") << "rtsp"
                                                     << "rtsp" << rtsp + "opus"
                                                     << "term";
    QTest::newRow("gst-rtsp SIGKILL, started again") << "rtsp"
                                                     << "rtsp" << rtsp + "mpa"
                                                     << "kill";
    QTest::newRow("gst-rtsp stall, connection open") << "rtsp"
                                                     << "rtsp" << rtsp + "aac"
                                                     << "stall";
    QTest::newRow("mpd SIGTERM, started again") << "mpd" << icy << mpd << "term";
}

void ConformanceTest::events()
{
    QFETCH(QString, server);
    QFETCH(QString, transport);
    QFETCH(QString, url);
    QFETCH(QString, event);
    const QString name = QString::fromUtf8(QTest::currentDataTag());
    record({name, server, transport, {}, event, {}, {}, {}, {}, {}, {}, {}});
    ProbeJob probe(probeProgram(), {QStringLiteral("--seconds"), QStringLiteral("120"), url});
    probe.start();
    const qsizetype playing =
        waitForLine(probe, line(QStringLiteral("^state 正在播放$")), 0, 15000);
    CONFORM(playing >= 0, QStringLiteral("did not play"));
    if (const auto at = probe.firstAt(line(QStringLiteral("^sound started$"))))
        m_pending[6] = QString::number(*at, 'f', 3);

    if (event == QLatin1String("title")) {
        QVERIFY(m_peers.setIcyTitle(QStringLiteral("mp3"), QStringLiteral("第二首 Song Two")));
        CONFORM(waitForLine(probe, line(QStringLiteral("^title 第二首 Song Two$")), playing,
                            10000) >= 0,
                QStringLiteral("the new ICY title was not shown"));
        m_pending[7] = QStringLiteral("第二首 Song Two");
        return;
    }
    if (event == QLatin1String("end")) {
        // The list goes on to its second clip and ends there, as a finite list does.
        CONFORM(waitForLine(probe, line(QStringLiteral("^current clip 2:")), playing, 15000) >= 0,
                QStringLiteral("the list did not go on"));
        CONFORM(waitForLine(probe, line(QStringLiteral("^state 已停止$")), playing, 15000) >= 0,
                QStringLiteral("the list did not end"));
        QTRY_VERIFY_WITH_TIMEOUT((probe.poll(), probe.isFinished()), 5000);
        QCOMPARE(probe.exitCode(), 0);
        return;
    }

    const QRegularExpression reconnecting(QStringLiteral("^state 重新连接 \\d+$"));
    // What ended the sound: the stall watchdog's wait, or the connection's end at once.
    int endedWithinMs = MarginMs * 2;
    if (event == QLatin1String("stall")) {
        peer(server).signal(SIGSTOP);
        endedWithinMs = StallWatchdogMs + 2 * MarginMs; // and what the player had cached
    } else if (event == QLatin1String("source")) {
        m_peers.source(QStringLiteral("ogg")).signal(SIGKILL);
    } else if (event == QLatin1String("cut")) {
        // mpv waits on its cache for a file cut short: the stall watchdog ends the wait.
        peer(server).signal(SIGKILL);
        endedWithinMs = StallWatchdogMs + 2 * MarginMs;
    } else {
        peer(server).signal(event == QLatin1String("term") ? SIGTERM : SIGKILL);
    }
    // Either the engine reconnects, or it has given up (已停止, a failure).
    const QRegularExpression after(QStringLiteral("^state (重新连接 \\d+|已停止.*)$"));
    const qsizetype reacted = waitForLine(probe, after, playing + 1, endedWithinMs);
    if (event == QLatin1String("stall"))
        peer(server).signal(SIGCONT);
    else if (event == QLatin1String("source")) {
        QString error;
        QVERIFY2(m_peers.startSources(&error), qPrintable(error));
    } else {
        QString error;
        QVERIFY2(restart(server, &error), qPrintable(error));
    }
    // Checked whatever it gives, so that a row expected to fail tells when it passes.
    const bool reconnected = reacted >= 0 && reconnecting.match(probe.lines()[reacted]).hasMatch();
    if (!reconnected) {
        m_pending[11] = QStringLiteral("not reconnected");
        qInfo().noquote() << probe.output(); // an expected failure shows only its reason
    }
    QVERIFY2(reconnected, qPrintable(probe.output()));
    const qsizetype again =
        waitForLine(probe, line(QStringLiteral("^sound started$")), reacted, 30000);
    CONFORM(again >= 0, QStringLiteral("no sound after reconnecting"));
    CONFORM(waitForLine(probe, line(QStringLiteral("^state 正在播放$")), again, 5000) >= 0,
            QStringLiteral("not playing after reconnecting"));
}

int main(int argc, char **argv)
{
    QString error;
    if (!enterPrivateNetwork(&error)) {
        std::fprintf(stderr, "tst_conformance: %s\n", qPrintable(error));
        return 1;
    }
    QCoreApplication app(argc, argv);
    ConformanceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_conformance.moc"
