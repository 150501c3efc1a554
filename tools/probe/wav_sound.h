#pragma once
// The sound in a WAV file as the engines write it (PCM 16/32-bit or 32-bit float), also while
// it is still being written and its header does not yet give the final length.

#include <QByteArray>
#include <QString>

struct WavSound {
    int rate = 0;
    int channels = 0;
    qsizetype frames = 0;

    double seconds() const { return rate > 0 ? double(frames) / rate : 0; }
    // The first channel's sample at frame, from -1 to 1.
    double sample(qsizetype frame) const;

    int format = 0; // 1 PCM, 3 float
    int bits = 0;
    qsizetype dataOffset = 0; // where the samples begin in the file
    QByteArray data;          // what was heard, as readWav tells it
};

// An empty sound (rate 0) when the file cannot be read as WAV. The sound begins at the first
// sample that is not digital zero; the silence the engine writes ahead of each chain of filters
// (wavPrefillFrames of digital zero) is not part of it, and while the file is still being
// written, neither is a run of zeros at its end, which may be such silence only partly written.
WavSound readWav(const QString &path);
// Cuts a finished WAV file to its first seconds of sound (as readWav reads it); false when it
// cannot.
bool trimWav(const QString &path, double seconds);
