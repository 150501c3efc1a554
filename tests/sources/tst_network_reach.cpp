// The private-network rule for what servers name: each row a list's or redirect's address, the
// address it names, and whether that is refused.

#include "network_reach.h"

#include <QTest>

// Feeds pairs of addresses to the free function leadsInward() and compares the one bool it
// returns. The data slot lists public, private-network and loopback sources against targets of
// differing reach, and the test slot parses both strings with QUrl before the call. Read together,
// the rows expect refusal when the target lies further inward than the source, as from public to
// private or from private to loopback, and none when it lies equally far in or further out.
class NetworkReachTest : public QObject {
    Q_OBJECT

private slots:
    void leadsInward_data();
    void leadsInward();
};

void NetworkReachTest::leadsInward_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("inward");

    const QString publicList = QStringLiteral("http://radio.example.com/live.pls");
    QTest::newRow("public to public") << publicList << "http://203.0.113.5/a.mp3" << false;
    QTest::newRow("public to a name") << publicList << "http://cdn.example.net/a.mp3" << false;
    QTest::newRow("public to loopback") << publicList << "http://127.0.0.1:8000/a" << true;
    QTest::newRow("public to another loopback address") << "http://203.0.113.5/x.pls"
                                                        << "rtsp://127.3.2.1/a" << true;
    QTest::newRow("public to localhost") << publicList << "http://localhost/a" << true;
    QTest::newRow("public to IPv6 loopback") << publicList << "http://[::1]:80/a" << true;
    QTest::newRow("public to the unspecified address") << publicList << "http://0.0.0.0/a" << true;
    // An IPv4-mapped address carries the IPv4 one in its low 32 bits, so a comparison with ::1
    // alone would miss it.
    QTest::newRow("public to IPv4-mapped loopback")
        << publicList << "http://[::ffff:127.0.0.1]/a" << true;
    QTest::newRow("public to 10/8") << publicList << "http://10.1.2.3/a" << true;
    QTest::newRow("public to 172.16/12") << publicList << "mms://172.31.0.1/a" << true;
    QTest::newRow("public to 172.32, outside the range")
        << publicList << "http://172.32.0.1/a" << false;
    QTest::newRow("public to 192.168/16") << publicList << "http://192.168.1.1/a" << true;
    QTest::newRow("public to link-local") << publicList << "http://169.254.169.254/meta" << true;
    QTest::newRow("public to unique local IPv6") << publicList << "http://[fd00::1]/a" << true;
    QTest::newRow("local network to loopback") << "http://192.168.1.10/x.pls"
                                               << "http://127.0.0.1/a" << true;
    QTest::newRow("local network to local network") << "http://192.168.1.10/x.pls"
                                                    << "http://10.0.0.2/a" << false;
    QTest::newRow("local network to public") << "http://192.168.1.10/x.pls"
                                             << "http://radio.example.com/a" << false;
    // The station simulator's lists are served from loopback and name loopback.
    QTest::newRow("loopback to loopback") << "http://127.0.0.7/x.ram"
                                          << "rtsp://127.0.0.9/a" << false;
    QTest::newRow("loopback to public") << "http://127.0.0.7/x.ram" << publicList << false;
}

void NetworkReachTest::leadsInward()
{
    QFETCH(QString, from);
    QFETCH(QString, target);
    QFETCH(bool, inward);
    // The leading :: is needed: inside the class the plain name finds the slot, which takes no
    // arguments.
    QCOMPARE(::leadsInward(QUrl(from), QUrl(target)), inward);
}

QTEST_GUILESS_MAIN(NetworkReachTest)
#include "tst_network_reach.moc"
