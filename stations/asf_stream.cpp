/*
 * Turns an ASF file into a header and a list of equal-sized packets that can be sent in a loop as
 * a live broadcast. asfStream walks the header objects, rewrites its copy of the header so that it
 * announces no size or duration, and cuts the data object into packets, taking each one's send
 * time with asfSendTime. That function and shiftAsfPacket share one parser, forEachTime, which
 * reports the offsets of the time fields, so reading and shifting agree on where they are.
 */
#include "asf_stream.h"

#include <QUuid>
#include <QtEndian>

#include <algorithm>

namespace {

const QUuid HeaderObject(0x75B22630, 0x668E, 0x11CF, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE,
                         0x6C);
const QUuid DataObject(0x75B22636, 0x668E, 0x11CF, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C);
const QUuid FileProperties(0x8CABDCA1, 0xA947, 0x11CF, 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53,
                           0x65);

// What precedes the first packet: GUID 16, size 8, file id 16, packet count 8 and 2 reserved
// bytes.
constexpr qsizetype DataObjectHead = 50;

// GUIDs are stored with their first three fields little-endian.
bool isGuid(const QByteArray &bytes, qsizetype pos, const QUuid &guid)
{
    if (pos < 0 || pos + 16 > bytes.size())
        return false;
    char expected[16];
    qToLittleEndian<quint32>(guid.data1, expected);
    qToLittleEndian<quint16>(guid.data2, expected + 4);
    qToLittleEndian<quint16>(guid.data3, expected + 6);
    std::copy(guid.data4, guid.data4 + 8, expected + 8);
    return QByteArrayView(bytes).sliced(pos, 16) == QByteArrayView(expected, 16);
}

// Size in bytes of a field whose length type is the 2-bit code.
int fieldSize(int code)
{
    // Codes 0, 1 and 2 are the size itself; 3 stands for four bytes.
    return code == 3 ? 4 : code;
}

quint32 readField(const uchar *p, int size)
{
    // Size 0 is a field the packet leaves out; it reads as 0.
    switch (size) {
    case 1:
        return p[0];
    case 2:
        return qFromLittleEndian<quint16>(p);
    case 4:
        return qFromLittleEndian<quint32>(p);
    default:
        return 0;
    }
}

// Walks a data packet and calls visit(offset) for every 4-byte time field in it.
template <typename Visit> bool forEachTime(const QByteArray &packet, Visit &&visit)
{
    // Returns false when a field would run past the packet. visit may already have been called by
    // then, so callers use what it gathered only after a true result.
    const auto *p = reinterpret_cast<const uchar *>(packet.constData());
    const qsizetype size = packet.size();
    qsizetype pos = 0;
    auto need = [&](qsizetype n) { return pos + n <= size; };
    if (!need(1))
        return false;
    // The top bit announces error correction data, whose length is in the low four bits: 0x82
    // skips three bytes, the flag byte included.
    if (p[0] & 0x80) {
        const int errorCorrection = p[0] & 0x0F;
        pos += 1 + errorCorrection;
    }
    if (!need(2))
        return false;
    const uchar lengthFlags = p[pos];
    const uchar propertyFlags = p[pos + 1];
    pos += 2;
    // Each 2-bit code gives the width of one optional field. Flags of 0x09 mean several payloads,
    // a one-byte padding length, and neither a packet length nor a sequence.
    const int packetLengthSize = fieldSize((lengthFlags >> 5) & 3);
    const int sequenceSize = fieldSize((lengthFlags >> 1) & 3);
    const int paddingSize = fieldSize((lengthFlags >> 3) & 3);
    // The 6 is the send time of four bytes and the duration of two, which are stepped over below.
    if (!need(packetLengthSize + sequenceSize + paddingSize + 6))
        return false;
    pos += packetLengthSize + sequenceSize;
    const quint32 padding = readField(p + pos, paddingSize);
    pos += paddingSize;
    visit(pos); // send time
    pos += 6;   // send time and duration
    const int replicatedSize = fieldSize(propertyFlags & 3);
    const int offsetSize = fieldSize((propertyFlags >> 2) & 3);
    const int objectSize = fieldSize((propertyFlags >> 4) & 3);
    const int streamSize = fieldSize((propertyFlags >> 6) & 3);
    const bool multiple = lengthFlags & 1;
    int payloads = 1;
    int payloadLengthSize = 0;
    if (multiple) {
        if (!need(1))
            return false;
        // The low six bits count the payloads and the top two code the width of their lengths:
        // 0x83 is three payloads with 2-byte lengths.
        payloads = p[pos] & 0x3F;
        payloadLengthSize = fieldSize((p[pos] >> 6) & 3);
        ++pos;
    }
    // Padding sits at the packet's end, so payloads must stop before it.
    const qsizetype end = size - qsizetype(padding);
    for (int i = 0; i < payloads; ++i) {
        if (!need(qsizetype(streamSize) + objectSize + offsetSize + replicatedSize))
            return false;
        pos += streamSize + objectSize;
        const qsizetype offsetField = pos;
        pos += offsetSize;
        const quint32 replicated = readField(p + pos, replicatedSize);
        pos += replicatedSize;
        if (replicated == 1) {
            // compressed payload: the offset field holds the presentation time
            if (offsetSize != 4)
                return false;
            visit(offsetField);
        } else if (replicated >= 8) {
            if (!need(replicated))
                return false;
            // Replicated data of 8 bytes or more starts with the object's size, four bytes,
            // followed by its presentation time.
            visit(pos + 4);
        }
        pos += replicated;
        // A lone payload carries no length and runs on to the padding, so only its start can be
        // checked.
        if (!multiple)
            return pos <= end;
        if (!need(payloadLengthSize))
            return false;
        const quint32 length = readField(p + pos, payloadLengthSize);
        pos += payloadLengthSize + length;
        if (pos > end)
            return false;
    }
    return true;
}

} // namespace

