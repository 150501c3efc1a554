/*
 * Walks the RIFF chunks from byte 12 and returns the samples of the first data chunk whose
 * preceding format chunk is mono 16-bit PCM, or nullopt when there is none.
 */
#include "wave_file.h"

#include <QtEndian>

std::optional<Pcm> readWave(const QByteArray &file)
{
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<Pcm> pcm;
    bool formatOk = false;
    qsizetype pos = 12;
    while (pos + 8 <= file.size()) {
        const QByteArray id = file.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(file.constData() + pos + 4);
        const qsizetype body = pos + 8;
        // espeak-ng leaves the data size at its maximum when it writes to a pipe
        const qsizetype available = qMin<qsizetype>(size, file.size() - body);
        if (id == "fmt " && available >= 16) {
            const char *f = file.constData() + body;
            const auto format = qFromLittleEndian<quint16>(f);
            const auto channels = qFromLittleEndian<quint16>(f + 2);
            const auto rate = qFromLittleEndian<quint32>(f + 4);
            const auto bits = qFromLittleEndian<quint16>(f + 14);
            formatOk = format == 1 && channels == 1 && bits == 16 && rate > 0;
            pcm = Pcm{int(rate), {}};
        } else if (id == "data" && formatOk && pcm) {
            // Clearing the lowest bit drops half a sample left at the end of a cut file: 7
            // available bytes give 6, or 3 samples.
            pcm->samples = file.mid(body, available & ~qsizetype(1));
            return pcm;
        }
        // Chunks are padded to an even length, so a 5-byte body advances by 6.
        pos = body + available + (available & 1);
    }
    return std::nullopt;
}
