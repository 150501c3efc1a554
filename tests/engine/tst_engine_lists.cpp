// Clip lists through the audio engine: an album metafile of three songs stepped through with
// next and previous, skips past either end or before any source, and every unsafe entry of a
// metafile (or an unsafe address itself) refused and shown while the safe ones play.

#include "audio_display.h"
#include "engine_test_support.h"
#include "http_test_server.h"
#include "playback_session.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace EngineTest;

// Serves three songs and lists naming them from a local HTTP server and steps real audio engines
// through them. initTestCase publishes the songs and the album page; the tests build the expected
// addresses with song() and let playsSong() confirm that the right clip is heard. The skip tests
// also compare request counts, which reveal a song being opened again when it should play on. The
// refusal tests publish or set one bad address at a time and read the session's refused list and
// the display.
class EngineListsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void albumStepsThroughItsSongs();
    void skipsBeyondTheListDoNothing();
    void skipsBeforeAnySourceDoNothing();
    void unsafeEntriesAreRefused_data();
    void unsafeEntriesAreRefused();
    void unsafeAddressIsRefused_data();
    void unsafeAddressIsRefused();

private:
    QString song(int number) const;
    // The engine plays song number (from 1), heard for a second.
    static bool playsSong(const AudioEngine &engine, const QString &address);

    QTemporaryDir m_dir;
    TestHttp::Server m_server;
    QWidget m_window;
};

void EngineListsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.listen());
    // The 20 seconds of each song are far longer than the second that is listened to, so a change
    // of clip comes from a skip and not from a song running out.
    const int tones[] = {330, 550, 770};
    for (int i = 0; i < 3; ++i) {
        const QString path = m_dir.filePath(QStringLiteral("song%1.mp3").arg(i + 1));
        QVERIFY(makeToneMp3(path, tones[i], 20));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_server.route("/music/song" + QByteArray::number(i + 1) + ".mp3",
                       TestHttp::Reply::ok(file.readAll(), "audio/mpeg"));
    }
    // The album page answers with a RealAudio metafile naming its songs, relative ones too.
    m_server.route("/music/play_song.asp",
                   TestHttp::Reply::ok("song1.mp3\r\n" + song(2).toUtf8() +
                                           "\r\n/music/song3.mp3?title=Three&author=Band\r\n",
                                       "audio/x-pn-realaudio"));
    m_window.show();
}

QString EngineListsTest::song(int number) const
{
    return m_server.url(QStringLiteral("/music/song%1.mp3").arg(number)).toString();
}

// Address and decoded time must both fit in the same look, since the address alone does not prove
// sound. It makes up to 400 looks 20 ms apart, about 8 seconds, and qWait keeps the event loop
// running between them. On failure it logs what was playing instead, because QVERIFY would report
// just the false result.
bool EngineListsTest::playsSong(const AudioEngine &engine, const QString &address)
{
    PlaybackSession *session = engine.session();
    for (int waited = 0; waited < 8000; waited += 20) {
        if (session->currentClip() == address && session->decodedSeconds() >= 1.0)
            return true;
        QTest::qWait(20);
    }
    qWarning().noquote() << "playing" << session->currentClip() << "for"
                         << session->decodedSeconds() << "s, not" << address;
    return false;
}

