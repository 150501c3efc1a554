#pragma once
// Reads the mono 16-bit PCM WAV files that espeak-ng writes.

#include <QByteArray>

#include <optional>

struct Pcm {
    int rate = 0;
    QByteArray samples; // signed 16-bit little-endian, one channel
};

std::optional<Pcm> readWave(const QByteArray &file);
