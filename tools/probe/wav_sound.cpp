#include "wav_sound.h"

#include <QFile>
#include <QtEndian>

double WavSound::sample(qsizetype frame) const
{
    const char *p = data.constData() + frame * channels * (bits / 8);
    if (format == 3 && bits == 32)
        return qFromLittleEndian<float>(p);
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
            if (size == 0 || at + 8 + size > bytes.size())
                size = bytes.size() - at - 8;
            sound.data = bytes.mid(at + 8, size);
            break;
        }
        at += 8 + size + (size & 1);
    }
    const int frameBytes = sound.channels * sound.bits / 8;
    if (sound.rate <= 0 || frameBytes <= 0)
        return {};
    sound.frames = sound.data.size() / frameBytes;
    return sound;
}
