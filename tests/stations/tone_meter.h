#pragma once
// Tells streams apart by ear, as a machine: each stream of the simulator carries a tone of its
// own, and the strongest of the known tones in decoded audio names the stream.

#include <QByteArray>
#include <QList>

// Power of one frequency in signed 16-bit mono samples (Goertzel).
double tonePower(const QByteArray &samples, int rate, double hz);

// The candidate frequency with the most power, or 0 for no samples.
int strongestTone(const QByteArray &samples, int rate, const QList<int> &candidates);
