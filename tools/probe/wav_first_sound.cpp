/*
 * Keeps an offset into a growing WAV file and tests just the bytes past it. Finding the data chunk
 * puts that offset at the first sample; found() then moves it on with each read, and lookFromEnd()
 * jumps it to the current end.
 */
#include "wav_first_sound.h"

#include <QtEndian>

#include <algorithm>

bool WavFirstSound::readHeader()
{
    if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly))
        return false;
    if (!m_file.seek(0))
        return false;
    const QByteArray head = m_file.read(4096); // mpv's header is 68 bytes
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return false;
    for (qsizetype at = 12; at + 8 <= head.size();) {
        const quint32 size = qFromLittleEndian<quint32>(head.constData() + at + 4);
        if (head.mid(at, 4) == "data") {
            m_dataOffset = at + 8;
            // Header bytes are not zero, so starting below the samples would make them count as
            // sound.
            m_scanned = std::max(m_scanned, m_dataOffset);
            return true;
        }
        // Chunks are padded to even length: a size of 5 advances 8 + 5 + 1 = 14 bytes.
        at += 8 + qsizetype(size) + (size & 1);
    }
    return false;
}

bool WavFirstSound::found()
{
    if (m_file.isOpen() && m_file.size() < m_scanned) {
        // The output was opened again: the file starts anew.
        m_file.close();
        m_dataOffset = -1;
        m_scanned = 0;
    }
    if (m_dataOffset < 0 && !readHeader())
        return false;
    const qint64 end = m_file.size();
    if (end <= m_scanned || !m_file.seek(m_scanned))
        return false;
    const QByteArray added = m_file.read(end - m_scanned);
    // Testing bytes rather than samples needs no format, and a read may end in mid-sample.
    const bool sound = std::any_of(added.begin(), added.end(), [](char c) { return c != 0; });
    m_scanned += added.size();
    return sound;
}

void WavFirstSound::lookFromEnd()
{
    if (m_dataOffset < 0 && !readHeader())
        return;
    m_scanned = std::max(m_dataOffset, m_file.size());
}
