/*
 * Runs a two-value recurrence over 16-bit samples for a given frequency, and picks the candidate
 * whose resulting power is largest.
 */
#include "tone_meter.h"

#include <cmath>

double tonePower(const QByteArray &samples, int rate, double hz)
{
    const auto *s = reinterpret_cast<const qint16 *>(samples.constData());
    const qsizetype n = samples.size() / 2;
    const double coefficient = 2 * std::cos(2 * M_PI * hz / rate);
    double previous = 0;
    double beforePrevious = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double current = s[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    return previous * previous + beforePrevious * beforePrevious -
           coefficient * previous * beforePrevious;
}

int strongestTone(const QByteArray &samples, int rate, const QList<int> &candidates)
{
    int best = 0;
    // Starting from zero with a strict comparison makes silence and empty input give 0, and of two
    // equal powers the earlier candidate wins.
    double bestPower = 0;
    for (int hz : candidates) {
        const double power = tonePower(samples, rate, hz);
        if (power > bestPower) {
            bestPower = power;
            best = hz;
        }
    }
    return best;
}
