// The order of steps of tune, nextClip and previousClip, and what a refused step leaves behind.

#include "recording_engine.h"
#include "server_slots.h"
#include "tuning.h"

#include <QtTest>

namespace {

// The key must exist in that window's own catalogue and must name an entry, not another kind of
// menu node. The assertion stops a debug build on a mistyped key in a row.
const CatalogueEntry &entryOf(WindowId window, const char *key)
{
    const MenuNode *node = findNode(catalogueFor(window), QString::fromLatin1(key));
    Q_ASSERT(node && std::holds_alternative<CatalogueEntry>(*node));
    return std::get<CatalogueEntry>(*node);
}

// Slots count from 1 while the table is indexed from 0: host(13) reads element 12. A slot of 0
// would wrap to a huge index, so 1 is the lowest allowed.
QString host(int slot)
{
    return serverSlots()[std::size_t(slot - 1)].host;
}

// One window's engines and label, in the state an earlier choice left them.
struct Fixture {
    // Declared before the engines and the label because their initialisers take it, and members
    // are built in declaration order. Sharing one log puts the calls of all three into a single
    // sequence, so order between them can be checked.
    CallLog log;
    RecordingEngine video{QStringLiteral("video"), log};
    RecordingEngine audio{QStringLiteral("audio"), log};
    RecordingLabel label{log, QStringLiteral("earlier")};

    // Exactly one engine starts visible, and each engine has its own earlier text, so a value left
    // untouched by a refused step can be told from a new one.
    explicit Fixture(bool videoShown)
    {
        video.address = video.playing = QStringLiteral("earlier-video");
        audio.address = audio.playing = QStringLiteral("earlier-audio");
        video.visible = videoShown;
        audio.visible = !videoShown;
    }

    // The pointers lead into this fixture, so it must outlive the target. A null marks a part the
    // window lacks: the video window has neither audio engine nor label, the album window no video
    // engine.
    TuningTarget target(WindowId window)
    {
        switch (window) {
        case WindowId::RadioWindow:
            return {window, &video, &audio, &label};
        case WindowId::VideoWindow:
            return {window, &video, nullptr, nullptr};
        case WindowId::AlbumWindow:
            return {window, nullptr, &audio, &label};
        }
        return {};
    }
};

enum class Op { Tune, Next, Previous };

} // namespace

// The meta-type system must know both types for them to travel through the data columns. The macro
// has to stand outside any namespace, hence its place here.
Q_DECLARE_METATYPE(WindowId)
Q_DECLARE_METATYPE(Op)

class TuningTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs the two by the _data suffix and runs steps once for each row.
    void steps_data();
    void steps();
    void repeatedChoiceRunsEveryStepAgain();
};

