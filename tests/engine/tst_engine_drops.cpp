// A live stream whose server goes away while it plays comes back on every transport: the
// station simulator, serving the catalogue's own broadcasts in a private network, is stopped
// (SIGTERM) or killed (SIGKILL) under a playing engine and started again. The engine shows
// "重新连接 n" meanwhile, never "已停止" as if the listener had asked, and plays on.

#include "catalogue.h"
#include "engine_test_support.h"
#include "playback_session.h"
#include "private_network_main.h"
#include "stations_process.h"
#include "status_text.h"

#include <QtTest>

#include <csignal>

using namespace EngineTest;

namespace {

// Looks key up in the window's catalogue. An unknown key, or one that names a node other than a
// CatalogueEntry, gives an empty string, so its row fails at the isEmpty check instead of waiting
// for sound.
QString addressOf(WindowId window, const QString &key)
{
    const MenuNode *node = findNode(catalogueFor(window), key);
    const auto *entry = node ? std::get_if<CatalogueEntry>(node) : nullptr;
    return entry ? composeAddress(entry->address) : QString();
}

} // namespace

// One simulator process and one window serve all rows. QTest calls init before each row, so a row
// may take the simulator down and the next still finds it running. The data rows choose the
// address, the engine and the signal.
class EngineDropsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void liveStreamComesBackAfterItsServer_data();
    void liveStreamComesBackAfterItsServer();

private:
    StationsProcess m_stations;
    QWidget m_window;
};

void EngineDropsTest::initTestCase()
{
    QString error;
    QVERIFY2(m_stations.start(&error), qPrintable(error));
    m_window.show();
}

void EngineDropsTest::init()
{
    // A row that failed half-way may have left the simulator down.
    QString error;
    if (m_stations.process().state() == QProcess::NotRunning)
        QVERIFY2(m_stations.start(&error), qPrintable(error));
}

void EngineDropsTest::cleanupTestCase()
{
    QString error;
    QVERIFY2(m_stations.stop(SIGTERM, &error), qPrintable(error));
}

void EngineDropsTest::liveStreamComesBackAfterItsServer_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("video"); // through the video engine
    QTest::addColumn<int>("signal");
    const auto radio = [](const char *key) { return addressOf(WindowId::RadioWindow, key); };
    const auto video = [](const char *key) { return addressOf(WindowId::VideoWindow, key); };
    QTest::newRow("rtsp, behind a RAM file: SIGTERM") << radio("bj") << false << int(SIGTERM);
    QTest::newRow("rtsp: SIGKILL") << radio("xq") << false << int(SIGKILL);
    QTest::newRow("pnm: SIGTERM") << radio("mh") << false << int(SIGTERM);
    // The address comes from the radio catalogue but plays in the video engine: the video column
    // picks the engine, whatever menu the key is in.
    QTest::newRow("mms, sound only: SIGKILL") << radio("jy") << true << int(SIGKILL);
    QTest::newRow("mms, picture and sound: SIGTERM") << video("j5") << true << int(SIGTERM);
    QTest::newRow("http with ICY titles: SIGKILL") << radio("hk") << false << int(SIGKILL);
}

void EngineDropsTest::liveStreamComesBackAfterItsServer()
{
    QFETCH(QString, address);
    QFETCH(bool, video);
    QFETCH(int, signal);
    QVERIFY(!address.isEmpty());
    const std::unique_ptr<MpvEngine> engine = makeEngine(video, &m_window);
    QVERIFY(engine);
    PlaybackSession *session = engine->session();
    engine->setAddress(address);
    engine->play();
    // The stream must be heard before the server goes, or the row would test a failing open and
    // not a drop.
    QTRY_VERIFY_WITH_TIMEOUT(session->decodedSeconds() >= 2, 20000);

    QStringList shown;
    connect(session, &PlaybackSession::statusChanged, this,
            [&shown](const PlaybackStatus &status) { shown << stateText(status); });
    QString error;
    const bool stopped = m_stations.stop(signal, &error);
    // After SIGTERM a false result from stop fails the row; after SIGKILL it is accepted.
    QVERIFY2(stopped || signal == SIGKILL, qPrintable(error));
    // The engine has to notice the loss before the simulator is started again, or the restart
    // could hide the drop.
    QTRY_VERIFY_WITH_TIMEOUT(session->status().state == PlaybackState::Reconnecting, 15000);
    QVERIFY2(shown.contains(QStringLiteral("重新连接 1")), qPrintable(shown.join(" → ")));
    // The mark to beat after the restart: with 5.5 seconds decoded here, the row passes at 7.5,
    // which takes new sound.
    const double before = session->decodedSeconds();

    QVERIFY2(m_stations.start(&error), qPrintable(error));
    QTRY_VERIFY2_WITH_TIMEOUT(session->decodedSeconds() >= before + 2,
                              qPrintable(shown.join(" → ")), 45000);
    QCOMPARE(session->status().state, PlaybackState::Playing);
    // Matching the start of the text also catches longer forms such as "已停止（直播）".
    for (const QString &state : shown)
        QVERIFY2(!state.startsWith(QStringLiteral("已停止")) &&
                     session->status().state != PlaybackState::Failed,
                 qPrintable(shown.join(" → ")));
    // The lambda writes to shown, which is destroyed before engine, so the connection has to end
    // first.
    session->disconnect(this);
}

int main(int argc, char **argv)
{
    return runInPrivateNetwork<EngineDropsTest>(argc, argv, "tst_engine_drops");
}

#include "tst_engine_drops.moc"
