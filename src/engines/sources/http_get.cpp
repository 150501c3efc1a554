/*
 * Fetches one URL with a single GET over a socket of its own, speaking to an HTTP proxy itself
 * when there is one. The phase moves from connecting, through tunnelling and handshaking where TLS
 * needs them, to requesting; received bytes go to m_tunnel before the tunnel stands and to m_reply
 * after the request. The owner gets headReceived and body pieces as they come, then one closing
 * signal: finished, notHttp or failed. m_stopped is the shared guard: once it is set, the handlers
 * return without signalling.
 */
#include "http_get.h"

#include <QSslSocket>

namespace {

// Read at most this much at a time, and let no more than this wait in the socket's buffer.
constexpr qint64 ReadChunk = 64 * 1024;

QByteArray hostAndPort(const QUrl &url, int defaultPort, bool always)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // url.host() gives an IPv6 address without brackets; with a port behind it they are needed, as
    // in [::1]:8080.
    if (host.contains(':'))
        host = '[' + host + ']';
    const int port = url.port(defaultPort);
    // For default port 443, example.org on 443 stays bare and on 8443 becomes example.org:8443;
    // always forces example.org:443.
    return always || port != defaultPort ? host + ':' + QByteArray::number(port) : host;
}

QByteArray proxyAuthorization(const QNetworkProxy &proxy)
{
    if (proxy.user().isEmpty())
        return {};
    return "Proxy-Authorization: Basic " +
           (proxy.user() + u':' + proxy.password()).toUtf8().toBase64() + "\r\n";
}

} // namespace

HttpGet::HttpGet(const QUrl &url, const QNetworkProxy &proxy,
                 std::chrono::milliseconds transferTimeout, QObject *parent)
    : QObject(parent), m_url(url), m_proxy(proxy)
{
    m_tls = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    if (m_tls) {
        auto *ssl = new QSslSocket(this);
        ssl->setPeerVerifyMode(QSslSocket::VerifyPeer);
        // Through a proxy the socket is connected to the proxy's host, so the name the certificate
        // must match is set explicitly.
        ssl->setPeerVerifyName(url.host());
        connect(ssl, &QSslSocket::encrypted, this, &HttpGet::sendRequest);
        connect(ssl, &QSslSocket::encryptedBytesWritten, this, [this] { m_idle.start(); });
        m_socket = ssl;
    } else {
        m_socket = new QTcpSocket(this);
    }
    m_socket->setProxy(QNetworkProxy::NoProxy); // the proxy, if any, is spoken to here
    // Bounds what the socket holds in memory when the server sends faster than readable() takes.
    m_socket->setReadBufferSize(ReadChunk);
    connect(m_socket, &QAbstractSocket::connected, this, &HttpGet::connected);
    connect(m_socket, &QIODevice::readyRead, this, &HttpGet::readable);
    connect(m_socket, &QIODevice::bytesWritten, this, [this] { m_idle.start(); });
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &HttpGet::socketFailed);
    connect(m_socket, &QAbstractSocket::disconnected, this, &HttpGet::peerClosed);
    m_idle.setSingleShot(true);
    // Restarted by bytes read or written, so it limits silence and not the length of the transfer:
    // a slow but steady download goes on.
    m_idle.setInterval(transferTimeout);
    connect(&m_idle, &QTimer::timeout, this, [this] { end(FailureCause::TimedOut); });
    m_idle.start();
    // Connecting can fail at once; the owner hears of it once it has connected its slots.
    QMetaObject::invokeMethod(this, &HttpGet::start, Qt::QueuedConnection);
}

HttpGet::~HttpGet()
{
    abort();
}

bool HttpGet::viaProxy() const
{
    return m_proxy.type() == QNetworkProxy::HttpProxy;
}

void HttpGet::start()
{
    // abort() may have come before this queued call ran.
    if (m_stopped)
        return;
    if (viaProxy())
        m_socket->connectToHost(m_proxy.hostName(), m_proxy.port());
    else if (m_tls)
        static_cast<QSslSocket *>(m_socket)->connectToHostEncrypted(m_url.host(),
                                                                    quint16(m_url.port(443)));
    else
        m_socket->connectToHost(m_url.host(), quint16(m_url.port(80)));
}

