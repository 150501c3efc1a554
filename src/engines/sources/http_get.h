#pragma once
// One HTTP/1.1 GET over one connection of its own, direct or through an http proxy (CONNECT
// for https), with TLS verified against the host's name. Event-driven on the thread that makes
// it: it never blocks, reads in large chunks and has no thread to join, so ending it is
// immediate at any moment. A transfer timeout ends it when no byte moves.

#include "failure_cause.h"
#include "http_reply_parser.h"

#include <QNetworkProxy>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>

class QTcpSocket;

class HttpGet : public QObject {
    Q_OBJECT
public:
    // Connects at once. proxy is an HttpProxy or NoProxy.
    HttpGet(const QUrl &url, const QNetworkProxy &proxy, std::chrono::milliseconds transferTimeout,
            QObject *parent = nullptr);
    ~HttpGet() override;

    const HttpHead &head() const { return m_reply.head(); }
    qint64 contentLength() const { return m_reply.contentLength(); }

    // Closes the connection at once; nothing is signalled afterwards. Safe from a slot of this
    // object's own signals (delete it later there, not at once).
    void abort();

signals:
    void headReceived();                        // the final status and headers
    void bodyReceived(const QByteArray &bytes); // the body as sent, chunk framing removed
    void finished();                            // the whole body has arrived
    void notHttp(); // the peer answers in something other than HTTP (ICY, or another protocol)
    void failed(FailureCause cause);

private:
    enum class Phase { Connecting, Tunnelling, Handshaking, Requesting };

    bool viaProxy() const;
    void start();
    void connected();
    void sendRequest();
    void readable();
    void tunnelAnswer(QByteArrayView bytes);
    void peerClosed();
    void socketFailed();
    void stop();
    void end(FailureCause cause);

    QUrl m_url;
    QNetworkProxy m_proxy;
    QTcpSocket *m_socket = nullptr;
    QTimer m_idle;
    HttpReplyParser m_tunnel{true};
    HttpReplyParser m_reply;
    Phase m_phase = Phase::Connecting;
    bool m_tls = false;
    bool m_headSignalled = false;
    bool m_stopped = false;
};