// Every row: the operation, the engine visible before it, which request is refused (0: none),
// the requests made, and what the listener sees afterwards.
void TuningTest::steps_data()
{
    // Each row streams its values in this column order, and the types must match those fetched by
    // name in steps.
    QTest::addColumn<WindowId>("window");
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("videoShownBefore");
    QTest::addColumn<int>("failAt");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("videoVisible");
    QTest::addColumn<bool>("audioVisible");
    QTest::addColumn<QString>("videoAddress");
    QTest::addColumn<QString>("audioAddress");
    QTest::addColumn<QString>("audioPlaying");
    QTest::addColumn<QString>("label");

    const auto R = WindowId::RadioWindow;
    const auto V = WindowId::VideoWindow;
    const auto A = WindowId::AlbumWindow;
    // The host comes from the slot table but the path is spelled out, so a changed path in the
    // catalogue fails the row.
    const QString bj = QStringLiteral("http://%1/script/live.ram").arg(host(1));
    const QString ch = QStringLiteral("http://%1/ch01_300.asx").arg(host(13));
    const QString erlou = QStringLiteral("http://%1/music/play_song.asp?alb_id=885").arg(host(25));
    const QString ev = QStringLiteral("earlier-video"), ea = QStringLiteral("earlier-audio");
    const QString earlier = QStringLiteral("earlier");

    // One string per request, so failAt can run from 1 to 5. The video engine is addressed first
    // here and in the video list: an audio entry therefore hides before it shows, a video entry
    // shows before it hides. That decides what a refused second step leaves, nothing visible or
    // both.
    const QStringList radioAudio{"video.setVisible false", "audio.setVisible true",
                                 "audio.setAddress " + bj, "audio.play", "label 北京音乐台"};
    const QStringList radioVideo{"video.setVisible true", "audio.setVisible false",
                                 "video.setAddress " + ch, "label CH1-avexnetTV-日本"};
    // The space at the end of the label is part of the expected text.
    const QStringList album{"audio.setAddress " + erlou, "audio.play", "label 二楼后座 "};

    // clang-format off
    QTest::newRow("radio audio entry") << R << Op::Tune << "bj" << true << 0 << radioAudio
        << false << true << ev << bj << bj << "北京音乐台";
    // A refused request is still logged, as the last one, so step n refused expects the first n
    // calls and no more.
    QTest::newRow("radio audio entry, step 1 refused") << R << Op::Tune << "bj" << true << 1 << radioAudio.mid(0, 1)
        << true << false << ev << ea << ea << earlier;
    QTest::newRow("radio audio entry, step 2 refused: both hidden") << R << Op::Tune << "bj" << true << 2 << radioAudio.mid(0, 2)
        << false << false << ev << ea << ea << earlier;
    QTest::newRow("radio audio entry, step 3 refused: earlier address") << R << Op::Tune << "bj" << true << 3 << radioAudio.mid(0, 3)
        << false << true << ev << ea << ea << earlier;
    // Address and playing part here: the new address was accepted, but what plays is still the
    // earlier one.
    QTest::newRow("radio audio entry, step 4 refused: not told to play") << R << Op::Tune << "bj" << true << 4 << radioAudio.mid(0, 4)
        << false << true << ev << bj << ea << earlier;
    QTest::newRow("radio audio entry, step 5 refused: label unchanged") << R << Op::Tune << "bj" << true << 5 << radioAudio
        << false << true << ev << bj << bj << earlier;
    // The audio engine is already visible, yet both visibility requests are still expected.
    QTest::newRow("radio audio entry after an audio entry") << R << Op::Tune << "bj" << false << 0 << radioAudio
        << false << true << ev << bj << bj << "北京音乐台";

    // The audio engine is only hidden: its address and what it plays stay as they were.
    QTest::newRow("radio video entry") << R << Op::Tune << "ch" << false << 0 << radioVideo
        << true << false << ch << ea << ea << "CH1-avexnetTV-日本";
    QTest::newRow("radio video entry, step 1 refused") << R << Op::Tune << "ch" << false << 1 << radioVideo.mid(0, 1)
        << false << true << ev << ea << ea << earlier;
    QTest::newRow("radio video entry, step 2 refused: both shown") << R << Op::Tune << "ch" << false << 2 << radioVideo.mid(0, 2)
        << true << true << ev << ea << ea << earlier;
    QTest::newRow("radio video entry, step 3 refused: earlier address") << R << Op::Tune << "ch" << false << 3 << radioVideo.mid(0, 3)
        << true << false << ev << ea << ea << earlier;
    QTest::newRow("radio video entry, step 4 refused: label unchanged") << R << Op::Tune << "ch" << false << 4 << radioVideo
        << true << false << ch << ea << ea << earlier;

    // Same address as the radio window's "ch" entry, but one request is the whole operation.
    QTest::newRow("video window entry: the address only") << V << Op::Tune << "j3" << true << 0
        << QStringList{"video.setAddress " + ch} << true << false << ch << ea << ea << earlier;
    QTest::newRow("video window entry, refused") << V << Op::Tune << "j3" << true << 1
        << QStringList{"video.setAddress " + ch} << true << false << ev << ea << ea << earlier;

    QTest::newRow("album entry") << A << Op::Tune << "erlou" << false << 0 << album
        << false << true << ev << erlou << erlou << "二楼后座 ";
    QTest::newRow("album entry, step 1 refused") << A << Op::Tune << "erlou" << false << 1 << album.mid(0, 1)
        << false << true << ev << ea << ea << earlier;
    QTest::newRow("album entry, step 2 refused: not told to play") << A << Op::Tune << "erlou" << false << 2 << album.mid(0, 2)
        << false << true << ev << erlou << ea << earlier;
    QTest::newRow("album entry, step 3 refused: label unchanged") << A << Op::Tune << "erlou" << false << 3 << album
        << false << true << ev << erlou << erlou << earlier;

    // The key is not looked up for Next and Previous. Skipping leaves address and label alone.
    QTest::newRow("next clip") << A << Op::Next << "" << false << 0
        << QStringList{"audio.skipNext", "audio.play"} << false << true << ev << ea << ea << earlier;
    QTest::newRow("next clip, skip refused: play not sent") << A << Op::Next << "" << false << 1
        << QStringList{"audio.skipNext"} << false << true << ev << ea << ea << earlier;
    QTest::newRow("previous clip") << A << Op::Previous << "" << false << 0
        << QStringList{"audio.skipPrevious", "audio.play"} << false << true << ev << ea << ea << earlier;
    QTest::newRow("previous clip, play refused") << A << Op::Previous << "" << false << 2
        << QStringList{"audio.skipPrevious", "audio.play"} << false << true << ev << ea << ea << earlier;
    // clang-format on
}

