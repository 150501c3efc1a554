/*
 * Writes the response head and then loops an MP3 to one listener for as long as the socket stays
 * connected. A 100 ms timer calls pump(), which compares the bytes sent with the bytes due by the
 * clock and writes the difference. m_sent drives everything: the position in the loop, the place
 * of metadata blocks and the number in the title.
 */
#include "icy_sender.h"

#include <QTcpSocket>

#include <algorithm>

namespace {
constexpr qint64 BurstBytes = 2 * IcySender::BytesPerSecond;
constexpr qint64 MaxQueued = 256 * 1024;
constexpr int TitleSeconds = 10;

// Ten seconds make 80000 bytes; a setting of 500 ms makes 4000. The floor of 16 keeps later
// divisions by this value away from zero.
qint64 titleBytes()
{
    bool set = false;
    const int ms = qEnvironmentVariableIntValue("SONFEL_STATIONS_TITLE_MS", &set);
    if (!set || ms <= 0)
        return qint64(IcySender::BytesPerSecond) * TitleSeconds;
    return std::max<qint64>(16, qint64(IcySender::BytesPerSecond) * ms / 1000);
}
} // namespace

IcySender::IcySender(QTcpSocket *socket, const QByteArray &mp3, const QString &title, bool metadata)
    : QObject(socket), m_socket(socket), m_mp3(mp3), m_title(title), m_metadata(metadata),
      m_titleBytes(titleBytes())
{
    QByteArray head = "HTTP/1.0 200 OK\r\n"
                      "Content-Type: audio/mpeg\r\n"
                      "icy-name: " +
                      title.toUtf8() +
                      "\r\n"
                      "icy-genre: Pop\r\n"
                      "icy-pub: 0\r\n"
                      "icy-br: " +
                      QByteArray::number(BytesPerSecond * 8 / 1000) +
                      "\r\n"
                      "Cache-Control: no-cache\r\n";
    if (metadata)
        head += "icy-metaint: " + QByteArray::number(metaInterval()) + "\r\n";
    m_socket->write(head + "\r\n");
    m_clock.start();
    connect(&m_timer, &QTimer::timeout, this, &IcySender::pump);
    m_timer.start(100);
    pump();
}

// The first byte counts 16-byte blocks, and the text is zero-padded to fill them: 30 bytes take 2
// blocks. The cut at 4080 bytes keeps the count within one byte.
QByteArray IcySender::metadataBlock() const
{
    const qint64 part = m_sent / m_titleBytes + 1;
    QString title = QStringLiteral("%1 - 第%2首").arg(m_title).arg(part);
    // The quote delimits the value, so one inside the title would end it early.
    title.remove(QLatin1Char('\''));
    QByteArray text = "StreamTitle='" + title.toUtf8() + "';";
    text = text.left(255 * 16);
    const int blocks = int((text.size() + 15) / 16);
    text.resize(blocks * 16, '\0');
    return char(blocks) + text;
}

qint64 IcySender::metaInterval() const
{
    return std::min<qint64>(MetaInterval, m_titleBytes);
}

void IcySender::pump()
{
    // After one second 16000 + 8000 = 24000 bytes are due. A slow client falls behind and catches
    // up once its queue drains.
    const qint64 due = BurstBytes + m_clock.elapsed() * BytesPerSecond / 1000;
    while (m_sent < due && m_socket->bytesToWrite() < MaxQueued &&
           m_socket->state() == QAbstractSocket::ConnectedState) {
        qint64 chunk = qMin<qint64>(due - m_sent, 4096);
        // Stops the chunk exactly on the metadata boundary: at 15000 sent with an interval of
        // 16000, at most 1000 bytes go out.
        if (m_metadata)
            chunk = qMin(chunk, metaInterval() - m_sent % metaInterval());
        // The MP3 must not be empty, as its size is the divisor; MediaLibrary::load refuses empty
        // ones.
        const qint64 at = m_sent % m_mp3.size();
        chunk = qMin(chunk, m_mp3.size() - at);
        m_socket->write(m_mp3.constData() + at, chunk);
        m_sent += chunk;
        if (m_metadata && m_sent % metaInterval() == 0)
            m_socket->write(metadataBlock());
    }
}
