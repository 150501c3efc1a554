/*
 * Runs a small scripted HTTP server on the loopback interface, so that a client can be tested
 * against normal, slow, endless, stalled or broken answers. Each accepted socket gets a
 * Connection, which collects the request head, has the Server log it as an exchange and pick a
 * Reply from its routes, then writes the status line, headers and body. Body output is driven by
 * events: pump() runs again whenever the socket has written bytes or the pacing timer fires, and
 * the Reply's limits decide when it pauses, resets or finishes. The connection reports progress
 * and outcome into its exchange by index.
 */
#include "http_test_server.h"

#include <QPointer>
#include <QStringEncoder>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace TestHttp {

QByteArray Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

Reply Reply::ok(const QByteArray &body, const QByteArray &contentType)
{
    Reply reply;
    reply.body = body;
    if (!contentType.isEmpty())
        reply.headers.append({"Content-Type", contentType});
    return reply;
}

Reply Reply::redirect(const QByteArray &location, int status)
{
    Reply reply;
    reply.status = status;
    reply.headers.append({"Location", location});
    return reply;
}

Reply Reply::error(int status)
{
    Reply reply;
    reply.status = status;
    reply.body = "error " + QByteArray::number(status) + "\n";
    reply.headers.append({QByteArray("Content-Type"), QByteArray("text/plain")});
    return reply;
}

Reply Reply::neverAnswer()
{
    Reply reply;
    reply.silent = true;
    return reply;
}

// Without titles the interval becomes 0, which keeps metadata blocks out of the stream even if the
// client asks for them.
Reply Reply::icyStation(const QByteArray &mp3, const QStringList &titles, int metaInt)
{
    Reply reply = ok(mp3, "audio/mpeg");
    reply.statusLine = "ICY 200 OK";
    reply.bodySize = Forever;
    reply.bytesPerSecond = 16000;
    reply.icyMetaInt = titles.isEmpty() ? 0 : metaInt;
    reply.icyTitles = titles;
    return reply;
}

Reply &Reply::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.append({name, value});
    return *this;
}

// Other codes still give a well-formed status line, for example "HTTP/1.1 418 Status".
static QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// One client connection: reads its request, then sends the reply as the reply asks.
class Connection : public QObject {
public:
    Connection(Server *server, QTcpSocket *socket)
        : QObject(server), m_server(server), m_socket(socket)
    {
        // The socket now lives and dies with this connection instead of with the listener that
        // accepted it.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &Connection::readRequest);
        connect(socket, &QTcpSocket::bytesWritten, this, &Connection::pump);
        connect(socket, &QTcpSocket::disconnected, this, &Connection::clientGone);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &Connection::pump);
    }

