/*
 * Returns a copy of a RealMedia file in which each packet carries its start time and the header
 * chunks carry the total duration. It walks the chunks, remembers where PROP and MDPR lie, and
 * writes only on reaching DATA, so both must come earlier. What follows the counted packets is
 * copied as it was.
 */
#include "realmedia_times.h"

#include <QtEndian>

std::optional<QByteArray> withPacketTimes(const QByteArray &file, QString *error)
{
    auto fail = [&](const QString &why) {
        *error = why;
        return std::nullopt;
    };
    if (!file.startsWith(".RMF"))
        return fail(QStringLiteral("not a RealMedia file"));
    QByteArray out = file;
    char *d = out.data();
    const qsizetype size = out.size();
    qsizetype propAt = -1;
    qsizetype mdprAt = -1;
    quint32 bitRate = 0;
    qsizetype pos = 0;
    while (pos + 10 <= size) {
        const QByteArray id = out.mid(pos, 4);
        const quint32 length = qFromBigEndian<quint32>(d + pos + 4);
        if (id == "PROP" && length >= 50) {
            propAt = pos;
        } else if (id == "MDPR" && length >= 40) {
            if (mdprAt >= 0)
                return fail(QStringLiteral("more than one stream"));
            mdprAt = pos;
            bitRate = qFromBigEndian<quint32>(d + pos + 16); // average bit rate
        } else if (id == "DATA") {
            if (propAt < 0 || mdprAt < 0 || bitRate == 0 || pos + 18 > size)
                return fail(QStringLiteral("no stream properties before the data"));
            const quint32 packets = qFromBigEndian<quint32>(d + pos + 10);
            qsizetype at = pos + 18;
            quint64 bits = 0;
            for (quint32 i = 0; i < packets; ++i) {
                if (at + 12 > size)
                    return fail(QStringLiteral("truncated packet %1").arg(i));
                const quint16 version = qFromBigEndian<quint16>(d + at);
                const quint16 packetLength = qFromBigEndian<quint16>(d + at + 2);
                if (version != 0 || packetLength < 12 || at + packetLength > size)
                    return fail(QStringLiteral("malformed packet %1").arg(i));
                // A packet starts when the payload before it has played: at 8000 bits per second,
                // a first packet of 1012 bytes holds 8000 bits, so the second starts at 1000 ms.
                // Dividing the running total keeps rounding errors from adding up.
                qToBigEndian<quint32>(quint32(bits * 1000 / bitRate), d + at + 6);
                bits += quint64(packetLength - 12) * 8;
                at += packetLength;
            }
            const quint32 duration = quint32(bits * 1000 / bitRate);
            qToBigEndian<quint32>(duration, d + propAt + 30);
            qToBigEndian<quint32>(duration, d + mdprAt + 36);
            return out;
        }
        // A chunk is at least its ten-byte header; a length of 0 would keep pos here for ever.
        if (length < 10)
            break;
        pos += length;
    }
    return fail(QStringLiteral("no data chunk"));
}