void TuningTest::steps()
{
    QFETCH(WindowId, window);
    QFETCH(Op, op);
    QFETCH(QString, key);
    QFETCH(bool, videoShownBefore);
    QFETCH(int, failAt);

    Fixture f(videoShownBefore);
    // Set before the operation runs, so that its first request counts as number 1.
    f.log.failAt = failAt;
    const TuningTarget target = f.target(window);
    Outcome outcome;
    switch (op) {
    case Op::Tune:
        // The temporary byte array lives until the full expression ends, so the pointer stays
        // valid during the lookup.
        outcome = tune(target, entryOf(window, key.toLatin1().constData()));
        break;
    case Op::Next:
        outcome = nextClip(target);
        break;
    case Op::Previous:
        outcome = previousClip(target);
        break;
    }

    QTEST(f.log.calls, "calls");
    // An empty outcome means every step was accepted; a value means one was refused.
    QCOMPARE(outcome.has_value(), failAt != 0);
    if (outcome) {
        QCOMPARE(outcome->number, RefusedNumber);
        // Relies on the refused call being the last logged: with step 1 of "bj" refused, the text
        // ends in "video.setVisible false".
        QCOMPARE(outcome->text, QStringLiteral("请求被拒绝：") + f.log.calls.last());
    }
    QTEST(f.video.visible, "videoVisible");
    QTEST(f.audio.visible, "audioVisible");
    QTEST(f.video.address, "videoAddress");
    QTEST(f.audio.address, "audioAddress");
    QTEST(f.audio.playing, "audioPlaying");
    QTEST(f.label.text, "label");
}

void TuningTest::repeatedChoiceRunsEveryStepAgain()
{
    Fixture f(false);
    const TuningTarget target = f.target(WindowId::AlbumWindow);
    const CatalogueEntry &leyunv = entryOf(WindowId::AlbumWindow, "leyunv");
    QVERIFY(!tune(target, leyunv));
    // A copy, because the log keeps growing through the second call. Skipping any step because the
    // entry is already chosen would make the second half shorter than the first.
    const QStringList once = f.log.calls;
    QVERIFY(!tune(target, leyunv));
    QCOMPARE(f.log.calls, once + once);
    QCOMPARE(f.label.text, QStringLiteral("乐与怒"));
}

// The moc file is included below because the Q_OBJECT class is defined in this source file, not in
// a header.
QTEST_MAIN(TuningTest)
#include "tst_tuning.moc"
