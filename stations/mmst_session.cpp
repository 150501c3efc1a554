/*
 * Speaks the server side of MMS over TCP for one client. read() cuts the byte stream into whole
 * commands and handle() answers each by type, setting up the state that later commands rely on:
 * OpenFile chooses m_stream, ReadHeader sends its header, StartPlaying creates the pacer and
 * starts the timer behind pump(). Replies and data packets are numbered by separate counters.
 */
#include "mmst_session.h"

#include <QTcpSocket>
#include <QtEndian>

namespace {

constexpr quint32 Signature = 0xB00BFACE;
constexpr qsizetype MaxCommand = 64 * 1024;
constexpr qint64 MaxQueued = 1024 * 1024;
constexpr quint32 FileNotFound = 0x80070002;

// Client to server
enum : quint16 {
    Connect = 0x01,
    SelectProtocol = 0x02,
    OpenFile = 0x05,
    StartPlaying = 0x07,
    Pause = 0x09,
    Close = 0x0D,
    ReadHeader = 0x15,
    TimingTest = 0x18,
    KeepAlive = 0x1B,
    SelectStreams = 0x33,
};

// Server to client
enum : quint16 {
    Connected = 0x01,
    ProtocolAccepted = 0x02,
    DataFollows = 0x05,
    FileOpened = 0x06,
    HeaderFollows = 0x11,
    TimingReply = 0x15,
    StreamsSelected = 0x21,
};

constexpr quint8 HeaderPacketId = 2;

} // namespace

// The session is a child of the socket and ends with it. The stream returned by lookup is kept as
// a bare pointer, so it must stay valid that long.
MmstSession::MmstSession(QTcpSocket *socket, Lookup lookup)
    : QObject(socket), m_socket(socket), m_lookup(std::move(lookup))
{
    connect(socket, &QTcpSocket::readyRead, this, &MmstSession::read);
    connect(&m_timer, &QTimer::timeout, this, &MmstSession::pump);
}

// TCP may split a command or join several, so input is gathered and only complete commands are
// taken off the front.
void MmstSession::read()
{
    m_buffer += m_socket->readAll();
    while (m_buffer.size() >= 12) {
        const char *p = m_buffer.constData();
        const quint32 length = qFromLittleEndian<quint32>(p + 8);
        // The lower bound makes a packet at least 40 bytes long, so the type at offset 36 can be
        // read. The upper one limits how much is buffered for a single command.
        if (qFromLittleEndian<quint32>(p + 4) != Signature || length > MaxCommand || length < 24) {
            m_socket->abort();
            return;
        }
        // The length field leaves out the first 16 bytes: 32 means a command of 48.
        const qsizetype total = qsizetype(length) + 16;
        if (m_buffer.size() < total)
            return;
        const QByteArray packet = m_buffer.left(total);
        m_buffer.remove(0, total);
        handle(qFromLittleEndian<quint16>(packet.constData() + 36), packet);
        // The command may have closed or aborted the connection, in which case the rest of the
        // buffer is ignored.
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

void MmstSession::handle(quint16 type, const QByteArray &packet)
{
    switch (type) {
    case Connect:
        m_socket->write(command(Connected, 0, QByteArray(24, '\0')));
        return;
    case TimingTest:
        m_socket->write(command(TimingReply, 0, QByteArray(24, '\0')));
        return;
    case SelectProtocol:
        m_socket->write(command(ProtocolAccepted, 0, QByteArray(24, '\0')));
        return;
    case OpenFile: {
        // the file name, UTF-16, after two prefixes and two more words
        QString name;
        // Ends at a zero character or at the end of the packet; a single odd byte left over is not
        // read.
        for (qsizetype at = 56; at + 1 < packet.size(); at += 2) {
            const char16_t c = qFromLittleEndian<quint16>(packet.constData() + at);
            if (c == 0)
                break;
            name += QChar(c);
        }
        // The slash is added because route paths begin with one: "live" is looked up as "/live".
        m_stream = m_lookup(QByteArray("/") + name.toUtf8());
        m_socket->write(command(FileOpened, m_stream ? 0 : FileNotFound, QByteArray(88, '\0')));
        return;
    }
    case ReadHeader:
        // Without an earlier successful OpenFile there is no header to send.
        if (!m_stream) {
            m_socket->abort();
            return;
        }
        m_socket->write(command(HeaderFollows, 0, QByteArray(24, '\0')));
        m_socket->write(dataPacket(HeaderPacketId, 0x0C, m_stream->header));
        return;
    case SelectStreams:
        m_socket->write(command(StreamsSelected, 0, QByteArray(8, '\0')));
        return;
    case StartPlaying:
        // The size check also covers the read of byte 68 below.
        if (!m_stream || packet.size() < 72) {
            m_socket->abort();
            return;
        }
        m_packetId = quint8(packet[68]); // the client names the packets of this run
        m_socket->write(command(DataFollows, 0, QByteArray(24, '\0')));
        // Each start builds a new pacer, so playing after a Pause does not resume the old one. It
        // must exist before pump() runs.
        m_pacer.emplace(*m_stream);
        m_timer.start(40);
        pump();
        return;
    case Pause:
        m_timer.stop();
        return;
    case Close:
        m_timer.stop();
        m_socket->disconnectFromHost();
        return;
    case KeepAlive:
    default:
        return;
    }
}

// Builds a command with a 44-byte head, zero-padded to a multiple of 8. A 24-byte body gives 68,
// padded to 72; the length field then holds 56, the next count 56 / 8 = 7 and the one at offset 32
// holds 5.
QByteArray MmstSession::command(quint16 type, quint32 status, const QByteArray &body)
{
    const qsizetype length = 44 + body.size();
    const qsizetype padded = (length + 7) / 8 * 8;
    QByteArray out(padded, '\0');
    char *p = out.data();
    qToLittleEndian<quint32>(1, p);
    qToLittleEndian<quint32>(Signature, p + 4);
    qToLittleEndian<quint32>(quint32(padded - 16), p + 8);
    std::copy_n("MMS ", 4, p + 12);
    qToLittleEndian<quint32>(quint32((padded - 16) / 8), p + 16);
    qToLittleEndian<quint32>(m_commandSequence++, p + 20);
    qToLittleEndian<quint32>(quint32((padded - 16) / 8 - 2), p + 32);
    qToLittleEndian<quint16>(type, p + 36);
    qToLittleEndian<quint16>(4, p + 38); // to the client
    qToLittleEndian<quint32>(status, p + 40);
    std::copy(body.begin(), body.end(), p + 44);
    return out;
}

// The size field includes this 8-byte head, so a body may have at most 65527 bytes. The ASF header
// and the media packets draw on the same sequence; the id tells them apart.
QByteArray MmstSession::dataPacket(quint8 id, quint8 flags, const QByteArray &body)
{
    QByteArray out(8, '\0');
    char *p = out.data();
    qToLittleEndian<quint32>(m_dataSequence++, p);
    p[4] = char(id);
    p[5] = char(flags);
    qToLittleEndian<quint16>(quint16(body.size() + 8), p + 6);
    return out + body;
}

void MmstSession::pump()
{
    // The queue limit keeps a slow reader from piling up packets in memory; the timer carries on
    // once it has drained.
    while (m_socket->bytesToWrite() < MaxQueued &&
           m_socket->state() == QAbstractSocket::ConnectedState) {
        const QByteArray packet = m_pacer->nextDue();
        if (packet.isEmpty())
            return;
        m_socket->write(dataPacket(m_packetId, 0, packet));
    }
}
