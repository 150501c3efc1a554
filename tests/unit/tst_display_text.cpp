// What an engine's display decides on its own: which parts of a status line fit a width (the
// state always whole), and when a clip is offered a seek bar (never while its length grows).

#include "seek_range.h"
#include "status_text.h"

#include <QFontMetrics>
#include <QtTest>

// Feeds made-up status parts and playback reports to the display helpers and checks what they
// return. The status line rows measure a sample text in the running font to get a width, then
// compare the fitted line. The seek rows replay a list of reports into one SeekRange and judge it
// after the last. No player or window is involved.
class DisplayTextTest : public QObject {
    Q_OBJECT

private slots:
    void statusLineDropsPartsBeforeTheState_data();
    void statusLineDropsPartsBeforeTheState();
    void seekRangeOnlyForALengthThatHolds_data();
    void seekRangeOnlyForALengthThatHolds();
    void liveStreamStoppedByPauseSaysSo();
};

void DisplayTextTest::statusLineDropsPartsBeforeTheState_data()
{
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QString>("fitting"); // the text the width is measured for, plus 2 px
    QTest::addColumn<QString>("shown");
    // The third part is empty and must leave no doubled separator between the title and "2/3".
    const QStringList video{"正在播放", "CCTV-3 音乐频道", "", "2/3", "0:12"};
    QTest::newRow("all fit") << video << "正在播放 · CCTV-3 音乐频道 · 2/3 · 0:12"
                             << "正在播放 · CCTV-3 音乐频道 · 2/3 · 0:12";
    // There is room for "CC" of the title, yet the title goes entirely.
    QTest::newRow("title too long for more than a stub: dropped, the rest shows")
        << video << "正在播放 · CC · 2/3 · 0:12"
        << "正在播放 · 2/3 · 0:12";
    QTest::newRow("room for a readable title, after the place and time")
        << video << "正在播放 · CCTV-3 音… · 2/3 · 0:12"
        << "正在播放 · CCTV-3 音… · 2/3 · 0:12";
    // The room fits the state with one short part. The place is kept and the time dropped, though
    // the width was measured with the time.
    QTest::newRow("only the state and the place") << video << "正在播放 · 0:12"
                                                  << "正在播放 · 2/3";
    QTest::newRow("only the state") << video << "正在播放 ·"
                                    << "正在播放";
    // A server's title is isolated (U+2068 ... U+2069); shortened, it stays closed, so that the
    // place and time after it keep their order.
    const QStringList isolatedTitle{"正在播放", "\u2068CCTV-3 音乐频道\u2069", "", "2/3", "0:12"};
    // The width is measured without the isolate marks but the shown line has them, so they may add
    // no more than the 2 px to spare.
    QTest::newRow("an isolated title shortened keeps its close")
        << isolatedTitle << "正在播放 · CCTV-3 音… · 2/3 · 0:12"
        << "正在播放 · \u2068CCTV-3 音…\u2069 · 2/3 · 0:12";
    QTest::newRow("an isolated title too long for more than a stub")
        << isolatedTitle << "正在播放 · CC · 2/3 · 0:12"
        << "正在播放 · 2/3 · 0:12";
    QTest::newRow("a failure's reason, whole")
        << QStringList{"服务器上没有此节目", "CCTV-3"} << "服务器上没有此节目"
        << "服务器上没有此节目";
    // Half of "静音" would fit, but such a part is dropped whole, not cut.
    QTest::newRow("stopped live, whole")
        << QStringList{"已停止（直播）", "静音", "1:02"} << "已停止（直播） · 静"
        << "已停止（直播）";
}

void DisplayTextTest::statusLineDropsPartsBeforeTheState()
{
    QFETCH(QStringList, parts);
    QFETCH(QString, fitting);
    QFETCH(QString, shown);
    const QFontMetrics metrics(QApplication::font());
    // Measuring in the current font keeps the rows independent of which fonts are installed.
    const int width = metrics.horizontalAdvance(fitting) + 2;
    const QString line = fitStatusLine(parts, metrics, width, 1);
    QCOMPARE(line, shown);
    // Checked apart from the expected text: whatever is returned has to fit.
    QVERIFY(metrics.horizontalAdvance(line) <= width);
}

// One playback report. The rows fill it by position, so the order of the fields matters.
struct Step {
    PlaybackState state;
    double duration;
    double elapsed;
    bool seekable;
};