void EngineListsTest::albumStepsThroughItsSongs()
{
    auto engine = makeAudioEngine(&m_window);
    QVERIFY(engine);
    // The server is shared with the other tests, which may have fetched this song already, so the
    // later counts are compared with this starting value.
    const int requestsOfSong2 = m_server.requestCount("/music/song2.mp3");
    // Each play asks twice: the session reads a song's first bytes, then mpv reads the song.
    const int perPlay = 2;
    QVERIFY(!engine->setAddress(m_server.url("/music/play_song.asp?alb_id=859").toString()));
    QVERIFY(!engine->play());
    QVERIFY(playsSong(*engine, song(1)));
    QCOMPARE(engine->display()->placeLine().section(QLatin1Char(' '), 0, 0), QStringLiteral("1/3"));

    QVERIFY(!engine->skipNext());
    QVERIFY(!engine->play());
    QVERIFY(playsSong(*engine, song(2)));
    // Exactly one play's worth of requests: the play() that follows skipNext() must not open the
    // song a second time, which would make it four.
    QCOMPARE(m_server.requestCount("/music/song2.mp3"), requestsOfSong2 + perPlay);

    QVERIFY(!engine->skipNext());
    QVERIFY(!engine->play());
    // The Real parameters are stripped, the rest of the query stays.
    QVERIFY(playsSong(*engine, song(3)));
    QCOMPARE(engine->display()->placeLine().section(QLatin1Char(' '), 0, 0), QStringLiteral("3/3"));

    QVERIFY(!engine->skipPrevious());
    QVERIFY(!engine->play());
    QVERIFY(playsSong(*engine, song(2)));
    // Going back opens the song anew, so two plays have made four requests by now.
    QCOMPARE(m_server.requestCount("/music/song2.mp3"), requestsOfSong2 + 2 * perPlay);
    // The index counts from 0, unlike the place line: the second song is index 1.
    QCOMPARE(engine->session()->status().clipIndex, 1);
}

void EngineListsTest::skipsBeyondTheListDoNothing()
{
    auto engine = makeAudioEngine(&m_window);
    QVERIFY(engine);
    engine->setAddress(m_server.url("/music/play_song.asp?alb_id=1").toString());
    engine->play();
    QVERIFY(playsSong(*engine, song(1)));
    // The count and the decoded time are taken while song 1 plays. If the skip restarted it, the
    // server would see further requests.
    const int requests = m_server.requestCount("/music/song1.mp3");
    const double heard = engine->session()->decodedSeconds();
    // Before the first song: no failure, and the song plays on uninterrupted.
    QVERIFY(!engine->skipPrevious());
    QVERIFY(!engine->play());
    // Leaves time for a wrongly started change of clip to show before the address is compared.
    QTest::qWait(300);
    QCOMPARE(engine->session()->currentClip(), song(1));
    // The session reads the time twice a second.
    QTRY_VERIFY_WITH_TIMEOUT(engine->session()->decodedSeconds() > heard, 2000);
    QCOMPARE(m_server.requestCount("/music/song1.mp3"), requests);
    // After the last one, likewise.
    engine->skipNext();
    // The second skip follows without waiting for song 2 to play, and both must count: from index
    // 0 the engine has to arrive at index 2.
    engine->skipNext();
    QVERIFY(playsSong(*engine, song(3)));
    QVERIFY(!engine->skipNext());
    QVERIFY(!engine->play());
    QTest::qWait(300);
    QCOMPARE(engine->session()->currentClip(), song(3));
    QCOMPARE(engine->session()->status().clipIndex, 2);
}

void EngineListsTest::skipsBeforeAnySourceDoNothing()
{
    auto engine = makeAudioEngine(&m_window);
    QVERIFY(engine);
    QVERIFY(!engine->skipNext());
    QVERIFY(!engine->play());
    QVERIFY(!engine->skipPrevious());
    QVERIFY(!engine->play());
    // Gives the event loop time to deliver a late failure, so that Idle is not read too early.
    QTest::qWait(200);
    QCOMPARE(engine->session()->status().state, PlaybackState::Idle);
    QCOMPARE(engine->display()->stateLine(), QStringLiteral("无节目"));
}

