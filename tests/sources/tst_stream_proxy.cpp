// Which proxy a metafile fetch goes through: the one FFmpeg would take for the stream.

#include "stream_proxy.h"

#include <QtTest>

class StreamProxyTest : public QObject {
    Q_OBJECT
private slots:
    void proxyForAddress_data();
    void proxyForAddress();
};

void StreamProxyTest::proxyForAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("httpProxy");
    QTest::addColumn<QByteArray>("noProxy");
    QTest::addColumn<QString>("expected"); // "host:port", "user:password@host:port" or "direct"

    const QString radio = QStringLiteral("http://radio.example.com/live.pls");
    QTest::newRow("no variable") << radio << QByteArray() << QByteArray() << "direct";
    QTest::newRow("http proxy") << radio << QByteArray("http://cache:3128") << QByteArray()
                                << "cache:3128";
    QTest::newRow("https address, same variable")
        << "https://radio.example.com/x.asx" << QByteArray("http://cache:3128/") << QByteArray()
        << "cache:3128";
    QTest::newRow("no port: 80") << radio << QByteArray("http://cache") << QByteArray()
                                 << "cache:80";
    QTest::newRow("credentials") << radio << QByteArray("http://me:secret@cache:8080")
                                 << QByteArray() << "me:secret@cache:8080";
    QTest::newRow("socks proxy: FFmpeg goes direct")
        << radio << QByteArray("socks5://cache:1080") << QByteArray() << "direct";
    QTest::newRow("not a URL") << radio << QByteArray("cache:3128") << QByteArray() << "direct";
    QTest::newRow("no_proxy names the host")
        << radio << QByteArray("http://cache:3128") << QByteArray("radio.example.com") << "direct";
    QTest::newRow("no_proxy names the domain") << radio << QByteArray("http://cache:3128")
                                               << QByteArray("localhost, example.com") << "direct";
    QTest::newRow("no_proxy with a leading dot")
        << radio << QByteArray("http://cache:3128") << QByteArray(".example.com") << "direct";
    QTest::newRow("no_proxy: only whole labels match")
        << "http://badexample.com/x.pls" << QByteArray("http://cache:3128")
        << QByteArray("example.com") << "cache:3128";
    QTest::newRow("no_proxy star")
        << radio << QByteArray("http://cache:3128") << QByteArray("*") << "direct";
    QTest::newRow("no_proxy of other hosts") << radio << QByteArray("http://cache:3128")
                                             << QByteArray("intranet,127.0.0.1") << "cache:3128";
}

void StreamProxyTest::proxyForAddress()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, httpProxy);
    QFETCH(QByteArray, noProxy);
    QFETCH(QString, expected);
    const QNetworkProxy proxy = streamProxyFor(QUrl(address), httpProxy, noProxy);
    QString got = QStringLiteral("direct");
    if (proxy.type() == QNetworkProxy::HttpProxy) {
        got = QStringLiteral("%1:%2").arg(proxy.hostName()).arg(proxy.port());
        if (!proxy.user().isEmpty())
            got = QStringLiteral("%1:%2@").arg(proxy.user(), proxy.password()) + got;
    } else {
        QCOMPARE(proxy.type(), QNetworkProxy::NoProxy);
    }
    QCOMPARE(got, expected);
}

QTEST_APPLESS_MAIN(StreamProxyTest)
#include "tst_stream_proxy.moc"
