// The metafile fetch and its HTTP client against real peers on loopback: replies framed every
// way, header floods, compressed bodies within and past the limit, proxies, TLS spoken to a
// plain server, and destruction in the middle of a flood. Every case bounds the GUI thread's
// longest stall, and those that must fail fast bound their time far below the timeouts.

#include "failure_cause.h"
#include "http_test_server.h"
#include "metafile_fetch.h"
#include "raw_peer.h"
#include "source_resolver.h"
#include "stall_watch.h"

#include <QElapsedTimer>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <zlib.h>

#include <memory>
#include <optional>

using namespace std::chrono_literals;
using TestHttp::Reply;
using TestHttp::Request;
using Result = FetchOutcome::Result;
Q_DECLARE_METATYPE(FailureCause)
Q_DECLARE_METATYPE(Result)

namespace {

constexpr qint64 StallBudgetMs = 50;

// gzip of count repetitions of piece, made a piece at a time.
QByteArray gzipped(const QByteArray &piece, int count = 1)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    QByteArray out;
    char buffer[64 * 1024];
    for (int i = 0; i < count; ++i) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.data()));
        z.avail_in = uInt(piece.size());
        const int flush = i + 1 == count ? Z_FINISH : Z_NO_FLUSH;
        int result;
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            result = deflate(&z, flush);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }
    deflateEnd(&z);
    return out;
}

QByteArray chunkedBody(const QByteArray &body, qsizetype chunk)
{
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += chunk) {
        const QByteArray part = body.mid(at, chunk);
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

const QByteArray PlsBody = "[playlist]\nFile1=rtsp://127.0.0.1/a\nFile2=rtsp://127.0.0.1/b\n";

// Answers every client with a status line and then a header line that grows by a few bytes
// every few milliseconds and never ends: the fetch is still reading its head for seconds.
class TricklingHeaderPeer : public QObject {
public:
    TricklingHeaderPeer()
    {
        m_listener.listen(QHostAddress::LocalHost, 0);
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            m_client = m_listener.nextPendingConnection();
            connect(m_client, &QTcpSocket::disconnected, this, [this] { m_gone = true; });
            m_client->write("HTTP/1.1 200 OK\r\nSet-Cookie: ");
            m_timer.start(5);
        });
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_client && !m_gone)
                m_sent += m_client->write(QByteArray(64, 'a'));
        });
    }
    quint16 port() const { return m_listener.serverPort(); }
    qint64 sent() const { return m_sent; }
    bool clientGone() const { return m_gone; }

private:
    QTcpServer m_listener;
    QTcpSocket *m_client = nullptr;
    QTimer m_timer;
    qint64 m_sent = 0;
    bool m_gone = false;
};

// A certificate for 127.0.0.1 that no authority signed, with its key.
const char SelfSignedCertificate[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBkDCCATagAwIBAgIUcnO66k4eoFarNTp+7L82X8VpWDUwCgYIKoZIzj0EAwIw\n"
    "FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxOTA1MDE1OVoYDzIxMjYxMTI1\n"
    "MDUwMTU5WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO\n"
    "PQMBBwNCAASlVy9hR2Fi5uOYK0ToHd2X7QRucLQjafeHM23fZhNN8nLg64v9Wfjv\n"
    "hleGSWePtC2woI3vm/4sqBi+cjzND3Meo2QwYjAdBgNVHQ4EFgQUZ+1LDkmb4iY6\n"
    "LZaDdJX0kbtWhAswHwYDVR0jBBgwFoAUZ+1LDkmb4iY6LZaDdJX0kbtWhAswDwYD\n"
    "VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC\n"
    "IQC1a0xMjkW/YTsgEU3aQgF9t7NSjXpzSL/joQasNlYtegIgbe/9UR2WMGOG1mP6\n"
    "LwNa2Gd6Y5P8ePdPlqqowXw8c/s=\n"
    "-----END CERTIFICATE-----\n";
const char SelfSignedKey[] = "-----BEGIN PRIVATE KEY-----\n"
                             "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgCvkybINFnEL2Av+F\n"
                             "6XCyUvCTsAZhlA+YPgfI3VPexTahRANCAASlVy9hR2Fi5uOYK0ToHd2X7QRucLQj\n"
                             "afeHM23fZhNN8nLg64v9WfjvhleGSWePtC2woI3vm/4sqBi+cjzND3Me\n"
                             "-----END PRIVATE KEY-----\n";

} // namespace

class MetafileFetchTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void answers_data();
    void answers();
    void compressedBodies_data();
    void compressedBodies();
    void throughAProxy_data();
    void throughAProxy();
    void tlsToAPlainServerFails_data();
    void tlsToAPlainServerFails();
    void refusesAnUntrustedCertificate();
    void refusedConnection();
    void endsAtOnceWhenDestroyedDuringAFlood_data();
    void endsAtOnceWhenDestroyedDuringAFlood();

private:
    // Fetches and waits for the one outcome; the longest stall goes into m_longestStall.
    std::optional<FetchOutcome> fetchNow(const QUrl &url, qint64 *elapsedMs = nullptr);
    // The same from a peer that sends reply to whoever connects, and may then hang up.
    std::optional<FetchOutcome> fetchFromPeer(const char *scheme, const QByteArray &reply,
                                              bool hangUp, qint64 *elapsedMs);

    FetchLimits m_limits;
    StallWatch m_stalls;
    qint64 m_longestStall = 0;
};

void MetafileFetchTest::init()
{
    qunsetenv("http_proxy");
    qunsetenv("no_proxy");
    // Far beyond what a case that must fail fast may take.
    m_limits.transferTimeout = 5s;
    m_limits.deadline = 10s;
    m_longestStall = 0;
}

void MetafileFetchTest::cleanup()
{
    QVERIFY2(m_longestStall < StallBudgetMs,
             qPrintable(QStringLiteral("GUI thread stalled %1 ms").arg(m_longestStall)));
}

std::optional<FetchOutcome> MetafileFetchTest::fetchNow(const QUrl &url, qint64 *elapsedMs)
{
    std::optional<FetchOutcome> outcome;
    int calls = 0;
    QElapsedTimer clock;
    clock.start();
    m_stalls.restart();
    MetafileFetch fetch(url, m_limits, [&](const FetchOutcome &result) {
        outcome = result;
        ++calls;
    });
    if (!QTest::qWaitFor([&] { return calls > 0; }, 15000))
        qWarning("no outcome");
    if (elapsedMs)
        *elapsedMs = clock.elapsed();
    m_longestStall = qMax(m_longestStall, m_stalls.longest());
    QTest::qWait(20); // a second call would be a fault
    if (calls != 1) {
        qWarning("%d outcomes for one fetch", calls);
        return std::nullopt;
    }
    return outcome;
}

std::optional<FetchOutcome> MetafileFetchTest::fetchFromPeer(const char *scheme,
                                                             const QByteArray &reply, bool hangUp,
                                                             qint64 *elapsedMs)
{
    RawPeer peer(reply, hangUp);
    if (!peer.listen())
        return std::nullopt;
    return fetchNow(
        QUrl(QStringLiteral("%1://127.0.0.1:%2/list").arg(QLatin1String(scheme)).arg(peer.port())),
        elapsedMs);
}