// In each row the bad entry comes before SAFE, which the test replaces with the address of song 1.
// The engine therefore has to get past the refused entry to play anything. The third column is the
// entry as the refused list must show it, unchanged in spelling.
void EngineListsTest::unsafeEntriesAreRefused_data()
{
    QTest::addColumn<QByteArray>("metafile");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("unsafe");
    QTest::newRow("pls file url") << "[playlist]\nFile1=file:///etc/passwd\nFile2=SAFE\n"_qba
                                  << "audio/x-scpls"_qba
                                  << "file:///etc/passwd";
    // (A path alone in a remote list names a file on that server, not a local one.)
    QTest::newRow("m3u file url in capitals") << "#EXTM3U\nFILE:///etc/passwd\nSAFE\n"_qba
                                              << "audio/x-mpegurl"_qba
                                              << "FILE:///etc/passwd";
    // The lines end in CR LF here, and the refused text must come without the CR.
    QTest::newRow("m3u windows path") << "C:\\music\\song.mp3\r\nSAFE\r\n"_qba
                                      << "audio/x-mpegurl"_qba
                                      << "C:\\music\\song.mp3";
    // FFmpeg's concat protocol would join the files named between the bars, so the whole text has
    // to be refused as one address.
    QTest::newRow("ram concat pseudo-protocol") << "concat:/etc/passwd|/etc/group\nSAFE\n"_qba
                                                << "audio/x-pn-realaudio"_qba
                                                << "concat:/etc/passwd|/etc/group";
    // To FFmpeg pipe:0 means the process's standard input.
    QTest::newRow("ram pipe") << "pipe:0\nSAFE\n"_qba
                              << "audio/x-pn-realaudio"_qba
                              << "pipe:0";
    // This address names a generated tone, so it would play without any file or server if it got
    // through.
    QTest::newRow("asx libavdevice")
        << "<asx version=\"3.0\"><entry><ref href=\"av://lavfi:sine=440\"/></entry>"
           "<entry><ref href=\"SAFE\"/></entry></asx>"_qba
        << "video/x-ms-asf"_qba
        << "av://lavfi:sine=440";
    // A data URL carries its content within itself, so nothing would be asked of a server.
    QTest::newRow("smil data url")
        << "<smil><body><seq><audio src=\"data:audio/mpeg;base64,AAAA\"/>"
           "<audio src=\"SAFE\"/></seq></body></smil>"_qba
        << "application/smil"_qba
        << "data:audio/mpeg;base64,AAAA";
    QTest::newRow("m3u mpv memory") << "memory://sound\nSAFE\n"_qba
                                    << "audio/x-mpegurl"_qba
                                    << "memory://sound";
}

void EngineListsTest::unsafeEntriesAreRefused()
{
    QFETCH(QByteArray, metafile);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, unsafe);
    // The row's name gives each list a path of its own: "ram pipe" is served at /unsafe/ram-pipe.
    const QByteArray path = "/unsafe/" + QByteArray(QTest::currentDataTag()).replace(' ', '-');
    m_server.route(path,
                   TestHttp::Reply::ok(metafile.replace("SAFE", song(1).toUtf8()), contentType));
    auto engine = makeAudioEngine(&m_window);
    QVERIFY(engine);
    engine->setAddress(m_server.url(QString::fromLatin1(path)).toString());
    engine->play();
    QVERIFY(playsSong(*engine, song(1)));
    // The refused entry does not count as a clip, so a list of two leaves one.
    QCOMPARE(engine->session()->status().clipCount, 1);
    QCOMPARE(engine->session()->status().refused, QStringList{unsafe});
    QCOMPARE(engine->display()->titleLine(), QStringLiteral("已拒绝 1 个地址"));
}

void EngineListsTest::unsafeAddressIsRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("file url") << "file:///etc/passwd";
    QTest::newRow("local path") << "/etc/passwd";
    QTest::newRow("libavdevice") << "av://lavfi:sine=440";
    QTest::newRow("pseudo-protocol") << "concat:/etc/passwd|/etc/group";
    QTest::newRow("data url") << "data:audio/mpeg;base64,AAAA";
}

void EngineListsTest::unsafeAddressIsRefused()
{
    QFETCH(QString, address);
    auto engine = makeAudioEngine(&m_window);
    QVERIFY(engine);
    QVERIFY(!engine->setAddress(address)); // refused inside the engine, never to the system
    QVERIFY(!engine->play());
    // The refusal is awaited as a state of the session, since setAddress() and play() do not
    // report it.
    QTRY_COMPARE_WITH_TIMEOUT(engine->session()->status().state, PlaybackState::Failed, 3000);
    QCOMPARE(engine->session()->status().refused, QStringList{address});
    QCOMPARE(engine->display()->titleLine(), QStringLiteral("已拒绝 1 个地址"));
    QVERIFY(!engine->display()->stateLine().isEmpty());
    QTest::qWait(300);
    // Exactly zero after a further 300 ms: not even a moment of the refused address may have been
    // decoded.
    QCOMPARE(engine->session()->decodedSeconds(), 0.0);
}

QTEST_MAIN(EngineListsTest)
#include "tst_engine_lists.moc"
