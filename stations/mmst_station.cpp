/*
 * Accepts MMS-over-TCP clients for one endpoint and gives each a session that lives as long as its
 * socket, with a lookup from path to ASF stream.
 */
#include "mmst_station.h"

#include "mmst_session.h"

#include "tcp_listen.h"

#include <QTcpSocket>

MmstStation::MmstStation(const Endpoint &endpoint, const MediaLibrary &media, QObject *parent)
    : QObject(parent), m_endpoint(endpoint), m_media(media)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            new MmstSession(socket, [this](const QByteArray &path) -> const AsfStream * {
                // The first route with this path and a media index decides, even if its media is
                // not ASF. The pointer leads into the library, which must stay unchanged
                // meanwhile.
                for (const Route &route : m_endpoint.routes)
                    if (route.path == path && route.media >= 0)
                        return m_media[route.media].asf ? &*m_media[route.media].asf : nullptr;
                return nullptr;
            });
        }
    });
}

bool MmstStation::listen(const QHostAddress &address, QString *error)
{
    return listenOnEndpoint(m_server, address, m_endpoint, QStringLiteral("mmst"), error);
}
