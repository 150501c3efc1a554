// sonfel-probe as a deployer runs it, on a machine without a display: one line per event, the
// last line naming what was decoded of which clip, and the exit status saying whether a second
// of it was heard.

#include "engine_test_support.h"
#include "http_test_server.h"
#include "wav_sound.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace EngineTest;

// Runs the probe as a child process against an HTTP server living in the test itself, and judges
// it only by its standard output and exit status. The sounds and routes are made once, before the
// other tests; each test then hands a command line to probe() and checks the lines and the code
// that come back. The codes told apart are 0 when at least a second was decoded, 1 when it was
// not, and 2 for a refused command line.
class EngineProbeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void reportsWhatWasDecoded_data();
    void reportsWhatWasDecoded();
    void writesTheSoundToWav();
    void refusesABadCommandLine();
    void answersHelp();

private:
    // Runs the probe to its end with the event loop turning (the servers live here).
    QStringList probe(const QStringList &arguments, int *exitCode);
    // Needs the server to be listening already: the data rows build their addresses here, and Qt
    // Test runs initTestCase() before them.
    QString url(const char *path) const
    {
        return m_server.url(QString::fromLatin1(path)).toString();
    }

    QTemporaryDir m_dir;
    TestHttp::Server m_server;
};

void EngineProbeTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.listen());
    for (int i = 1; i <= 3; ++i) {
        const QString path = m_dir.filePath(QStringLiteral("song%1.mp3").arg(i));
        // The songs sound at 500, 700 and 900 Hz, so the pitch of a recording tells which one was
        // played.
        QVERIFY(makeToneMp3(path, 300 + 200 * i, 12));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_server.route("/album/song" + QByteArray::number(i) + ".mp3",
                       TestHttp::Reply::ok(file.readAll(), "audio/mpeg"));
    }
    m_server.route(
        "/album/list.pls",
        TestHttp::Reply::ok("[playlist]\nFile1=song1.mp3\nFile2=song2.mp3\n", "audio/x-scpls"));
    // Three entries leave room to step twice forward and once back. They are relative, so the
    // clips reported carry the list's own directory, as in /album/song3.mp3.
    m_server.route("/album/list.ram", TestHttp::Reply::ok("song1.mp3\nsong2.mp3\nsong3.mp3\n",
                                                          "audio/x-pn-realaudio"));
    QFile live(m_dir.filePath("song1.mp3"));
    QVERIFY(live.open(QIODevice::ReadOnly));
    m_server.route("/live/news",
                   TestHttp::Reply::icyStation(live.readAll(), {QStringLiteral("晚间新闻")}));
    const QString wmv = m_dir.filePath(QStringLiteral("bars.wmv"));
    QVERIFY(makeTestWmv(wmv, 12));
    QFile video(wmv);
    QVERIFY(video.open(QIODevice::ReadOnly));
    m_server.route("/tv/bars.wmv", TestHttp::Reply::ok(video.readAll(), "video/x-ms-wmv"));
}

// Returns the non-empty lines of standard output. A probe that crashes gives the exit code -1,
// which no test expects.
QStringList EngineProbeTest::probe(const QStringList &arguments, int *exitCode)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child would otherwise inherit the display or the platform plugin this test runs with,
    // and a probe that needs one would go unnoticed.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    // Set up before the start, so that even a probe that ends at once is recorded.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(SONFEL_PROBE), arguments);
    // The spy's wait runs the event loop, which lets the server answer meanwhile;
    // QProcess::waitForFinished() here would block it, and the probe would get no data.
    if (!finished.wait(30000)) {
        process.kill();
        process.waitForFinished();
    }
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void EngineProbeTest::reportsWhatWasDecoded_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("clip"); // the clip named on the last line
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("events"); // lines that must appear, after their time
    QTest::newRow("live station with a title")
        << QStringList{"--seconds", "2"} << url("/live/news") << url("/live/news") << 0
        << QStringList{"state 正在播放", "title 晚间新闻", "decoded 1 s"};
    // Two steps forward and one back go from clip 1 to 3 and then to 2: clip 3 must show up among
    // the events, and clip 2 on the last line.
    QTest::newRow("album stepped with next and previous")
        << QStringList{"--seconds", "2.5", "--next", "2", "--prev", "1"} << url("/album/list.ram")
        << url("/album/song2.mp3") << 0
        << QStringList{"resolved 3 clip(s)", "press next", "press prev",
                       "current clip 3: " + url("/album/song3.mp3"), "place 2/3"};
    // Written to a WAV file, the skips act as they do when the sound goes to the speakers.
    QTest::newRow("album stepped with next and previous, written to a WAV")
        << QStringList{"--seconds", "2.5", "--next", "2",
                       "--prev",    "1",   "--wav",  m_dir.filePath("skips.wav")}
        << url("/album/list.ram") << url("/album/song2.mp3") << 0
        << QStringList{"resolved 3 clip(s)", "press next", "press prev",
                       "current clip 3: " + url("/album/song3.mp3"), "place 2/3"};
    QTest::newRow("video entry, with no display")
        << QStringList{"--engine", "video", "--seconds", "2"} << url("/tv/bars.wmv")
        << url("/tv/bars.wmv") << 0 << QStringList{"state 正在播放", "decoded 1 s"};
    // Even when nothing is heard, the last line must have its usual form and name the address
    // asked for.
    QTest::newRow("server that is not there")
        << QStringList{"--seconds", "3"} << QStringLiteral("http://127.0.0.1:1/station.mp3")
        << QStringLiteral("http://127.0.0.1:1/station.mp3") << 1 << QStringList{"state 正在连接"};
    QTest::newRow("unsafe address")
        << QStringList{"--seconds", "3"} << QStringLiteral("file:///etc/passwd")
        << QStringLiteral("file:///etc/passwd") << 1 << QStringList{"refused file:///etc/passwd"};
}