void MetafileFetchTest::answers_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("hangUp"); // the peer closes once it has sent the reply
    QTest::addColumn<Result>("result");
    QTest::addColumn<FailureCause>("cause");
    QTest::addColumn<QByteArray>("body");

    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: audio/x-scpls\r\n";
    const auto none = FailureCause::Unexplained;
    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };

    row("chunked metafile") << ok + "Transfer-Encoding: chunked\r\n\r\n" + chunkedBody(PlsBody, 7)
                            << false << Result::Metafile << none << PlsBody;
    row("chunked and gzip") << ok + "Transfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n\r\n" +
                                   chunkedBody(gzipped(PlsBody), 5)
                            << false << Result::Metafile << none << PlsBody;
    row("interim answer before the metafile")
        << "HTTP/1.1 100 Continue\r\n\r\n" + ok +
               "Content-Length: " + QByteArray::number(PlsBody.size()) + "\r\n\r\n" + PlsBody
        << false << Result::Metafile << none << PlsBody;
    row("metafile ending with the connection")
        << ok + "\r\n" + PlsBody << true << Result::Metafile << none << PlsBody;

    // 2 MiB of header the peer sends at once and then waits: cut at 16 KiB, not timed out.
    row("one header line that never ends")
        << "HTTP/1.0 200 OK\r\nSet-Cookie: " + QByteArray(2 * 1024 * 1024, 'a') << false
        << Result::Failed << FailureCause::ReplyTooLarge << QByteArray();
    QByteArray lines = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n";
    while (lines.size() < 2 * 1024 * 1024)
        lines += "Set-Cookie: c" + QByteArray::number(lines.size()) + "=a\r\n";
    row("header lines that never end")
        << lines << false << Result::Failed << FailureCause::ReplyTooLarge << QByteArray();
    row("chunk size past every bound")
        << ok + "Transfer-Encoding: chunked\r\n\r\n1000000000000000000\r\n"
        << false << Result::Failed << FailureCause::ReplyTooLarge << QByteArray();
    row("endless media, decided from its first bytes")
        << "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n" +
               QByteArray("\xFF\xFB\x90\x64", 4).repeated(512 * 1024)
        << false << Result::Media << none << QByteArray();
    row("Shoutcast answer is the player's")
        << QByteArray("ICY 200 OK\r\nicy-name: X\r\n\r\n") + QByteArray(4096, '\xff') << false
        << Result::Media << none << QByteArray();
    row("Shoutcast refusing") << QByteArray("ICY 401 Service Unavailable\r\n\r\n") << true
                              << Result::Failed << FailureCause::AccessDenied << QByteArray();
    row("proxy authentication asked for")
        << QByteArray("HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n")
        << true << Result::Failed << FailureCause::ProxyFailed << QByteArray();
    row("a head and nothing after it")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n") << true
        << Result::Failed << FailureCause::ConnectionClosed << QByteArray();
    row("a head declaring no body")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: 0\r\n\r\n")
        << true << Result::Failed << FailureCause::ConnectionClosed << QByteArray();
    row("SSH banner is the player's to refuse")
        << QByteArray("SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u2\r\n") << false << Result::Media
        << none << QByteArray();

    row("hang-up before answering")
        << QByteArray() << true << Result::Failed << FailureCause::ConnectionClosed << QByteArray();
    row("hang-up inside the head")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-") << true << Result::Failed
        << FailureCause::ConnectionClosed << QByteArray();
    row("hang-up short of the declared length")
        << ok + "Content-Length: 500\r\n\r\n" + PlsBody << true << Result::Failed
        << FailureCause::ConnectionClosed << QByteArray();

    const QList<std::pair<int, FailureCause>> statuses{
        {401, FailureCause::AccessDenied}, {403, FailureCause::AccessDenied},
        {404, FailureCause::NotFound},     {410, FailureCause::NotFound},
        {500, FailureCause::ServerError},  {503, FailureCause::ServerError},
        {418, FailureCause::BadStatus},    {300, FailureCause::BadStatus}};
    for (const auto &[status, cause] : statuses)
        QTest::addRow("status %d", status)
            << "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: 4\r\n\r\npage"
            << false << Result::Failed << cause << QByteArray();
    row("redirect without a target") << QByteArray("HTTP/1.1 302 Found\r\n\r\n") << true
                                     << Result::Failed << FailureCause::BadStatus << QByteArray();
}

void MetafileFetchTest::answers()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, hangUp);
    QFETCH(Result, result);
    QFETCH(FailureCause, cause);
    QFETCH(QByteArray, body);

    qint64 elapsed = 0;
    const auto outcome = fetchFromPeer("http", reply, hangUp, &elapsed);
    QVERIFY(outcome);
    QCOMPARE(outcome->result, result);
    QCOMPARE(outcome->body, body);
    if (result == Result::Failed) {
        QCOMPARE(outcome->problem, (Problem{cause, {}}));
    }
    QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));
}

void MetafileFetchTest::compressedBodies_data()
{
    QTest::addColumn<QByteArray>("coding");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<Result>("result");
    QTest::addColumn<FailureCause>("cause");

    const auto none = FailureCause::Unexplained;
    QTest::newRow("gzip") << QByteArray("gzip") << gzipped(PlsBody) << Result::Metafile << none;
    QTest::newRow("deflate as a zlib stream")
        << QByteArray("deflate") << qCompress(PlsBody).mid(4) << Result::Metafile << none;
    QTest::newRow("deflate as bare data")
        << QByteArray("deflate") << qCompress(PlsBody).mid(6).chopped(4) << Result::Metafile
        << none;
    // 100 MiB of playlist in about 100 KiB: inflated only as far as the limit.
    QTest::newRow("gzip inflating past the limit")
        << QByteArray("gzip") << gzipped("[playlist]\n" + QByteArray(1024 * 1024, '\n'), 100)
        << Result::Failed << FailureCause::PlaylistTooLarge;
    QTest::newRow("gzip that is not") << QByteArray("gzip") << QByteArray("[playlist]\nFile1=x\n")
                                      << Result::Failed << FailureCause::UndecodableBody;
    QTest::newRow("gzip cut short") << QByteArray("gzip") << gzipped(PlsBody.repeated(50)).left(40)
                                    << Result::Failed << FailureCause::UndecodableBody;
    QTest::newRow("a coding not offered")
        << QByteArray("br") << PlsBody << Result::Failed << FailureCause::UndecodableBody;
}

