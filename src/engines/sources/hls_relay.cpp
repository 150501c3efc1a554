#include "hls_relay.h"

#include "metafile.h"
#include "metafile_text.h"
#include "player_list.h"

#include <QRandomGenerator>
#include <QTcpSocket>

#include <algorithm>
#include <variant>

namespace {

// The player's request is a line and a few headers; more, or a request not sent at once, is no
// player of ours.
constexpr qsizetype MaxRequestBytes = 8 * 1024;
constexpr int RequestTimeoutMs = 5000;
// Reads the player may have waiting at once: its reload, and one it opened anew meanwhile.
constexpr int MaxClients = 4;
// Never two reads of a list within this, whatever it asks.
constexpr std::chrono::milliseconds ReloadFloor{1000};

QByteArray unguessablePath()
{
    quint64 words[2];
    QRandomGenerator::system()->fillRange(words);
    return '/' + QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex() +
           "/list.m3u8";
}

// What a read of the list gives the player: its text with every address absolute, or why it
// may not have it. A list that is no HLS media list any more is no list the player streams.
std::variant<QString, Problem> checked(const FetchOutcome &outcome, double *reloadSeconds)
{
    const MetafileParse parse = parseMetafile(outcome.body, outcome.contentType, outcome.finalUrl);
    const std::optional<PlayerList> &list = parse.player;
    if (!list || list->kind != PlayerList::Kind::HlsMedia)
        return Problem{FailureCause::UnknownFormat, {}};
    if (!list->unsafe.isEmpty())
        return Problem{FailureCause::UnsafeAddress, {}};
    if (list->live && list->reloadSeconds < MinReloadSeconds)
        return Problem{FailureCause::ReloadsTooOften, {}};
    std::optional<QString> text =
        absoluteHlsList(decodeMetafileText(outcome.body), outcome.finalUrl);
    if (!text)
        return Problem{FailureCause::UnsafeAddress, {}};
    *reloadSeconds = list->reloadSeconds;
    return *std::move(text);
}

} // namespace

HlsRelay::HlsRelay(QObject *parent) : QObject(parent)
{
    connect(&m_listener, &QTcpServer::newConnection, this, &HlsRelay::accept);
    m_paceTimer.setSingleShot(true);
    connect(&m_paceTimer, &QTimer::timeout, this, &HlsRelay::fetch);
}

HlsRelay::~HlsRelay()
{
    stop();
}

QUrl HlsRelay::serve(const QUrl &upstream, Refused refused)
{
    stop();
    // A port of its own for every list served, listening only while it is.
    if (!m_listener.listen(QHostAddress::LocalHost, 0)) {
        // No address to hand the player: the list is not opened unread all the same.
        QTimer::singleShot(0, this, [refused = std::move(refused)] {
            refused({FailureCause::Unexplained, {}});
        });
        return {};
    }
    m_upstream = upstream;
    m_path = unguessablePath();
    m_refused = std::move(refused);
    QUrl local;
    local.setScheme(QStringLiteral("http"));
    local.setHost(QStringLiteral("127.0.0.1"));
    local.setPort(m_listener.serverPort());
    local.setPath(QString::fromLatin1(m_path));
    return local;
}

void HlsRelay::stop()
{
    m_listener.close();
    m_path.clear();
    m_refused = {};
    delete std::exchange(m_fetch, nullptr);
    m_paceTimer.stop();
    m_waiting.clear();
    m_sinceFetch.invalidate();
    m_pace = ReloadFloor;
    for (QTcpSocket *client : findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly)) {
        client->disconnect(this);
        client->abort();
        client->deleteLater();
    }
}

void HlsRelay::accept()
{
    while (QTcpSocket *client = m_listener.nextPendingConnection()) {
        client->setParent(this);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        if (m_path.isEmpty() ||
            findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly).size() > MaxClients) {
            client->abort();
            client->deleteLater();
            continue;
        }
        client->setReadBufferSize(MaxRequestBytes);
        connect(client, &QIODevice::readyRead, this, [this, client] { readRequest(client); });
        QTimer::singleShot(RequestTimeoutMs, client, [client] {
            if (client->property("asked").isNull())
                client->abort();
        });
    }
}

void HlsRelay::readRequest(QTcpSocket *client)
{
    QByteArray request = client->property("request").toByteArray() + client->readAll();
    const qsizetype headEnd = request.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        client->setProperty("request", request);
        if (request.size() < MaxRequestBytes)
            return;
    }
    client->disconnect(this); // one request per connection: the answer closes it
    client->setProperty("asked", true);
    if (headEnd < 0)
        return answer(client, "400 Bad Request");
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    if (words.size() != 3 || words[0] != "GET" || m_path.isEmpty() || words[1] != m_path)
        return answer(client, "404 Not Found");
    m_waiting.append(client);
    schedule();
}

void HlsRelay::schedule()
{
    if (m_fetch || m_paceTimer.isActive() || m_waiting.isEmpty())
        return;
    const auto since =
        std::chrono::milliseconds(m_sinceFetch.isValid() ? m_sinceFetch.elapsed() : m_pace.count());
    if (since >= m_pace)
        fetch();
    else
        m_paceTimer.start(m_pace - since);
}

void HlsRelay::fetch()
{
    if (m_path.isEmpty())
        return;
    m_sinceFetch.start();
    m_fetch = new MetafileFetch(
        m_upstream, m_limits, [this](const FetchOutcome &outcome) { fetched(outcome); }, this);
}

void HlsRelay::fetched(const FetchOutcome &outcome)
{
    std::exchange(m_fetch, nullptr)->deleteLater();
    switch (outcome.result) {
    case FetchOutcome::Result::Failed:
        // Redirects that loop or lead inward, and a list beyond the size bound, are the list's
        // own doing; a server that fails is a failed reload.
        if (!outcome.transportFailure)
            return refuse(outcome.problem);
        answerWaiting("502 Bad Gateway");
        break;
    case FetchOutcome::Result::Media:
        return refuse({FailureCause::UnknownFormat, {}});
    case FetchOutcome::Result::Metafile: {
        double reloadSeconds = 0;
        const std::variant<QString, Problem> list = checked(outcome, &reloadSeconds);
        if (const Problem *problem = std::get_if<Problem>(&list))
            return refuse(*problem);
        // FFmpeg asks again after half the target duration while nothing new is listed.
        m_pace = std::max(ReloadFloor, std::chrono::milliseconds(qint64(reloadSeconds * 1000)));
        answerWaiting("200 OK", std::get<QString>(list).toUtf8());
        break;
    }
    }
    schedule();
}

void HlsRelay::refuse(const Problem &problem)
{
    const Refused refused = std::exchange(m_refused, {});
    m_path.clear(); // nothing more is served, nor read
    m_paceTimer.stop();
    answerWaiting("403 Forbidden");
    if (refused)
        refused(problem); // last: the owner may serve anew or destroy the relay
}

void HlsRelay::answerWaiting(const QByteArray &status, const QByteArray &body)
{
    const QList<QPointer<QTcpSocket>> waiting = std::exchange(m_waiting, {});
    for (QTcpSocket *client : waiting)
        if (client)
            answer(client, status, body);
}

void HlsRelay::answer(QTcpSocket *client, const QByteArray &status, const QByteArray &body)
{
    client->write("HTTP/1.1 " + status +
                  "\r\nContent-Type: application/vnd.apple.mpegurl\r\nContent-Length: " +
                  QByteArray::number(body.size()) +
                  "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body);
    client->disconnectFromHost(); // once written; the socket then goes
}