void EngineProbeTest::reportsWhatWasDecoded()
{
    QFETCH(QStringList, options);
    QFETCH(QString, address);
    QFETCH(QString, clip);
    QFETCH(int, exitCode);
    QFETCH(QStringList, events);
    int code = -1;
    const QStringList lines = probe(options + QStringList{address}, &code);
    QVERIFY(!lines.isEmpty());
    // The one decimal and the address set this line apart from progress events such as "decoded 1
    // s".
    const QRegularExpression last(QStringLiteral("^decoded (\\d+\\.\\d) s of (.*)$"));
    const QRegularExpressionMatch match = last.match(lines.last());
    QVERIFY2(match.hasMatch(), qPrintable(lines.last()));
    QCOMPARE(match.captured(2), clip);
    QCOMPARE(code, exitCode);
    // The printed figure and the exit status must agree: 1.0 goes with 0, while 0.9 needs another
    // code.
    QCOMPARE(match.captured(1).toDouble() >= 1.0, exitCode == 0);
    QStringList events_seen;
    // Drops the time in front: "0.4 press next" becomes "press next". Without the trim, a leading
    // space would count as an empty first field and the time would stay.
    for (const QString &line : lines)
        events_seen << line.trimmed().section(QLatin1Char(' '), 1);
    // An event must match a whole line, not a part of one; the order of events is not checked.
    for (const QString &event : events)
        QVERIFY2(events_seen.contains(event), qPrintable(event + "\n" + lines.join('\n')));
}

void EngineProbeTest::writesTheSoundToWav()
{
    // The file holds what a listener heard from the first sound: 2 s of the first of two 12 s
    // songs, and the last line names the song a listener hears.
    const QString wav = m_dir.filePath("probe.wav");
    int code = -1;
    const QStringList lines =
        probe({"--seconds", "2", "--wav", wav, url("/album/list.pls")}, &code);
    QCOMPARE(code, 0);
    QVERIFY2(lines.last().endsWith(" of " + url("/album/song1.mp3")), qPrintable(lines.last()));
    const WavSound sound = readWav(wav);
    QVERIFY2(qAbs(sound.seconds() - 2.0) <= 0.1,
             qPrintable(QString::number(sound.seconds()) + "\n" + lines.join('\n')));
    // Anything between 480 and 520 Hz passes, which keeps out the second song at 700 Hz.
    QVERIFY(qAbs(dominantFrequency(wav) - 500) < 20);
}

void EngineProbeTest::refusesABadCommandLine()
{
    int code = -1;
    // The address is a good one, so only the engine's name can be the cause of the refusal.
    probe({"--engine", "radio", url("/live/news")}, &code);
    QCOMPARE(code, 2);
    probe({}, &code);
    QCOMPARE(code, 2);
}

void EngineProbeTest::answersHelp()
{
    int code = -1;
    const QStringList lines = probe({"--help"}, &code);
    QCOMPARE(code, 0);
    QVERIFY2(!lines.isEmpty() && lines.first().startsWith("usage: sonfel-probe"),
             qPrintable(lines.join('\n')));
}

QTEST_MAIN(EngineProbeTest)
#include "tst_engine_probe.moc"