void MetafileFetchTest::compressedBodies()
{
    QFETCH(QByteArray, coding);
    QFETCH(QByteArray, sent);
    QFETCH(Result, result);
    QFETCH(FailureCause, cause);

    TestHttp::Server server;
    QVERIFY(server.listen());
    server.route("/list.pls",
                 Reply::ok(sent, "audio/x-scpls").withHeader("Content-Encoding", coding));
    qint64 elapsed = 0;
    const auto outcome = fetchNow(server.url("/list.pls"), &elapsed);
    QVERIFY(outcome);
    QCOMPARE(outcome->result, result);
    if (result == Result::Failed)
        QCOMPARE(outcome->problem.cause, cause);
    else
        QCOMPARE(outcome->body, PlsBody);
    QCOMPARE(server.exchanges().value(0).request.header("Accept-Encoding"),
             QByteArray("gzip, deflate"));
    QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));
}

void MetafileFetchTest::throughAProxy_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("credentials"); // in http_proxy, before the proxy's host
    QTest::addColumn<Result>("result");
    QTest::addColumn<FailureCause>("cause");
    QTest::addColumn<QStringList>("asked"); // what the proxy was asked for, in order

    const auto none = FailureCause::Unexplained;
    QTest::newRow("redirects followed through the proxy")
        << "http://radio.invalid/old.pls" << QString() << Result::Metafile << none
        << QStringList{"GET http://radio.invalid/old.pls", "GET http://radio.invalid:8080/new.pls"};
    QTest::newRow("credentials for the proxy")
        << "http://radio.invalid/lists/x.pls"
        << "me:secret@" << Result::Metafile << none
        << QStringList{"GET http://radio.invalid/lists/x.pls"};
    QTest::newRow("https tunnelled: the proxy refuses")
        << "https://radio.invalid/x.asx" << QString() << Result::Failed << FailureCause::ProxyFailed
        << QStringList{"CONNECT radio.invalid:443"};
    QTest::newRow("proxy not running")
        << "http://radio.invalid/x.pls" << QString() << Result::Failed << FailureCause::ProxyFailed
        << QStringList{};
}

void MetafileFetchTest::throughAProxy()
{
    QFETCH(QString, address);
    QFETCH(QString, credentials);
    QFETCH(Result, result);
    QFETCH(FailureCause, cause);
    QFETCH(QStringList, asked);

    TestHttp::Server proxy;
    QVERIFY(proxy.listen());
    proxy.route("*", [](const Request &request) {
        if (request.method == "CONNECT")
            return Reply::error(403);
        if (request.target == "http://radio.invalid/old.pls")
            return Reply::redirect("http://radio.invalid:8080/new.pls", 301);
        return Reply::ok(PlsBody, "audio/x-scpls");
    });
    quint16 port = proxy.port();
    if (asked.isEmpty()) { // a port nobody listens at
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        port = closed.serverPort();
    }
    qputenv("http_proxy",
            "http://" + credentials.toLatin1() + "127.0.0.1:" + QByteArray::number(port));
    const auto outcome = fetchNow(QUrl(address));
    QVERIFY(outcome);
    QCOMPARE(outcome->result, result);
    if (result == Result::Failed)
        QCOMPARE(outcome->problem.cause, cause);
    QStringList got;
    for (const TestHttp::Exchange &exchange : proxy.exchanges()) {
        got << QString::fromLatin1(exchange.request.method + ' ' + exchange.request.target);
        const QByteArray authority = exchange.request.method == "CONNECT"
                                         ? "radio.invalid:443"
                                         : QUrl(exchange.request.target).authority().toLatin1();
        QCOMPARE(exchange.request.header("Host"), authority);
        QCOMPARE(exchange.request.header("Proxy-Authorization"),
                 credentials.isEmpty() ? QByteArray()
                                       : "Basic " + QByteArray("me:secret").toBase64());
    }
    QCOMPARE(got, asked); // one connection for each, none beyond the redirects
    if (result == Result::Metafile)
        QCOMPARE(outcome->visited.size(), asked.size());

    // no_proxy naming the host goes straight to it.
    TestHttp::Server direct;
    QVERIFY(direct.listen());
    direct.route("/x.pls", Reply::ok(PlsBody, "audio/x-scpls"));
    qputenv("no_proxy", "localhost,127.0.0.1");
    const auto straight = fetchNow(direct.url("/x.pls"));
    QVERIFY(straight);
    QCOMPARE(straight->result, Result::Metafile);
    QCOMPARE(direct.exchanges().size(), 1);
    QCOMPARE(proxy.exchanges().size(), asked.size());
}

