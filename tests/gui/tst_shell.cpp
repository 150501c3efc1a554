// Start-up, window switching, dispatch through the real menus and buttons, closing, and the
// failure path, with recording engines in the real windows.

#include "form1.h"
#include "form3.h"
#include "recording_engine.h"
#include "server_slots.h"
#include "shell.h"
#include "text_label.h"

#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// Lets a QList<WindowState> be a test data column, whose values are stored by meta-type.
Q_DECLARE_METATYPE(WindowState)

namespace {

constexpr auto Radio = WindowId::RadioWindow;
constexpr auto Video = WindowId::VideoWindow;
constexpr auto Album = WindowId::AlbumWindow;

// Keeps failures in order instead of showing them, so a test can check how many were reported as
// well as what they said.
class RecordingReporter final : public FailureReporter {
public:
    void report(const Failure &failure) override { failures.push_back(failure); }
    std::vector<Failure> failures;
};

// Member order matters: each member takes references to earlier ones, so the shell is built last
// and destroyed first, while the log, factory and reporter still exist.
struct Fixture {
    CallLog log;
    RecordingEngineFactory engines{log};
    RecordingReporter reporter;
    Shell shell{engines, reporter};

    WindowTable &windows() { return shell.windows(); }

    // Chooses the item with this key through the window's own menu bar.
    void choose(WindowId window, const QString &key)
    {
        CatalogueWindow *owner = windows().window(window);
        // QVERIFY2 returns from this helper only. The failure is recorded, but the calling test
        // runs on to its next statement.
        QVERIFY2(owner, "window does not exist");
        // The key is matched against object names at any depth below the menu bar, so items inside
        // nested groups are found too.
        auto *action = owner->menuBar()->findChild<QAction *>(key);
        QVERIFY2(action, qPrintable("no menu item " + key));
        action->trigger();
    }

    // The order is radio, video, album; every expected state list in these tests is written in
    // that order.
    QList<WindowState> states()
    {
        return {shell.windows().state(Radio), shell.windows().state(Video),
                shell.windows().state(Album)};
    }

    // The window must exist already, and it must have an engine of this kind if the caller uses
    // the result. The downcast holds because the fixture's shell gets its engines from the
    // recording factory.
    RecordingEngine *engine(WindowId window, EngineKind kind)
    {
        const TuningTarget target = windows().window(window)->tuningTarget();
        return static_cast<RecordingEngine *>(kind == EngineKind::VideoEngine ? target.videoEngine
                                                                              : target.audioEngine);
    }