std::optional<quint32> asfSendTime(const QByteArray &packet)
{
    std::optional<quint32> time;
    // The send time is visited before any payload's time, so the first value is the one to keep.
    const bool ok = forEachTime(packet, [&](qsizetype at) {
        if (!time)
            time = qFromLittleEndian<quint32>(packet.constData() + at);
    });
    return ok ? time : std::nullopt;
}

bool shiftAsfPacket(QByteArray &packet, quint32 offsetMilliseconds)
{
    // Offsets are gathered before anything is written, so a packet that does not parse stays
    // unchanged.
    std::vector<qsizetype> fields;
    if (!forEachTime(packet, [&](qsizetype at) { fields.push_back(at); }))
        return false;
    char *data = packet.data();
    // Send and presentation times move by the same amount, which keeps their distance. The sum
    // wraps at 32 bits.
    for (qsizetype at : fields)
        qToLittleEndian<quint32>(qFromLittleEndian<quint32>(data + at) + offsetMilliseconds,
                                 data + at);
    return true;
}

std::optional<AsfStream> asfStream(const QByteArray &file, QString *error)
{
    // error must not be null; it is written on failure only.
    auto fail = [&](const QString &why) {
        *error = why;
        return std::nullopt;
    };
    if (file.size() < 30 || !isGuid(file, 0, HeaderObject))
        return fail(QStringLiteral("not an ASF file"));
    const quint64 headerSize = qFromLittleEndian<quint64>(file.constData() + 16);
    if (headerSize < 30 || headerSize + DataObjectHead > quint64(file.size()))
        return fail(QStringLiteral("truncated ASF header"));
    const qsizetype dataAt = qsizetype(headerSize);
    if (!isGuid(file, dataAt, DataObject))
        return fail(QStringLiteral("no data object after the header"));

    AsfStream stream;
    // The copy includes the fixed head of the data object, because its packet count is rewritten
    // too. Packets are cut from the untouched file.
    stream.header = file.left(dataAt + DataObjectHead);
    char *h = stream.header.data();
    quint32 packetSize = 0;
    bool haveProperties = false;
    // Header objects follow the header's own 30 bytes. Each starts with a GUID of 16 bytes and a
    // size of 8, and that size counts these 24 bytes as well.
    for (qsizetype pos = 30; pos + 24 <= dataAt;) {
        const quint64 size = qFromLittleEndian<quint64>(h + pos + 16);
        if (size < 24 || pos + qsizetype(size) > dataAt)
            return fail(QStringLiteral("malformed header object"));
        // 104 is the 24-byte object head plus 80 bytes of fields; the last one read here ends at f
        // + 76.
        if (isGuid(stream.header, pos, FileProperties) && size >= 104) {
            char *f = h + pos + 24;
            // file id 16, size 8, date 8, packets 8, play 8, send 8, preroll 8, flags 4,
            // smallest and largest packet 4 each
            const quint64 sendDuration = qFromLittleEndian<quint64>(f + 48);
            // The duration counts units of 100 nanoseconds, so 300000000 makes a loop of 30000 ms.
            // It has to be read before the loop below clears the field.
            stream.loopMilliseconds = quint32(sendDuration / 10000);
            packetSize = qFromLittleEndian<quint32>(f + 68);
            if (packetSize == 0 || packetSize != qFromLittleEndian<quint32>(f + 72))
                return fail(QStringLiteral("packets are not of one fixed size"));
            // A broadcast: no file size, packet count or duration, so players never expect an end.
            for (int field : {16, 32, 40, 48})
                qToLittleEndian<quint64>(0, f + field);
            // Bit 0 of the flags marks a broadcast; writing 1 clears the other flags.
            qToLittleEndian<quint32>(1, f + 64);
            haveProperties = true;
        }
        pos += qsizetype(size);
    }
    // A loop of 0 ms would give every pass the same offset, and AsfPacer would never have to wait.
    // The properties also supply the packet size, without which the cutting loop below would not
    // advance.
    if (!haveProperties || stream.loopMilliseconds == 0)
        return fail(QStringLiteral("no file properties with a duration"));
    const quint64 dataSize = qFromLittleEndian<quint64>(h + dataAt + 16);
    qToLittleEndian<quint64>(0, h + dataAt + 40); // total data packets: unknown, live

    // A data object that claims more than the file holds ends with the file. The unsigned minimum
    // comes first so that a huge size cannot turn negative in the cast.
    const qsizetype dataEnd = qMin<qsizetype>(
        file.size(), dataAt + qsizetype(qMin<quint64>(dataSize, quint64(file.size()))));
    // A last piece shorter than one packet is left out.
    for (qsizetype pos = dataAt + DataObjectHead; pos + qsizetype(packetSize) <= dataEnd;
         pos += packetSize) {
        QByteArray packet = file.mid(pos, packetSize);
        const std::optional<quint32> sendTime = asfSendTime(packet);
        // One packet that does not parse rejects the whole file.
        if (!sendTime)
            return fail(QStringLiteral("malformed data packet at byte %1").arg(pos));
        // Both lists grow together, so one index serves for both, as AsfPacer needs.
        stream.packets.push_back(packet);
        stream.sendTimes.push_back(*sendTime);
    }
    // AsfPacer reads the first entries without asking whether there are any, so an empty stream is
    // refused here.
    if (stream.packets.empty())
        return fail(QStringLiteral("no data packets"));
    return stream;
}
