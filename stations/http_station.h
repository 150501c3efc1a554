#pragma once
// One HTTP server at one host and port: metafiles, RealMedia downloads, Shoutcast-style
// streams and MMS over HTTP, each on the paths of the plan.

#include "media_library.h"
#include "station_plan.h"

#include <QObject>
#include <QTcpServer>

class QTcpSocket;
struct HttpRequest;

class HttpStation : public QObject {
    Q_OBJECT
public:
    HttpStation(const Endpoint &endpoint, const StationPlan &plan, const MediaLibrary &media,
                QObject *parent = nullptr);

    bool listen(const QHostAddress &address, QString *error);

private:
    void accept();
    void answer(QTcpSocket *socket, const HttpRequest &request);

    const Endpoint &m_endpoint;
    const StationPlan &m_plan;
    const MediaLibrary &m_media;
    QTcpServer m_server;
};
