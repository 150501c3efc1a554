#pragma once
// The MMS-over-TCP server of one host: the same live ASF streams as its MMS-over-HTTP paths.

#include "media_library.h"
#include "station_plan.h"

#include <QObject>
#include <QTcpServer>

class MmstStation : public QObject {
    Q_OBJECT
public:
    MmstStation(const Endpoint &endpoint, const MediaLibrary &media, QObject *parent = nullptr);
    bool listen(const QHostAddress &address, QString *error);

private:
    const Endpoint &m_endpoint;
    const MediaLibrary &m_media;
    QTcpServer m_server;
};
