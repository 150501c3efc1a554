/*
 * Replays a clip's packets in a loop against a clock started at construction. A packet is due once
 * its send time, counted from the clip's first, is no more than the burst ahead of the clock.
 */
#include "asf_pacer.h"

namespace {
constexpr qint64 BurstMilliseconds = 3000; // about the preroll, so players start at once
}

AsfPacer::AsfPacer(const AsfStream &stream) : m_stream(stream)
{
    m_clock.start();
}

QByteArray AsfPacer::nextDue()
{
    const quint64 offset = quint64(m_pass) * m_stream.loopMilliseconds;
    // With a loop of 10000 ms, a packet 500 ms into the third pass (m_pass 2) is at 20500 and
    // falls due at 17500 on the clock.
    const quint64 at = offset + m_stream.sendTimes[m_next] - m_stream.sendTimes.front();
    if (qint64(at) > m_clock.elapsed() + BurstMilliseconds)
        return {};
    QByteArray packet = m_stream.packets[m_next];
    if (offset)
        shiftAsfPacket(packet, quint32(offset));
    if (++m_next == m_stream.packets.size()) {
        m_next = 0;
        ++m_pass;
    }
    return packet;
}