    QString labelText(WindowId window)
    {
        return windows().window(window)->findChild<QLabel *>(QStringLiteral("Label3"))->text();
    }
};

// Slots count from 1, so slot 25 reads element 24 of the table. The result has no scheme; callers
// put http, rtsp or mms in front.
QString address(int slot, const QString &path)
{
    return serverSlots()[std::size_t(slot - 1)].host + path;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table that
// its namesake reads with QFETCH, once per row.
class ShellTest : public QObject {
    Q_OBJECT
private slots:
    void startUpShowsOnlyTheRadioWindow();
    void switchActions_data();
    void switchActions();
    void switchingKeepsEveryWindowAsItWas();
    void streamsGoOnPlayingInHiddenWindows();
    void entriesGroupsAndTheInertItemThroughTheMenus_data();
    void entriesGroupsAndTheInertItemThroughTheMenus();
    void albumButtonsStepButKeepTheLabel();
    void windowThatCannotBeCreatedStopsTheAction_data();
    void windowThatCannotBeCreatedStopsTheAction();
    void refusedRequestIsReported();
    void engineFoundUnavailableLaterIsReportedOnce();
    void closingTheLastShownWindowEndsTheProgram_data();
    void closingTheLastShownWindowEndsTheProgram();
    void failureShowsAMessageBoxThenEndsWithStatusOne();
};

void ShellTest::startUpShowsOnlyTheRadioWindow()
{
    Fixture f;
    QVERIFY(f.shell.start());
    QCOMPARE(f.states(),
             QList<WindowState>({WindowState::Shown, WindowState::Absent, WindowState::Absent}));
    QCOMPARE(f.labelText(Radio), QStringLiteral("Sonfel－友情之音"));
    QVERIFY(f.log.calls.isEmpty()); // nothing plays until the listener chooses
    // The log is still empty here, so the video element was not hidden through setVisible, which
    // would have left a call.
    QVERIFY(!f.engine(Radio, EngineKind::VideoEngine)->element()->isVisible());
    QVERIFY(f.engine(Radio, EngineKind::AudioEngine)->element()->isVisible());
    QCOMPARE(f.windows().window(Radio)->windowTitle(), QStringLiteral("Sonfel－精简友情版 "));
}

void ShellTest::switchActions_data()
{
    QTest::addColumn<QStringList>("actions"); // "window:key", chosen in turn from start-up
    QTest::addColumn<QList<WindowState>>("states");
    // Absent means the window has not been made yet, while Hidden means it exists but is not on
    // screen. A switch makes the windows it needs, which is why no row with an action ends with
    // Absent.
    const auto S = WindowState::Shown, H = WindowState::Hidden, A = WindowState::Absent;
    QTest::newRow("beyond") << QStringList{"radio:beyond"} << QList<WindowState>{H, H, S};
    QTest::newRow("yydst") << QStringList{"radio:yydst"} << QList<WindowState>{H, S, H};
    QTest::newRow("yydst, up") << QStringList{"radio:yydst", "video:up"}
                               << QList<WindowState>{S, H, H};
    QTest::newRow("beyond, over") << QStringList{"radio:beyond", "album:over"}
                                  << QList<WindowState>{S, H, H};
    // Traced in radio, video, album order: beyond gives H H S, over gives S H H, and yydst gives H
    // S H. The radio is on screen again when its menu is used the second time.
    QTest::newRow("beyond, over, yydst")
        << QStringList{"radio:beyond", "album:over", "radio:yydst"} << QList<WindowState>{H, S, H};
    QTest::newRow("before any switch") << QStringList{} << QList<WindowState>{S, A, A};
}

void ShellTest::switchActions()
{
    QFETCH(QStringList, actions);
    Fixture f;
    QVERIFY(f.shell.start());
    for (const QString &action : actions) {
        const QStringList parts = action.split(QLatin1Char(':'));
        const WindowId owner = parts[0] == "radio" ? Radio : parts[0] == "video" ? Video : Album;
        f.choose(owner, parts[1]);
    }
    QTEST(f.states(), "states");
    QVERIFY(f.reporter.failures.empty());
    QVERIFY(f.log.calls.isEmpty());                         // no action touches an engine
    // Start-up makes the radio's two engines, and the first switch adds one for the video window
    // and one for the album window. Longer chains must stay at 4, or a window was made twice.
    QCOMPARE(f.engines.created, actions.isEmpty() ? 2 : 4); // every window made once
}

// The radio window comes back where it was left, with its label and engines untouched, and
// "back to the radio" from the video window leaves the album window alone.
void ShellTest::switchingKeepsEveryWindowAsItWas()
{
    Fixture f;
    QVERIFY(f.shell.start());
    CatalogueWindow *radio = f.windows().window(Radio);
    radio->move(radio->pos() + QPoint(37, 23));
    // Read back rather than computed, so the later comparison uses the position the window really
    // took.
    const QPoint left = radio->pos();
    f.choose(Radio, QStringLiteral("am"));
    f.choose(Radio, QStringLiteral("beyond"));
    CatalogueWindow *album = f.windows().window(Album);
    f.choose(Album, QStringLiteral("over"));
    f.choose(Radio, QStringLiteral("yydst"));
    // Taken just before the last switch, so the final comparison shows that going back to the
    // radio sends no engine request. The calls from choosing am are already in it.
    const QStringList callsBefore = f.log.calls;
    f.choose(Video, QStringLiteral("up"));
    // The same pointer means the window was hidden and shown again, not replaced by a new one.
    QCOMPARE(f.windows().window(Radio), radio);
    QCOMPARE(f.windows().window(Album), album);
    QCOMPARE(f.windows().state(Album), WindowState::Hidden);
    QCOMPARE(radio->pos(), left);
    QCOMPARE(f.labelText(Radio), QStringLiteral("美国之音VOANews"));
    QCOMPARE(f.log.calls, callsBefore);
}

void ShellTest::streamsGoOnPlayingInHiddenWindows()
{
    Fixture f;
    QVERIFY(f.shell.start());
    f.choose(Radio, QStringLiteral("bj"));
    RecordingEngine *radioAudio = f.engine(Radio, EngineKind::AudioEngine);
    // Marks the end of the radio's own requests; the calls after this index belong to the switch
    // and the album's choice.
    const int radioCalls = f.log.calls.size();
    f.choose(Radio, QStringLiteral("beyond"));
    f.choose(Album, QStringLiteral("leyunv"));
    RecordingEngine *albumAudio = f.engine(Album, EngineKind::AudioEngine);
    QVERIFY(albumAudio != radioAudio);
    // The factory names engines by kind alone, so both of these log as "audio" and the log cannot
    // tell them apart. Each engine's own playing field can, and it shows that the album's choice
    // did not replace the radio's stream.
    QCOMPARE(radioAudio->playing, "http://" + address(1, "/script/live.ram"));
    QCOMPARE(albumAudio->playing, "http://" + address(25, "/music/play_song.asp?alb_id=1174"));
    // Nothing after the radio's own choice went to the radio window's engines.
    for (const QString &call : f.log.calls.mid(radioCalls))
        QVERIFY(!call.startsWith(QStringLiteral("video")));
    QCOMPARE(f.labelText(Album), QStringLiteral("乐与怒"));
    QCOMPARE(f.labelText(Radio), QStringLiteral("北京音乐台"));
}

void ShellTest::entriesGroupsAndTheInertItemThroughTheMenus_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("calls"); // engine requests; the label is read back
    // Compared for radio and album rows only; the video rows leave it empty and are checked by
    // window title instead.
    QTest::addColumn<QString>("label");
    const QString am = "rtsp://" + address(16, "/live/D/1702/2110/v0001/reflector:48984");
    const QString yh = "mms://" + address(3, "/class");
    const QString one = "mms://" + address(24, "/fems/01.avi");
    // The expected list fixes the order too: both elements are switched before the address is set,
    // and play comes last.
    QTest::newRow("radio audio entry")
        << "radio"
        << "am"
        << QStringList{"video.setVisible false", "audio.setVisible true", "audio.setAddress " + am,
                       "audio.play"}
        << "美国之音VOANews";
    // A video entry expects no play request after the address, unlike an audio entry.
    QTest::newRow("radio video entry")
        << "radio"
        << "yh"
        << QStringList{"video.setVisible true", "audio.setVisible false", "video.setAddress " + yh}
        << "银河流行音乐台";
    // The video window has a single engine, so there is nothing to switch between and no
    // setVisible call is expected.
    QTest::newRow("video entry, same key as a radio entry")
        << "video"
        << "one" << QStringList{"video.setAddress " + one} << "";
    QTest::newRow("radio group") << "radio"
                                 << "music" << QStringList{} << "Sonfel－友情之音";
    QTest::newRow("video group two deep") << "video"
                                          << "fu" << QStringList{} << "";
    // In the radio's menu beyond is a switch, but here it is a group. The empty call list and
    // unchanged states show that the key is looked up per window.
    QTest::newRow("album group with the radio's action key")
        << "album"
        << "beyond" << QStringList{} << "BEYOND之夜－历代专辑";
    QTest::newRow("inert item") << "album"
                                << "jingxi" << QStringList{} << "BEYOND之夜－历代专辑";
    QTest::newRow("album entry with its own title")
        << "album"
        << "qingjiang"
        << QStringList{"audio.setAddress http://" + address(25, "/music/play_song.asp?alb_id=890"),
                       "audio.play"}
        << "请将手放开";
}

void ShellTest::entriesGroupsAndTheInertItemThroughTheMenus()
{
    QFETCH(QString, window);
    QFETCH(QString, key);
    Fixture f;
    QVERIFY(f.shell.start());
    const WindowId id = window == "radio" ? Radio : window == "video" ? Video : Album;
    // The video and album windows exist only after a switch from the radio. Switching sends no
    // engine request, so the whole log can still be compared with the row's calls.
    if (id == Video)
        f.choose(Radio, QStringLiteral("yydst"));
    if (id == Album)
        f.choose(Radio, QStringLiteral("beyond"));
    // Saved after the preparatory switch, so the later check covers the chosen item alone: no
    // entry, group or inert item may show or hide a window.
    const QList<WindowState> states = f.states();
    f.choose(id, key);
    QTEST(f.log.calls, "calls");
    QCOMPARE(f.states(), states);
    if (id != Video)
        QTEST(f.labelText(id), "label");
    else
        QCOMPARE(f.windows().window(Video)->windowTitle(), QStringLiteral("音乐电视台"));
    QVERIFY(f.reporter.failures.empty());
}

void ShellTest::albumButtonsStepButKeepTheLabel()
{
    Fixture f;
    QVERIFY(f.shell.start());
    f.choose(Radio, QStringLiteral("beyond"));
    // The buttons are members of Form3, not of the general window type, hence the cast.
    auto *album = static_cast<Form3 *>(f.windows().window(Album));
    // Before any album: the skip and play still go to the engine.
    QTest::mouseClick(album->Command1, Qt::LeftButton);
    QCOMPARE(f.log.calls, QStringList({"audio.skipNext", "audio.play"}));
    f.log.calls.clear();
    f.choose(Album, QStringLiteral("leyunv"));
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(album->Command1, Qt::LeftButton);
    QTest::mouseClick(album->Command2, Qt::LeftButton);
    // The first two calls are the album choice's own setAddress and play. Four clicks follow, each
    // a skip and then a play, which makes the eight calls listed.
    QCOMPARE(f.log.calls.mid(2),
             QStringList({"audio.skipNext", "audio.play", "audio.skipNext", "audio.play",
                          "audio.skipNext", "audio.play", "audio.skipPrevious", "audio.play"}));
    QCOMPARE(f.labelText(Album), QStringLiteral("乐与怒"));
    QCOMPARE(album->Command1->text(), QStringLiteral("Command1"));
    QCOMPARE(album->Command2->text(), QStringLiteral("Command1"));
}

void ShellTest::windowThatCannotBeCreatedStopsTheAction_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("failCreationAt"); // radio makes engines 1 and 2
    QTest::addColumn<QList<WindowState>>("states");
    const auto S = WindowState::Shown, H = WindowState::Hidden, A = WindowState::Absent;
    // The album window takes engine 3 and is shown, then the video window fails on engine 4. The
    // radio would be hidden only after that, so it stays shown.
    QTest::newRow("beyond: video window fails at step 3, step 4 never runs")
        << "beyond" << 4 << QList<WindowState>{S, A, S};
    QTest::newRow("beyond: album window fails at step 1")
        << "beyond" << 3 << QList<WindowState>{S, A, A};
    // Here the video window takes engine 3 and the radio is hidden before the album window fails
    // on engine 4, so the radio does not come back.
    QTest::newRow("yydst: album window fails at step 4")
        << "yydst" << 4 << QList<WindowState>{H, S, A};
    QTest::newRow("start-up: radio window fails") << "" << 1 << QList<WindowState>{A, A, A};
}

