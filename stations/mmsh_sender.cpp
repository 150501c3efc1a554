/*
 * Answers one MMS-over-HTTP request: response head, ASF header chunk and, for a play request, data
 * chunks on a 40 ms timer. The constructor does all the one-time work, and pump() then takes
 * packets from the pacer until none is due or the socket's queue is full.
 */
#include "mmsh_sender.h"

#include <QTcpSocket>
#include <QtEndian>

namespace {
constexpr qint64 MaxQueued = 1024 * 1024;
// Shared by all senders; raised before use, so the first client gets 1.
int g_clientId = 0;
} // namespace

MmshSender::MmshSender(QTcpSocket *socket, const AsfStream &stream, bool play, bool headOnly)
    : QObject(socket), m_socket(socket), m_pacer(stream)
{
    QByteArray head = "HTTP/1.0 200 OK\r\n"
                      "Server: Cougar/9.01.01.3814\r\n"
                      "Cache-Control: no-cache\r\n"
                      "Pragma: no-cache,client-id=" +
                      QByteArray::number(++g_clientId) +
                      "\r\n"
                      "Pragma: features=\"broadcast\"\r\n";
    head += play ? "Content-Type: application/x-mms-framed\r\n"
                 : "Content-Type: application/vnd.ms.wms-hdr.asfv1\r\n";
    m_socket->write(head + "Connection: close\r\n\r\n");
    if (headOnly) {
        m_socket->disconnectFromHost();
        return;
    }
    m_socket->write(chunk('H', stream.header, 0x0C));
    if (!play) {
        m_socket->disconnectFromHost();
        return;
    }
    connect(&m_timer, &QTimer::timeout, this, &MmshSender::pump);
    m_timer.start(40);
    pump();
}

// Both length fields count the 8 bytes after the first four plus the body: a 3200-byte packet
// gives 3208. They are 16 bits wide, so a body may have at most 65527 bytes. Only 'D' chunks use
// up sequence numbers.
QByteArray MmshSender::chunk(char type, const QByteArray &body, quint8 flags)
{
    // '$' type, length; then location id, incarnation, flags and the length again
    QByteArray out(12, '\0');
    char *p = out.data();
    p[0] = '$';
    p[1] = type;
    qToLittleEndian<quint16>(quint16(body.size() + 8), p + 2);
    qToLittleEndian<quint32>(type == 'D' ? m_sequence++ : 0, p + 4);
    p[9] = char(flags);
    qToLittleEndian<quint16>(quint16(body.size() + 8), p + 10);
    return out + body;
}

void MmshSender::pump()
{
    while (m_socket->bytesToWrite() < MaxQueued &&
           m_socket->state() == QAbstractSocket::ConnectedState) {
        const QByteArray packet = m_pacer.nextDue();
        // An empty packet ends this round; the timer asks again.
        if (packet.isEmpty())
            return;
        m_socket->write(chunk('D', packet, 0));
    }
}
