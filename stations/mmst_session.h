#pragma once
// MMS over TCP (port 1755) for one client: answers NSPlayer's command sequence (connect,
// timing test, protocol, file, header, streams, start), then sends the ASF header and the
// data packets live, paced like the HTTP variant.

#include "asf_pacer.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class QTcpSocket;

class MmstSession : public QObject {
    Q_OBJECT
public:
    using Lookup = std::function<const AsfStream *(const QByteArray &path)>;
    MmstSession(QTcpSocket *socket, Lookup lookup);

private:
    void read();
    void handle(quint16 type, const QByteArray &packet);
    QByteArray command(quint16 type, quint32 status, const QByteArray &body = {});
    QByteArray dataPacket(quint8 id, quint8 flags, const QByteArray &body);
    void pump();

    QTcpSocket *m_socket;
    Lookup m_lookup;
    QByteArray m_buffer;
    const AsfStream *m_stream = nullptr;
    std::optional<AsfPacer> m_pacer;
    quint8 m_packetId = 0;
    quint32 m_commandSequence = 0;
    quint32 m_dataSequence = 0;
    QTimer m_timer;
};