void ShellTest::windowThatCannotBeCreatedStopsTheAction()
{
    QFETCH(QString, action);
    QFETCH(int, failCreationAt);
    Fixture f;
    f.engines.failCreationAt = failCreationAt;
    const bool started = f.shell.start();
    // Only the start-up row has an empty action, and only there does start() fail; the other rows
    // fail later, inside the chosen action.
    QCOMPARE(started, !action.isEmpty());
    if (started)
        f.choose(Radio, action);
    QTEST(f.states(), "states");
    // One failure gives one report, including at start-up, where start() also returns false.
    QCOMPARE(f.reporter.failures.size(), std::size_t(1));
    QCOMPARE(f.reporter.failures[0].number, CreationFailureNumber);
    QCOMPARE(f.reporter.failures[0].text, QStringLiteral("无法创建播放器"));
}

void ShellTest::refusedRequestIsReported()
{
    Fixture f;
    QVERIFY(f.shell.start());
    // Start-up logs nothing, so the count begins with the choice itself: the two setVisible calls
    // pass and the third call, setAddress, is refused.
    f.log.failAt = 3;
    f.choose(Radio, QStringLiteral("bj"));
    QCOMPARE(f.reporter.failures.size(), std::size_t(1));
    QCOMPARE(f.reporter.failures[0].number, RefusedNumber);
    QCOMPARE(f.log.calls.size(), 3); // steps after the refused one are skipped
    // The label keeps its start-up text, so it must be changed only after the engine requests have
    // succeeded.
    QCOMPARE(f.labelText(Radio), QStringLiteral("Sonfel－友情之音"));
}

