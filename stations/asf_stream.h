#pragma once
// An ASF file made ready to be sent as a live MMS stream: the header marked as a broadcast
// (no duration, no end), the data packets, and how to shift their clocks for each repetition.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

struct AsfStream {
    QByteArray header;               // header object and the data object's 50-byte head
    std::vector<QByteArray> packets; // fixed-size data packets
    std::vector<quint32> sendTimes;  // each packet's send time in milliseconds
    quint32 loopMilliseconds = 0;    // clock span of one pass through the packets
};

std::optional<AsfStream> asfStream(const QByteArray &file, QString *error);

// The packet's send time in milliseconds, or nullopt for a malformed packet.
std::optional<quint32> asfSendTime(const QByteArray &packet);

// Adds offset to the packet's send time and to every payload's presentation time.
bool shiftAsfPacket(QByteArray &packet, quint32 offsetMilliseconds);