void MetafileFetchTest::tlsToAPlainServerFails_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("hangUp");
    QTest::newRow("HTTP error answer to the greeting")
        << QByteArray("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        << true;
    QTest::newRow("SMTP greeting")
        << QByteArray("220 mail.example.org ESMTP Postfix (Debian/GNU)\r\n") << false;
    QTest::newRow("hang-up during the handshake") << QByteArray() << true;
}

void MetafileFetchTest::tlsToAPlainServerFails()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, hangUp);
    qint64 elapsed = 0;
    const auto outcome = fetchFromPeer("https", answer, hangUp, &elapsed);
    QVERIFY(outcome);
    QCOMPARE(outcome->result, Result::Failed);
    QCOMPARE(outcome->problem.cause, FailureCause::TlsFailed);
    QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));
}

void MetafileFetchTest::refusesAnUntrustedCertificate()
{
    // A server that answers with a metafile to whoever completes the handshake.
    QSslServer server;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(QByteArray(SelfSignedCertificate)));
    tls.setPrivateKey(QSslKey(QByteArray(SelfSignedKey), QSsl::Ec));
    server.setSslConfiguration(tls);
    int handshakes = 0;
    connect(&server, &QSslServer::pendingConnectionAvailable, this, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [socket, &handshakes] {
                ++handshakes;
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: audio/x-scpls\r\n\r\n" + PlsBody);
                socket->disconnectFromHost();
            });
        }
    });
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const auto outcome =
        fetchNow(QUrl(QStringLiteral("https://127.0.0.1:%1/x.pls").arg(server.serverPort())));
    QVERIFY(outcome);
    QCOMPARE(outcome->result, Result::Failed);
    QCOMPARE(outcome->problem.cause, FailureCause::TlsFailed);
    QCOMPARE(handshakes, 0); // no request reached it
}

void MetafileFetchTest::refusedConnection()
{
    quint16 port = 0;
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        port = closed.serverPort();
    }
    const auto outcome = fetchNow(QUrl(QStringLiteral("http://127.0.0.1:%1/x.pls").arg(port)));
    QVERIFY(outcome);
    QCOMPARE(outcome->problem.cause, FailureCause::ConnectionRefused);
    QVERIFY(outcome->transportFailure);
}

void MetafileFetchTest::endsAtOnceWhenDestroyedDuringAFlood_data()
{
    QTest::addColumn<bool>("throughResolver");
    QTest::newRow("a fetch") << false;
    QTest::newRow("a resolver") << true;
}

void MetafileFetchTest::endsAtOnceWhenDestroyedDuringAFlood()
{
    QFETCH(bool, throughResolver);
    TricklingHeaderPeer peer;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/list.pls").arg(peer.port()));
    int outcomes = 0;
    std::unique_ptr<QObject> fetcher;
    if (throughResolver) {
        auto resolver = std::make_unique<SourceResolver>();
        connect(resolver.get(), &SourceResolver::resolved, this, [&outcomes] { ++outcomes; });
        resolver->resolve(url.toString());
        fetcher = std::move(resolver);
    } else {
        fetcher = std::make_unique<MetafileFetch>(
            url, m_limits, [&outcomes](const FetchOutcome &) { ++outcomes; });
    }
    m_stalls.restart();
    QTRY_VERIFY(peer.sent() > 2048); // well into the head, far from its bound
    m_longestStall = m_stalls.longest();

    QElapsedTimer clock;
    clock.start();
    fetcher.reset();
    const qint64 destroyMs = clock.elapsed();
    QVERIFY2(destroyMs < StallBudgetMs, qPrintable(QString::number(destroyMs)));
    QTRY_VERIFY_WITH_TIMEOUT(peer.clientGone(), 1000);
    QCOMPARE(outcomes, 0);
}

QTEST_GUILESS_MAIN(MetafileFetchTest)
#include "tst_metafile_fetch.moc"