private:
    static constexpr qint64 BacklogBytes = 256 * 1024;
    static constexpr qint64 ChunkBytes = 64 * 1024;

    void readRequest()
    {
        if (m_started) {
            m_socket->readAll(); // anything after the request is ignored
            return;
        }
        m_buffer += m_socket->readAll();
        // The head may arrive in several pieces, so they pile up in the buffer until the blank
        // line shows up. A head that passes 64 KiB without one is cut off; nothing has been
        // recorded by then, so m_index is still -1.
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > 64 * 1024)
                m_socket->abort();
            return;
        }
        m_started = true;
        Request request = parse(m_buffer.left(end));
        // Recording comes before choosing the reply, so a handler that calls requestCount()
        // already finds the current request counted: 1 on the first visit.
        m_index = m_server->record(request);
        m_reply = m_server->replyFor(request);
        if (m_reply.silent)
            return;
        // Metadata needs both sides: a positive interval in the reply and a client that sent
        // Icy-MetaData: 1.
        m_metadata = m_reply.icyMetaInt > 0 && request.header("Icy-MetaData") == "1";
        // A bodySize of -1 means the length of body itself. Any other value stands on its own, and
        // bodyBytes() repeats the body to fill it.
        m_remaining = m_reply.bodySize == -1 ? m_reply.body.size() : m_reply.bodySize;
        if (m_reply.answerAfterMs > 0)
            QTimer::singleShot(m_reply.answerAfterMs, this, &Connection::answer);
        else
            answer();
    }

    void answer()
    {
        // The client may have left during the answerAfterMs delay.
        if (!m_socket || m_done)
            return;
        m_answered = true;
        m_socket->write(head());
        // Pacing is measured from the head, so the delay before the answer earns no extra bytes.
        m_clock.start();
        pump();
    }

    static Request parse(const QByteArray &head)
    {
        Request request;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        request.path = request.target.left(
            request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.append(
                    {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
        // Drops the port and lowercases the name to match the form route() stores:
        // "LocalHost:8080" becomes "localhost". A bracketed IPv6 host without a port ends in ']'
        // and stays whole, since its last colon belongs to the address.
        QByteArray host = request.header("Host").toLower();
        if (const qsizetype colon = host.lastIndexOf(':'); colon >= 0 && !host.endsWith(']'))
            host.truncate(colon);
        request.host = host;
        return request;
    }

    QByteArray head() const
    {
        QByteArray head = m_reply.statusLine.isEmpty()
                              ? "HTTP/1.1 " + QByteArray::number(m_reply.status) + ' ' +
                                    reasonPhrase(m_reply.status)
                              : m_reply.statusLine;
        head += "\r\n";
        for (const auto &[name, value] : m_reply.headers)
            head += name + ": " + value + "\r\n";
        // m_remaining is still the full body length here, because the head is built before pump()
        // first lowers it.
        if (m_reply.sendContentLength && m_remaining >= 0)
            head += "Content-Length: " + QByteArray::number(m_remaining) + "\r\n";
        if (m_metadata)
            head += "icy-metaint: " + QByteArray::number(m_reply.icyMetaInt) + "\r\n";
        return head + "Connection: close\r\n\r\n";
    }

    // Builds one length byte followed by text padded with zeros to a multiple of 16. The title
    // "Song" gives 19 characters, so units is (19 + 15) / 16 = 2 and 32 bytes follow. Titles
    // rotate with each block; with no titles the block is a single zero byte.
    QByteArray metadataBlock()
    {
        QByteArray text;
        if (!m_reply.icyTitles.isEmpty()) {
            const QString title = m_reply.icyTitles[m_blocks % m_reply.icyTitles.size()];
            QStringEncoder encode(m_reply.icyTitleEncoding.constData());
            text = "StreamTitle='" + QByteArray(encode(title)) + "';";
        }
        ++m_blocks;
        const qsizetype units = (text.size() + 15) / 16;
        text.resize(units * 16, '\0');
        return char(units) + text;
    }

    // Continues the body at the point m_sent has reached, wrapping as needed. With a 10-byte body,
    // 7 bytes sent and a count of 8, it takes the last 3 bytes and then the first 5. An empty body
    // yields zeros.
    QByteArray bodyBytes(qint64 count) const
    {
        if (m_reply.body.isEmpty())
            return QByteArray(count, '\0');
        QByteArray bytes;
        bytes.reserve(count);
        qint64 offset = m_sent % m_reply.body.size();
        while (bytes.size() < count) {
            const qint64 take = qMin<qint64>(count - bytes.size(), m_reply.body.size() - offset);
            bytes += m_reply.body.mid(offset, take);
            offset = 0;
        }
        return bytes;
    }

    void pump()
    {
        if (!m_answered || m_reply.silent || m_done || !m_socket)
            return;
        const bool endless = m_remaining == Reply::Forever;
        qint64 allowance = std::numeric_limits<qint64>::max();
        const bool paced =
            m_reply.bytesPerSecond > 0 && (m_reply.pacedBytes < 0 || m_sent < m_reply.pacedBytes);
        // Bytes due by now, less those already sent. At 16000 bytes per second, after 250 ms with
        // 3000 sent, that is 4000 + 1 - 3000 = 1001. The extra 1 lets a byte go out at time zero.
        if (paced)
            allowance = m_reply.bytesPerSecond * m_clock.elapsed() / 1000 + 1 - m_sent;
        // Stops exactly at the end of the paced part; the next pump() call then sends the rest
        // without a limit.
        if (paced && m_reply.pacedBytes >= 0)
            allowance = qMin(allowance, m_reply.pacedBytes - m_sent);
        // The backlog limit keeps an endless or large body from filling memory when the client
        // reads slowly; bytesWritten resumes the loop.
        while (m_socket->bytesToWrite() < BacklogBytes && allowance > 0 &&
               (endless || m_remaining > 0)) {
            qint64 count = qMin(ChunkBytes, allowance);
            if (!endless)
                count = qMin(count, m_remaining);
            if (m_reply.resetAfter >= 0)
                count = qMin(count, m_reply.resetAfter - m_sent);
            if (m_reply.holdAfter >= 0)
                count = qMin(count, m_reply.holdAfter - m_sent);
            // Ends the chunk on a metadata boundary. With an interval of 8192 and 10000 sent, 1808
            // bytes of the current stretch are used, leaving 6384. Metadata bytes are not added to
            // m_sent, or the boundaries would drift.
            if (m_metadata)
                count = qMin<qint64>(count, m_reply.icyMetaInt - m_sent % m_reply.icyMetaInt);
            if (count <= 0)
                break;
            m_socket->write(bodyBytes(count));
            m_sent += count;
            allowance -= count;
            if (!endless)
                m_remaining -= count;
            m_server->exchange(m_index).bodyBytesSent = m_sent;
            if (m_metadata && m_sent % m_reply.icyMetaInt == 0)
                m_socket->write(metadataBlock());
        }
        // Tested before completion, so a resetAfter equal to the body length ends in a reset, not
        // a normal close.
        if (m_reply.resetAfter >= 0 && m_sent >= m_reply.resetAfter) {
            if (m_socket->bytesToWrite() == 0)
                reset();
            return; // bytesWritten brings us back once the socket has drained
        }
        if (m_reply.holdAfter >= 0 && m_sent >= m_reply.holdAfter)
            return; // open and silent until the client leaves
        if (!endless && m_remaining <= 0) {
            // Set before disconnecting, because the disconnected signal leads to clientGone(),
            // which would otherwise record the client as the one who closed.
            m_done = true;
            m_server->exchange(m_index).complete = true;
            m_socket->disconnectFromHost();
            m_server->ended(m_index);
            return;
        }
        // When the allowance is used up nothing may be written, so no bytesWritten would follow;
        // the timer keeps a paced reply moving. The wait is about one byte's time, held between 5
        // and 1000 ms: 10 bytes per second gives 100 ms, 16000 gives 5.
        if (paced && !m_timer.isActive())
            m_timer.start(int(qBound(qint64(5), 1000 / m_reply.bytesPerSecond, qint64(1000))));
    }

    // Zero linger makes close() send a RST instead of an orderly FIN.
    void reset()
    {
        // Marked done first, since abort() emits disconnected and clientGone() must not report the
        // end a second time. The linger option has to be set while the descriptor is still open.
        m_done = true;
        const linger noLinger{1, 0};
        ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger,
                     sizeof noLinger);
        m_socket->abort();
        m_server->ended(m_index);
        deleteLater();
    }

    void clientGone()
    {
        m_timer.stop();
        if (m_index >= 0 && !m_done) {
            m_done = true;
            m_server->exchange(m_index).closedByClient = true;
            m_server->ended(m_index);
        }
        // Deletion is deferred because this slot runs inside a signal of the socket, which is a
        // child of this object.
        deleteLater();
    }

    Server *m_server;
    // Turns null if the socket is destroyed, which answer() and pump() check.
    QPointer<QTcpSocket> m_socket;
    QByteArray m_buffer;
    bool m_started = false;
    bool m_done = false;
    bool m_metadata = false;
    // Stays -1 until the request is recorded, so a client that leaves earlier touches no exchange.
    int m_index = -1;
    int m_blocks = 0;
    Reply m_reply;
    qint64 m_remaining = 0;
    qint64 m_sent = 0;
    QElapsedTimer m_clock;
    QTimer m_timer;
    bool m_answered = false; // the head has been sent
};

Server::Server(QObject *parent) : QObject(parent)
{
    connect(&m_listener, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_listener.nextPendingConnection())
            new Connection(this, socket);
    });
}