void ShellTest::engineFoundUnavailableLaterIsReportedOnce()
{
    // The program's engines get their players after the first paint; one that gets none means
    // its window could not be created after all, and the listener is told as for any failure.
    Fixture f;
    QVERIFY(f.shell.start());
    // The number is that of an ordinary creation failure but the text differs from the factory's
    // own, so the checks below show that this very failure reached the reporter.
    const Failure unavailable{CreationFailureNumber,
                              QStringLiteral("无法创建播放器部件（libmpv）")};
    f.engines.failLater(unavailable);
    f.engines.failLater(unavailable); // the second engine of the window: told once
    QCOMPARE(f.reporter.failures.size(), std::size_t(1));
    QCOMPARE(f.reporter.failures[0].number, unavailable.number);
    QCOMPARE(f.reporter.failures[0].text, unavailable.text);
    // The window that turned out not to be creatable is not left behind the message box.
    QCOMPARE(f.states(),
             QList<WindowState>({WindowState::Hidden, WindowState::Absent, WindowState::Absent}));
}

void ShellTest::closingTheLastShownWindowEndsTheProgram_data()
{
    // An item of the radio's menu to choose first, or empty to stay at start-up; the next column
    // names the window that is then closed.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("close");
    QTest::newRow("radio before any switch") << ""
                                             << "radio";
    QTest::newRow("video window, radio and album hidden") << "yydst"
                                                          << "video";
    QTest::newRow("album window, radio and video hidden") << "beyond"
                                                          << "album";
}