void HttpGet::abort()
{
    m_stopped = true;
    m_idle.stop();
    if (m_socket) {
        // Disconnected first: aborting an open socket emits disconnected, which would otherwise
        // come back into peerClosed().
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void HttpGet::connected()
{
    if (m_tls && viaProxy()) {
        m_phase = Phase::Tunnelling;
        // CONNECT names its target with the port even when it is the default, hence the true.
        const QByteArray authority = hostAndPort(m_url, 443, true);
        m_socket->write("CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n" +
                        proxyAuthorization(m_proxy) + "User-Agent: Sonfel/1.0\r\n\r\n");
    } else if (m_tls) {
        m_phase = Phase::Handshaking; // the request follows once encrypted
    } else {
        sendRequest();
    }
}

void HttpGet::sendRequest()
{
    m_phase = Phase::Requesting;
    QByteArray target;
    QByteArray extra;
    // Behind a tunnel the request reaches the server itself, so https through a proxy takes the
    // other branch and sends no proxy credentials.
    if (viaProxy() && !m_tls) {
        // A proxy is asked for the absolute address.
        target = m_url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment).toEncoded();
        extra = proxyAuthorization(m_proxy);
    } else {
        target = m_url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (m_url.hasQuery())
            target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
    }
    m_socket->write("GET " + target + " HTTP/1.1\r\nHost: " +
                    hostAndPort(m_url, m_tls ? 443 : 80, false) + "\r\n" + extra +
                    "User-Agent: Sonfel/1.0\r\nAccept: */*\r\n"
                    "Accept-Encoding: gzip, deflate\r\nConnection: close\r\n\r\n");
}

void HttpGet::readable()
{
    // Reads until the buffer is empty, since readyRead need not be emitted again for bytes left
    // behind.
    while (!m_stopped) {
        const QByteArray chunk = m_socket->read(ReadChunk);
        if (chunk.isEmpty())
            return;
        m_idle.start();
        if (m_phase == Phase::Tunnelling) {
            tunnelAnswer(chunk);
            continue;
        }
        if (m_phase != Phase::Requesting)
            continue; // nothing is asked yet: nothing can be an answer
        QByteArray body;
        const HttpReplyParser::State state = m_reply.feed(chunk, &body);
        using State = HttpReplyParser::State;
        if (!m_headSignalled && (state == State::Body || state == State::Done)) {
            m_headSignalled = true;
            // A slot may call abort(), which the test after the emit catches, but must not delete
            // this object directly, as members are read next.
            emit headReceived();
            if (m_stopped)
                return;
        }
        if (!body.isEmpty()) {
            emit bodyReceived(body);
            if (m_stopped)
                return;
        }
        switch (state) {
        case State::Head:
        case State::Body:
            break;
        case State::Done:
            // Stopped before the signal, so that the close of the socket cannot raise a second
            // outcome.
            stop();
            emit finished();
            return;
        case State::NotHttp:
            stop();
            emit notHttp();
            return;
        case State::Failed:
            return end(m_reply.failure());
        }
    }
}

void HttpGet::tunnelAnswer(QByteArrayView bytes)
{
    QByteArray none;
    switch (m_tunnel.feed(bytes, &none)) {
    case HttpReplyParser::State::Head:
        return;
    case HttpReplyParser::State::Done:
        // A 2xx status opens the tunnel; TLS with the server then starts inside it, and encrypted
        // leads on to sendRequest(). Another status falls through to a proxy failure.
        if (m_tunnel.head().status / 100 == 2) {
            m_phase = Phase::Handshaking;
            static_cast<QSslSocket *>(m_socket)->startClientEncryption();
            return;
        }
        [[fallthrough]];
    default:
        end(FailureCause::ProxyFailed);
    }
}

// A close ends a body that runs to it, and cuts short anything else.
void HttpGet::peerClosed()
{
    // Both the error and the disconnected signal can lead here for one close; the first to settle
    // the outcome stops the second.
    if (m_stopped)
        return;
    switch (m_phase) {
    case Phase::Connecting:
        return end(viaProxy() ? FailureCause::ProxyFailed : FailureCause::ConnectionClosed);
    case Phase::Tunnelling:
        return end(FailureCause::ProxyFailed);
    case Phase::Handshaking:
        return end(FailureCause::TlsFailed);
    case Phase::Requesting:
        break;
    }
    readable(); // what arrived before the close
    if (m_stopped)
        return;
    if (m_reply.closed() != HttpReplyParser::State::Done)
        return end(m_reply.failure());
    // A reply that becomes complete by the close alone still announces its head before it
    // finishes.
    if (!m_headSignalled) {
        m_headSignalled = true;
        emit headReceived();
        if (m_stopped)
            return;
    }
    stop();
    emit finished();
}

void HttpGet::socketFailed()
{
    if (m_stopped)
        return;
    // While connecting through a proxy, the socket's peer is the proxy: a refused port or unknown
    // host is its fault and not the server's.
    const bool proxyLeg = viaProxy() && m_phase == Phase::Connecting;
    switch (m_socket->error()) {
    case QAbstractSocket::RemoteHostClosedError:
        return peerClosed();
    case QAbstractSocket::ConnectionRefusedError:
        return end(proxyLeg ? FailureCause::ProxyFailed : FailureCause::ConnectionRefused);
    case QAbstractSocket::HostNotFoundError:
        return end(proxyLeg ? FailureCause::ProxyFailed : FailureCause::HostNotFound);
    case QAbstractSocket::NetworkError: // unreachable while connecting, a failed read later
        if (m_phase == Phase::Connecting)
            return end(proxyLeg ? FailureCause::ProxyFailed : FailureCause::NoRoute);
        return end(FailureCause::NetworkError);
    case QAbstractSocket::SocketTimeoutError:
        return end(FailureCause::TimedOut);
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return end(FailureCause::TlsFailed);
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
        return end(FailureCause::ProxyFailed);
    default:
        return end(FailureCause::NetworkError);
    }
}

void HttpGet::stop()
{
    m_stopped = true;
    m_idle.stop();
    m_socket->disconnect(this);
    m_socket->abort();
}

void HttpGet::end(FailureCause cause)
{
    // One outcome at most: after the first, or after abort(), later causes are dropped.
    if (m_stopped)
        return;
    stop();
    emit failed(cause);
}
