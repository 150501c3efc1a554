#pragma once
// A scriptable HTTP server on 127.0.0.1 for tests: routes requests by path (and Host) to replies
// that can be whole, paced, endless, ICY-style with stream titles, silent, reset midway or
// redirects. Event-driven on the thread that owns it; it never blocks.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <utility>

namespace TestHttp {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

struct Request {
    QByteArray method;
    QByteArray target; // path and query as sent
    QByteArray path;   // the target without its query
    QByteArray host;   // the Host header without its port, lower case
    Headers headers;

    QByteArray header(const QByteArray &name) const; // letter case ignored; empty when absent
};

struct Reply {
    static constexpr qint64 Forever = -2;

    int status = 200;
    QByteArray statusLine; // replaces "HTTP/1.1 <status> <reason>", e.g. "ICY 200 OK"
    Headers headers;
    QByteArray body;               // sent once, or repeated up to bodySize (zeros when empty)
    qint64 bodySize = -1;          // total body bytes: -1 for body once, Forever for no end
    bool sendContentLength = true; // for a finite body
    qint64 bytesPerSecond = 0;     // 0 sends as fast as the client takes it
    qint64 pacedBytes = -1;        // bytesPerSecond paces only this many, then as fast as taken
    qint64 resetAfter = -1;        // reset the connection (TCP RST) after this many body bytes
    qint64 holdAfter = -1;         // send nothing more after this many, keeping it open
    bool silent = false;           // accept and read the request, never answer
    int answerAfterMs = 0;         // read the request, answer only this long after it
    int icyMetaInt = 0;            // when the client asks (Icy-MetaData: 1), a metadata block
    QStringList icyTitles;         // after every icyMetaInt body bytes, titles taken in turn
    QByteArray icyTitleEncoding = "UTF-8"; // how the titles are sent, as QStringEncoder names it

    static Reply ok(const QByteArray &body, const QByteArray &contentType);
    static Reply redirect(const QByteArray &location, int status = 302);
    static Reply error(int status);
    static Reply neverAnswer();
    // A 128 kbit/s MP3 station ("ICY 200 OK"), paced in real time and without end; with titles,
    // a metadata block after every metaInt bytes.
    static Reply icyStation(const QByteArray &mp3, const QStringList &titles = {},
                            int metaInt = 8000);
    Reply &withHeader(const QByteArray &name, const QByteArray &value);
};

using Handler = std::function<Reply(const Request &)>;

// What became of one request.
struct Exchange {
    Request request;
    qint64 bodyBytesSent = 0;    // body bytes handed to the socket, metadata blocks excluded
    bool complete = false;       // the whole reply was sent
    bool closedByClient = false; // the client went away first
};

class Server : public QObject {
    Q_OBJECT
public:
    explicit Server(QObject *parent = nullptr);
    ~Server() override;

    bool listen(); // on 127.0.0.1, at a port the system picks
    quint16 port() const;
    QUrl url(const QString &target) const; // http://127.0.0.1:<port><target>

    // A path ending in '*' matches every path it begins; exact paths win, then the longest.
    void route(const QByteArray &path, Handler handler);
    void route(const QByteArray &path, const Reply &reply);
    // Only for requests whose Host header names host; these win over routes for any host.
    void route(const QByteArray &host, const QByteArray &path, Handler handler);

    const QList<Exchange> &exchanges() const { return m_exchanges; }
    int requestCount(const QByteArray &path) const;

signals:
    void exchangeEnded(int index); // the reply was sent whole, or the client left first

private:
    friend class Connection;
    struct Route {
        QByteArray host;
        QByteArray path;
        Handler handler;
    };
    Reply replyFor(const Request &request) const;
    int record(const Request &request);
    Exchange &exchange(int index) { return m_exchanges[index]; }
    void ended(int index) { emit exchangeEnded(index); }

    QTcpServer m_listener;
    QList<Route> m_routes;
    QList<Exchange> m_exchanges;
};

} // namespace TestHttp