Server::~Server()
{
    // Connections are children; they go first, quietly.
    const auto connections = findChildren<Connection *>(Qt::FindDirectChildrenOnly);
    for (Connection *connection : connections) {
        connection->disconnect();
        delete connection;
    }
}

bool Server::listen()
{
    // Port 0 lets the system choose a free port, so port() and url() are useful only after this
    // succeeds.
    return m_listener.listen(QHostAddress::LocalHost, 0);
}

quint16 Server::port() const
{
    return m_listener.serverPort();
}

QUrl Server::url(const QString &target) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(target));
}

void Server::route(const QByteArray &path, Handler handler)
{
    m_routes.append({QByteArray(), path, std::move(handler)});
}

void Server::route(const QByteArray &path, const Reply &reply)
{
    route(path, [reply](const Request &) { return reply; });
}

void Server::route(const QByteArray &host, const QByteArray &path, Handler handler)
{
    m_routes.append({host.toLower(), path, std::move(handler)});
}

int Server::requestCount(const QByteArray &path) const
{
    int count = 0;
    for (const Exchange &exchange : m_exchanges)
        count += exchange.request.path == path;
    return count;
}

Reply Server::replyFor(const Request &request) const
{
    const Route *best = nullptr;
    auto rank = [&request](const Route &route) -> qsizetype {
        if (!route.host.isEmpty() && route.host != request.host)
            return -1;
        qsizetype score;
        if (route.path == request.path)
            score = 1 << 20;
        else if (route.path.endsWith('*') && request.path.startsWith(route.path.chopped(1)))
            score = route.path.size();
        else
            return -1;
        return score + (route.host.isEmpty() ? 0 : 1 << 21);
    };
    // The strict comparison means that among equal scores the route added first wins.
    for (const Route &route : m_routes)
        if (rank(route) >= 0 && (!best || rank(route) > rank(*best)))
            best = &route;
    return best ? best->handler(request) : Reply::error(404);
}

int Server::record(const Request &request)
{
    // Connections keep the returned index for their whole life, so entries must not be removed or
    // reordered while any are open.
    m_exchanges.append({request, 0, false, false});
    return int(m_exchanges.size() - 1);
}

} // namespace TestHttp
