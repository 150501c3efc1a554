#pragma once
// Asks the network itself why an open failed when the player could not tell (FFmpeg's log is
// process-wide: with several engines opening, none of its lines can be tied to a load). It
// connects to the server's host and port as the player would, without waiting on anything: the
// name is looked up by Qt's asynchronous resolver, the connect is non-blocking, and a timer
// bounds both.

#include "failure_cause.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>

class QTcpSocket;

class ConnectProbe : public QObject {
public:
    // Unexplained when the server accepts the connection: then the network is not the cause.
    using Done = std::function<void(FailureCause)>;

    // Starts at once; done is called exactly once, from the event loop, unless the probe is
    // destroyed first, which closes its connection.
    ConnectProbe(const QUrl &url, std::chrono::milliseconds timeout, Done done,
                 QObject *parent = nullptr);

private:
    void finish(FailureCause cause);

    Done m_done;
    QTcpSocket *m_socket;
    QTimer m_timeout;
};
