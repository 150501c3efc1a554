/*
 * Loads a WAV file into memory, drops the engine's silence and can write the shortened result
 * back. readWav() walks the chunks for the format and the samples, then passes the samples through
 * withoutPrefill(), so data and frames describe the filtered sound while dataOffset still refers
 * to the file. sample() decodes from that data, and trimWav() puts its beginning back at
 * dataOffset.
 */
#include "wav_sound.h"

#include "engine_settings.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace {

bool isSilent(const char *frame, qsizetype bytes)
{
    for (qsizetype i = 0; i < bytes; ++i)
        if (frame[i] != 0)
            return false;
    return true;
}

// The samples from the first sound, without the engine's prefill silence: of each later run of
// at least wavPrefillFrames silent frames, that many go; a run at the end of a file still
// growing goes whole.
QByteArray withoutPrefill(const QByteArray &samples, int frameBytes, bool growing)
{
    QByteArray kept;
    kept.reserve(samples.size());
    // The division drops a frame that is only partly written at the end.
    const qsizetype frames = samples.size() / frameBytes;
    const char *p = samples.constData();
    for (qsizetype f = 0; f < frames;) {
        if (!isSilent(p + f * frameBytes, frameBytes)) {
            kept.append(p + f * frameBytes, frameBytes);
            ++f;
            continue;
        }
        qsizetype end = f;
        while (end < frames && isSilent(p + end * frameBytes, frameBytes))
            ++end;
        qsizetype silent = end - f;
        // The first case covers silence before any sound, which goes whole whatever its length.
        // Otherwise a run of wavPrefillFrames + 10 keeps 10 frames, and a run shorter than
        // wavPrefillFrames stays as it is.
        if (f == 0 || (end == frames && growing))
            silent = 0;
        else if (silent >= wavPrefillFrames)
            silent -= wavPrefillFrames;
        kept.append(QByteArray(silent * frameBytes, '\0'));
        f = end;
    }
    return kept;
}

} // namespace

double WavSound::sample(qsizetype frame) const
{
    // The frame is not checked here, so callers must keep it from 0 to frames - 1.
    const char *p = data.constData() + frame * channels * (bits / 8);
    if (format == 3 && bits == 32)
        return qFromLittleEndian<float>(p);
    // Dividing by 32768 maps -32768 to -1 and 16384 to 0.5.
    if (format == 1 && bits == 16)
        return qFromLittleEndian<qint16>(p) / 32768.0;
    if (format == 1 && bits == 32)
        return qFromLittleEndian<qint32>(p) / 2147483648.0;
    return 0;
}

WavSound readWav(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return {};
    WavSound sound;
    bool growing = false;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        qint64 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        const char *body = bytes.constData() + at + 8;
        if (id == "fmt " && size >= 16) {
            sound.format = qFromLittleEndian<quint16>(body);
            sound.channels = qFromLittleEndian<quint16>(body + 2);
            sound.rate = int(qFromLittleEndian<quint32>(body + 4));
            sound.bits = qFromLittleEndian<quint16>(body + 14);
            if (sound.format == 0xFFFE && size >= 26) // extensible: the sub-format says
                sound.format = qFromLittleEndian<quint16>(body + 24);
        } else if (id == "data") {
            // A file still being written announces 0 or more than it holds yet.
            growing = size == 0 || at + 8 + size > bytes.size();
            if (growing)
                size = bytes.size() - at - 8;
            sound.dataOffset = at + 8;
            sound.data = bytes.mid(at + 8, size);
            break;
        }
        at += 8 + size + (size & 1);
    }
    const int frameBytes = sound.channels * sound.bits / 8;
    // Also reached with zeros when no format chunk came before the data, as the walk stops at the
    // data chunk.
    if (sound.rate <= 0 || frameBytes <= 0)
        return {};
    sound.data = withoutPrefill(sound.data, frameBytes, growing);
    sound.frames = sound.data.size() / frameBytes;
    return sound;
}

bool trimWav(const QString &path, double seconds)
{
    const WavSound sound = readWav(path);
    QFile file(path);
    if (sound.rate <= 0 || !file.open(QIODevice::ReadWrite))
        return false;
    const qint64 frameBytes = sound.channels * sound.bits / 8;
    // Adding 0.5 rounds to the nearest frame: 0.33333 s at 48000 is 15999.84, so 16000. A longer
    // request than the sound keeps all of it.
    const qint64 frames = std::min<qint64>(sound.frames, qint64(seconds * sound.rate + 0.5));
    const qint64 dataBytes = frames * frameBytes;
    const auto put = [&file](qint64 at, quint32 value) {
        uchar le[4];
        qToLittleEndian(value, le);
        return file.seek(at) && file.write(reinterpret_cast<const char *>(le), 4) == 4;
    };
    // The data size sits just before the samples, and the RIFF size leaves out the first 8 bytes:
    // offset 44 with 1000 data bytes gives 1036. The samples are written again because the
    // filtered ones have moved forward, and the resize cuts whatever followed them.
    return put(sound.dataOffset - 4, quint32(dataBytes)) &&
           put(4, quint32(sound.dataOffset - 8 + dataBytes)) && file.seek(sound.dataOffset) &&
           file.write(sound.data.constData(), dataBytes) == dataBytes &&
           file.resize(sound.dataOffset + dataBytes);
}
