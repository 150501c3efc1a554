// The test server's own promises, which other tests build on: ICY metadata framing, pacing,
// resets, silence and routing by Host. Checked with a raw socket, byte for byte.

#include "http_test_server.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

using TestHttp::Reply;

namespace {

// A raw client that collects everything the server sends.
struct RawClient {
    QTcpSocket socket;
    QByteArray received;
    bool failed = false;

    // The constructor only starts the connection; request, reply and errors are handled by the
    // event loop, so a test has to wait before it looks at the members.
    RawClient(quint16 port, const QByteArray &request)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::errorOccurred, [this] { failed = true; });
        QObject::connect(&socket, &QTcpSocket::connected,
                         [this, request] { socket.write(request); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    QByteArray body() const { return received.mid(received.indexOf("\r\n\r\n") + 4); }
    // indexOf() gives -1 until the blank line arrives, and left(-1) is empty, so a non-empty
    // head() means the headers are complete.
    QByteArray head() const { return received.left(received.indexOf("\r\n\r\n")); }
};

} // namespace

class TestHttpTestServer : public QObject {
    Q_OBJECT
private slots:
    // A new server for every test: no routes or recorded exchanges carry over, so requestCount()
    // starts from 0.
    void init()
    {
        m_server = std::make_unique<TestHttp::Server>();
        QVERIFY(m_server->listen());
    }
    void cleanup() { m_server.reset(); }

    void framesIcyMetadataWhenAsked()
    {
        Reply icy = Reply::ok("0123456789abcdef", "audio/mpeg");
        icy.statusLine = "ICY 200 OK";
        icy.bodySize = Reply::Forever;
        icy.icyMetaInt = 16;
        icy.icyTitles = {QStringLiteral("A"), QStringLiteral("歌")};
        m_server->route("/live", icy);

        RawClient asking(m_server->port(), "GET /live HTTP/1.0\r\nIcy-MetaData: 1\r\n\r\n");
        // Two rounds of 16 body bytes and a metadata block: 17 bytes for the first title, 33 for
        // the second, 82 in all.
        QTRY_VERIFY(asking.body().size() >= 16 + 17 + 16 + 33);
        QVERIFY(asking.head().startsWith("ICY 200 OK\r\n"));
        QVERIFY(asking.head().contains("icy-metaint: 16\r\n"));
        const QByteArray body = asking.body();
        QCOMPARE(body.left(16), QByteArray("0123456789abcdef"));
        // The first byte counts units of 16: StreamTitle='A'; is exactly 16 bytes, so 1 unit and
        // no padding.
        QCOMPARE(body.mid(16, 17), QByteArray("\x01StreamTitle='A';", 17));
        QCOMPARE(body.mid(33, 16), QByteArray("0123456789abcdef"));
        // The character takes 3 bytes in UTF-8, making 18 bytes of text, so 2 units; zeros pad the
        // block to 1 + 32 bytes.
        QByteArray second = QByteArray("\x02StreamTitle='") + "歌" + "';";
        second.resize(33, '\0');
        QCOMPARE(body.mid(49, 33), second);

        RawClient plain(m_server->port(), "GET /live HTTP/1.0\r\n\r\n");
        QTRY_VERIFY(plain.body().size() >= 64);
        QVERIFY(!plain.head().contains("icy-metaint"));
        QCOMPARE(plain.body().left(64), QByteArray("0123456789abcdef").repeated(4));
    }

    void pacesTheBody()
    {
        Reply paced = Reply::ok("x", "audio/mpeg");
        paced.bodySize = Reply::Forever;
        paced.bytesPerSecond = 2000;
        m_server->route("/paced", paced);
        RawClient client(m_server->port(), "GET /paced HTTP/1.1\r\nHost: a\r\n\r\n");
        QTRY_VERIFY(!client.head().isEmpty());
        // Bytes that came before the clock started are left out of the rate.
        const qsizetype start = client.body().size();
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(500);
        const double rate = (client.body().size() - start) * 1000.0 / clock.elapsed();
        // At 2000 bytes a second about 1000 arrive in the half second; the bounds allow 40 %
        // either way.
        QVERIFY2(rate > 1200 && rate < 2800, qPrintable(QString::number(rate)));
    }

    void resetsAfterTheGivenBytes()
    {
        Reply reset = Reply::ok(QByteArray(1000, 'r'), "text/plain");
        reset.resetAfter = 10;
        m_server->route("/reset", reset);
        RawClient client(m_server->port(), "GET /reset HTTP/1.0\r\n\r\n");
        QTRY_VERIFY(client.failed);
        QCOMPARE(client.socket.error(), QAbstractSocket::RemoteHostClosedError);
        QCOMPARE(client.body(), QByteArray(10, 'r'));
        // The header still announces 1000 bytes though 10 arrive: the reset cuts the body, not the
        // announced length.
        QVERIFY(client.head().contains("Content-Length: 1000"));
    }

    void staysSilentAndRoutesByHost()
    {
        m_server->route("/quiet", Reply::neverAnswer());
        RawClient quiet(m_server->port(), "GET /quiet HTTP/1.0\r\n\r\n");
        // Waiting until the request is recorded makes the silence below mean an unanswered
        // request, not one still on its way.
        QTRY_COMPARE(m_server->requestCount("/quiet"), 1);
        QTest::qWait(300);
        QCOMPARE(quiet.received, QByteArray());
        QVERIFY(!quiet.failed);

        m_server->route("/who", Reply::ok("anyone", "text/plain"));
        m_server->route("radio.example", "/who",
                        [](const TestHttp::Request &) { return Reply::ok("radio", "text/plain"); });
        // Letter case and port differ from the route's host, and must not keep it from matching.
        RawClient radio(m_server->port(), "GET /who HTTP/1.1\r\nHost: Radio.Example:8080\r\n\r\n");
        RawClient other(m_server->port(), "GET /who HTTP/1.1\r\nHost: other.example\r\n\r\n");
        QTRY_COMPARE(radio.body(), QByteArray("radio"));
        QTRY_COMPARE(other.body(), QByteArray("anyone"));
        QTRY_VERIFY(m_server->exchanges().last().complete);
    }

private:
    std::unique_ptr<TestHttp::Server> m_server;
};

QTEST_GUILESS_MAIN(TestHttpTestServer)
#include "tst_http_test_server.moc"