void ShellTest::closingTheLastShownWindowEndsTheProgram()
{
    QFETCH(QString, before);
    QFETCH(QString, close);
    Fixture f;
    QVERIFY(f.shell.start());
    QSignalSpy finished(&f.shell, &Shell::finished);
    if (!before.isEmpty())
        f.choose(Radio, before);
    // Collected before closing, since the windows are gone afterwards. A QPointer turns null when
    // its widget is destroyed, which is what the last loop checks.
    QList<QPointer<QWidget>> elements;
    // Windows not made yet are skipped, and a window may lack one of the two engines. The rows
    // with a switch collect four elements, the other row two.
    for (WindowId id : {Radio, Video, Album})
        if (CatalogueWindow *window = f.windows().window(id))
            for (MediaEngine *engine :
                 {window->tuningTarget().videoEngine, window->tuningTarget().audioEngine})
                if (engine)
                    elements << engine->element();
    const WindowId closed = close == "radio" ? Radio : close == "video" ? Video : Album;
    QVERIFY(f.windows().window(closed)->close());
    // Runs the event loop while it waits, so the end of the program may be signalled after close()
    // has returned.
    QTRY_VERIFY(finished.count() >= 1);
    // Hidden windows have to be destroyed as well, not just the one that was closed.
    QCOMPARE(f.states(),
             QList<WindowState>({WindowState::Absent, WindowState::Absent, WindowState::Absent}));
    for (const QPointer<QWidget> &element : elements)
        QVERIFY(element.isNull()); // every engine went with its window
}

// The real reporter: a message box with the number and text, then the event loop ends with 1.
void ShellTest::failureShowsAMessageBoxThenEndsWithStatusOne()
{
    // Set up by hand because Fixture has the recording reporter built in; the declaration order
    // keeps the same lifetimes.
    CallLog log;
    RecordingEngineFactory engines(log);
    MessageBoxReporter reporter;
    Shell shell(engines, reporter);
    QVERIFY(shell.start());
    log.failAt = 1;
    QString shown;
    QStringList buttons;
    QTimer closer;
    // The message box is modal and runs inside exec(), so nothing after that call can close it.
    // This timer keeps firing while the box is open, reads it and accepts it; ticks before it
    // appears find no modal widget.
    connect(&closer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            box->accept();
        }
    });
    closer.start(20);
    // Queued so that the choice happens inside exec(); an exit requested before the loop is
    // running would not end it.
    QTimer::singleShot(0, [&] { shell.itemChosen(Radio, QStringLiteral("bj")); });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(99); }); // never reached when it works
    QCOMPARE(QCoreApplication::exec(), 1);
    // With RefusedNumber 440 the text begins 错误 440, followed by the log's own refusal text and
    // the first request of an audio entry.
    QCOMPARE(shown,
             QStringLiteral("错误 %1：请求被拒绝：video.setVisible false").arg(RefusedNumber));
    QCOMPARE(buttons, QStringList{QStringLiteral("确定")}); // Qt's own caption is English
}

// Creates the QApplication that the widgets need and runs the test slots. The moc include below is
// needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(ShellTest)
#include "tst_shell.moc"
