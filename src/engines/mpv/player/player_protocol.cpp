/*
 * Completes outgoing frames with their length, cuts incoming bytes back into bodies, and reads a
 * body's fields.
 */
#include "player_protocol.h"

#include <QtEndian>

QByteArray PlayerFrame::bytes()
{
    // The length leaves out its own four bytes: a kind and one bool make 6 bytes, sent as 2.
    qToLittleEndian(quint32(m_bytes.size() - 4), m_bytes.data());
    return m_bytes;
}

std::optional<QByteArray> PlayerFrameReader::next()
{
    if (m_broken || m_buffer.size() < 4)
        return std::nullopt;
    const quint32 length = qFromLittleEndian<quint32>(m_buffer.constData());
    if (length == 0 || length > MaxPlayerFrame) {
        // Stays set: without a valid length, the next frame's start cannot be found.
        m_broken = true;
        m_buffer.clear();
        return std::nullopt;
    }
    if (m_buffer.size() < qsizetype(4 + length))
        return std::nullopt;
    QByteArray body = m_buffer.mid(4, length);
    m_buffer.remove(0, 4 + length);
    return body;
}

PlayerFrameFields::PlayerFrameFields(const QByteArray &body) : m_body(body), m_stream(m_body)
{
    m_stream.setVersion(QDataStream::Qt_6_4);
    m_stream >> m_kind;
}

QString PlayerFrameFields::takeText()
{
    QString text;
    m_stream >> text;
    if (text.size() > MaxPlayerText)
        text.truncate(MaxPlayerText);
    return text;
}
