/*
 * Collects one request head per connection, matches its path against the endpoint's routes and
 * sends back what the route holds. accept() buffers bytes until the blank line and passes the
 * parsed request to answer(), which either sends a complete reply and closes, or hands the socket
 * to a sender object that streams on. Timer and senders are children of the socket, so deleting
 * the socket on disconnect ends all work for that client.
 */
#include "http_station.h"

#include "http_request.h"
#include "icy_sender.h"
#include "mmsh_sender.h"

#include "tcp_listen.h"

#include <QTcpSocket>
#include <QTimer>

namespace {

// Applies only while the blank line has not arrived; a client that stays below it is still bound
// by the timeout.
constexpr qsizetype MaxHead = 16 * 1024;
constexpr int HeadTimeoutMs = 10000;

// Sends a complete response and closes. For HEAD the body is left out, but Content-Length still
// gives its size. Text in extra must be whole header lines, each ending in CRLF, because it is
// pasted in before Content-Length. disconnectFromHost() lets the queued bytes go out before the
// connection closes.
void reply(QTcpSocket *socket, const QByteArray &status, const QByteArray &contentType,
           const QByteArray &body, bool headOnly, const QByteArray &extra = {})
{
    QByteArray head = "HTTP/1.0 " + status + "\r\nServer: sonfel-stations\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    head += extra + "Content-Length: " + QByteArray::number(body.size()) +
            "\r\nConnection: close\r\n\r\n";
    socket->write(headOnly ? head : head + body);
    socket->disconnectFromHost();
}

QByteArray metafileType(const Route &route)
{
    switch (route.content) {
    case Content::PlsMetafile:
        return "audio/x-scpls";
    case Content::AsxMetafile:
        return "video/x-ms-asf";
    default:
        return route.path.toLower().endsWith(".rpm") ? "audio/x-pn-realaudio-plugin"
                                                     : "audio/x-pn-realaudio";
    }
}

} // namespace

// Endpoint, plan and media are kept as references, so they must outlive the station.
HttpStation::HttpStation(const Endpoint &endpoint, const StationPlan &plan,
                         const MediaLibrary &media, QObject *parent)
    : QObject(parent), m_endpoint(endpoint), m_plan(plan), m_media(media)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpStation::accept);
}

bool HttpStation::listen(const QHostAddress &address, QString *error)
{
    return listenOnEndpoint(m_server, address, m_endpoint, QStringLiteral("http"), error);
}

void HttpStation::accept()
{
    // One newConnection signal can stand for several waiting clients, so the queue is emptied each
    // time.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Drop a client that never finishes its request.
        auto *timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, socket, &QTcpSocket::abort);
        timeout->start(HeadTimeoutMs);
        // The buffer has to survive between readyRead signals, as a head may arrive in pieces. It
        // is freed with the socket, the only object whose handler uses it.
        auto *buffer = new QByteArray;
        connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, timeout] {
            if (socket->property("answered").toBool()) {
                socket->readAll(); // one request per connection; a streaming client says no more
                return;
            }
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) {
                if (buffer->size() > MaxHead)
                    reply(socket, "431 Request Header Fields Too Large", {}, {}, false);
                return;
            }
            timeout->stop();
            // Marks the socket before answering, so that later input is thrown away instead of
            // being parsed as another request.
            socket->setProperty("answered", true);
            // The 4 takes in the blank line itself; bytes behind it are dropped by the clear
            // below.
            const std::optional<HttpRequest> request = parseRequestHead(buffer->left(end + 4));
            buffer->clear();
            if (!request)
                reply(socket, "400 Bad Request", {}, {}, false);
            else
                answer(socket, *request);
        });
    }
}

void HttpStation::answer(QTcpSocket *socket, const HttpRequest &request)
{
    const bool headOnly = request.method == "HEAD";
    if (request.method != "GET" && !headOnly) {
        reply(socket, "405 Method Not Allowed", {}, {}, false, "Allow: GET, HEAD\r\n");
        return;
    }
    const Route *route = nullptr;
    // The match is exact, including case and query string. If two routes share a path, the later
    // one wins.
    for (const Route &r : m_endpoint.routes)
        if (r.path == request.path)
            route = &r;
    if (!route) {
        reply(socket, "404 Not Found", "text/plain", "no such stream here\n", headOnly);
        return;
    }
    switch (route->content) {
    case Content::RealMetafile:
    case Content::PlsMetafile:
    case Content::AsxMetafile:
        reply(socket, "200 OK", metafileType(*route), route->body, headOnly);
        return;
    case Content::RealMediaFile: {
        const QByteArray &file = m_media[route->media].bytes;
        const auto range = requestedRange(request.header("Range"), file.size());
        // The outer optional says whether a usable range was given, the inner one whether it lies
        // within the file. Only a set outer with an empty inner leads to 416.
        if (range && !*range) {
            reply(socket, "416 Range Not Satisfiable", {}, {}, headOnly,
                  "Content-Range: bytes */" + QByteArray::number(file.size()) + "\r\n");
        } else if (range) {
            // Both ends are inclusive, hence the + 1 below: 0 to 99 of a 1000-byte file sends 100
            // bytes and "Content-Range: bytes 0-99/1000".
            const ByteRange r = **range;
            reply(socket, "206 Partial Content", "application/vnd.rn-realmedia",
                  file.mid(r.first, r.last - r.first + 1), headOnly,
                  "Accept-Ranges: bytes\r\nContent-Range: bytes " + QByteArray::number(r.first) +
                      '-' + QByteArray::number(r.last) + '/' + QByteArray::number(file.size()) +
                      "\r\n");
        } else {
            reply(socket, "200 OK", "application/vnd.rn-realmedia", file, headOnly,
                  "Accept-Ranges: bytes\r\n");
        }
        return;
    }
    case Content::IcyStream:
        // HEAD has to be answered here because IcySender has no header-only mode.
        if (headOnly) {
            reply(socket, "200 OK", "audio/mpeg", {}, true);
            return;
        }
        // The sender makes the socket its parent, so it needs no owner here.
        new IcySender(socket, m_media[route->media].bytes, m_plan.media[route->media].text,
                      request.header("Icy-MetaData").trimmed() == "1");
        return;
    case Content::MmsStream:
        // NSPlayer's second request carries xPlayStrm=1 and wants the packets.
        new MmshSender(socket, *m_media[route->media].asf,
                       request.header("Pragma").contains("xPlayStrm=1"), headOnly);
        return;
    case Content::RtspStream:
        break;
    }
    reply(socket, "404 Not Found", {}, {}, headOnly);
}