// In these rows the expected length is the last duration reported, even where no seek bar is
// offered: length() reports, canSeek() judges.
void DisplayTextTest::seekRangeOnlyForALengthThatHolds_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<bool>("canSeek");
    QTest::addColumn<double>("length");
    using S = PlaybackState;
    // Elapsed times come in whole seconds, as the session tells them.
    QTest::newRow("a file, its length held for more than a second")
        << QList<Step>{{S::Buffering, 30, 0, true},
                       {S::Playing, 30, 0, true},
                       {S::Playing, 30, 1, true},
                       {S::Playing, 30, 2, true}}
        << true << 30.0;
    // Whole seconds hide the fraction: 0.99 to 1.00 reads as a step from 0 to 1, while going from
    // 0 to 2 takes more than one second.
    QTest::newRow("one second step may be a moment after the length was told")
        << QList<Step>{{S::Playing, 30, 0, true}, {S::Playing, 30, 1, true}} << false << 30.0;
    // Counted from the buffering report there would be two second steps, but only the one from 1
    // to 2 falls within playing. Nothing is left ahead at 2 either.
    QTest::newRow("buffered ahead is not heard: a broadcast's first figures")
        << QList<Step>{{S::Buffering, 2.0, 0, true},
                       {S::Playing, 2.0, 1, true},
                       {S::Playing, 2.0, 2, true}}
        << false << 2.0;
    // As mpv tells an MMS broadcast: its cached length grows several times a second.
    QTest::newRow("a length that creeps up")
        << QList<Step>{{S::Playing, 2.006, 0, true}, {S::Playing, 2.006, 1, true},
                       {S::Playing, 2.126, 1, true}, {S::Playing, 2.246, 1, true},
                       {S::Playing, 2.246, 2, true}, {S::Playing, 2.406, 2, true},
                       {S::Playing, 2.406, 3, true}, {S::Playing, 2.406, 5, true}}
        << false << 2.406;
    // The length holds for three second steps, but at 3 only 2.2 s lie ahead. Holding still is not
    // enough by itself.
    QTest::newRow("a broadcast's cache stalled just ahead of what is heard")
        << QList<Step>{{S::Playing, 5.2, 0, true},
                       {S::Playing, 5.2, 1, true},
                       {S::Playing, 5.2, 2, true},
                       {S::Playing, 5.2, 3, true}}
        << false << 5.2;
    // The last step holds 5 for three seconds, yet elapsed has caught up with it.
    QTest::newRow("a cached stream whose length grows") << QList<Step>{{S::Playing, 2, 0, true},
                                                                       {S::Playing, 3, 1, true},
                                                                       {S::Playing, 4, 1, true},
                                                                       {S::Playing, 5, 2, true},
                                                                       {S::Playing, 5, 5, true}}
                                                        << false << 5.0;
    // Elapsed stays at 1 while the length goes from 10 to 16, so reports made while paused have to
    // count as growth.
    QTest::newRow("growing while paused") << QList<Step>{{S::Playing, 10, 0, true},
                                                         {S::Playing, 10, 1, true},
                                                         {S::Paused, 12, 1, true},
                                                         {S::Paused, 14, 1, true},
                                                         {S::Paused, 16, 1, true}}
                                          << false << 16.0;
    // A single jump from 5.59 to 30 must not mark the clip as growing. The hold is then counted
    // for 30, from 0 to 2.
    QTest::newRow("an early estimate corrected once") << QList<Step>{{S::Buffering, 5.59, 0, true},
                                                                     {S::Playing, 5.59, 0, true},
                                                                     {S::Playing, 30, 0, true},
                                                                     {S::Playing, 30, 1, true},
                                                                     {S::Playing, 30, 2, true}}
                                                      << true << 30.0;
    // Elapsed drops from 20 to 3 with the length unchanged, which must not be taken for a new
    // clip.
    QTest::newRow("a seek back keeps the bar") << QList<Step>{{S::Playing, 30, 0, true},
                                                              {S::Playing, 30, 20, true},
                                                              {S::Playing, 30, 3, true}}
                                               << true << 30.0;
    // The length holds for five seconds, so the seekable flag alone refuses the bar.
    QTest::newRow("mpv cannot seek it")
        << QList<Step>{{S::Playing, 30, 0, false}, {S::Playing, 30, 5, false}} << false << 30.0;
    // A duration of -1 means no length. It holds steady too, but must not count as one that holds.
    QTest::newRow("no length: live")
        << QList<Step>{{S::Playing, -1, 0, true}, {S::Playing, -1, 5, true}} << false << -1.0;
    // The second report would earn the bar; stopping withdraws it and leaves the length as it was.
    QTest::newRow("stopped") << QList<Step>{{S::Playing, 30, 0, true},
                                            {S::Playing, 30, 5, true},
                                            {S::Stopped, 30, 5, true}}
                             << false << 30.0;
    // Growth from 2 to 8 rules out the bar until Connecting clears that record. Otherwise the step
    // to 30 would look like more growth.
    QTest::newRow("a new open starts over")
        << QList<Step>{{S::Playing, 2, 0, true},      {S::Playing, 4, 2, true},
                       {S::Playing, 6, 4, true},      {S::Playing, 8, 6, true},
                       {S::Connecting, -1, 0, false}, {S::Playing, 30, 0, true},
                       {S::Playing, 30, 2, true}}
        << true << 30.0;
}

void DisplayTextTest::seekRangeOnlyForALengthThatHolds()
{
    QFETCH(QList<Step>, steps);
    QFETCH(bool, canSeek);
    QFETCH(double, length);
    SeekRange range;
    PlaybackStatus status;
    // The clip index stays the same throughout, so a fresh start within a row has to come from the
    // state.
    status.clipIndex = 0;
    for (const Step &step : steps) {
        status.state = step.state;
        status.duration = step.duration;
        status.elapsed = step.elapsed;
        status.seekable = step.seekable;
        range.update(status);
    }
    QCOMPARE(range.canSeek(), canSeek);
    QCOMPARE(range.length(), length);
}

// The same stopped status is read twice with just the flag changed, so the longer text depends on
// stoppedLive and not on the state.
void DisplayTextTest::liveStreamStoppedByPauseSaysSo()
{
    PlaybackStatus status;
    status.state = PlaybackState::Stopped;
    QCOMPARE(stateText(status), QStringLiteral("已停止"));
    status.stoppedLive = true;
    QCOMPARE(stateText(status), QStringLiteral("已停止（直播）"));
}

// Font metrics need a GUI application, so the guiless main would not do here.
QTEST_MAIN(DisplayTextTest)
#include "tst_display_text.moc"
