/*
 * Binds to the address already looked up, while the error names the host as the plan has it, next
 * to Qt's own reason.
 */
#include "tcp_listen.h"

bool listenOnEndpoint(QTcpServer &server, const QHostAddress &address, const Endpoint &endpoint,
                      const QString &scheme, QString *error)
{
    if (server.listen(address, quint16(endpoint.port)))
        return true;
    *error = QStringLiteral("cannot listen on %1://%2:%3: %4")
                 .arg(scheme, endpoint.host)
                 .arg(endpoint.port)
                 .arg(server.errorString());
    return false;
}
