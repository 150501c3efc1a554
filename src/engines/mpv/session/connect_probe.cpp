/*
 * Tries one TCP connection to the address's host and port and turns the outcome into a
 * FailureCause. The constructor arms the timer and starts the connect; a connection, a socket
 * error, the timeout and an address without host or port all end in finish, where the first to
 * arrive wins.
 */
#include "connect_probe.h"

#include "scheme_table.h"

#include <QNetworkProxy>
#include <QTcpSocket>

namespace {

FailureCause causeOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return FailureCause::ConnectionRefused;
    case QAbstractSocket::HostNotFoundError:
        return FailureCause::HostNotFound;
    case QAbstractSocket::NetworkError: // unreachable network or host while connecting
        return FailureCause::NoRoute;
    case QAbstractSocket::SocketTimeoutError:
        return FailureCause::TimedOut;
    default:
        return FailureCause::NetworkError;
    }
}

} // namespace

ConnectProbe::ConnectProbe(const QUrl &url, std::chrono::milliseconds timeout, Done done,
                           QObject *parent)
    : QObject(parent), m_done(std::move(done)), m_socket(new QTcpSocket(this))
{
    m_socket->setProxy(QNetworkProxy::NoProxy); // the player connects directly, too
    connect(m_socket, &QAbstractSocket::connected, this,
            [this] { finish(FailureCause::Unexplained); });
    // A connect may fail inside connectToHost itself: the answer still comes from the loop.
    connect(m_socket, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) {
                QMetaObject::invokeMethod(
                    this, [this, error] { finish(causeOf(error)); }, Qt::QueuedConnection);
            });
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] { finish(FailureCause::TimedOut); });
    m_timeout.start(timeout);
    const int port = url.port(defaultPortOf(url.scheme()));
    if (url.host().isEmpty() || port <= 0) {
        // Queued, since the caller does not have its pointer to the probe until the constructor
        // returns, and PlaybackSession's callback reaches the probe through that pointer.
        QMetaObject::invokeMethod(
            this, [this] { finish(FailureCause::Unexplained); }, Qt::QueuedConnection);
        return;
    }
    m_socket->connectToHost(url.host(), quint16(port));
}

void ConnectProbe::finish(FailureCause cause)
{
    if (!m_done)
        return;
    m_timeout.stop();
    m_socket->abort();
    // Emptied before the call, so an error still queued or a later signal finds no m_done above
    // and returns.
    std::exchange(m_done, nullptr)(cause);
}
