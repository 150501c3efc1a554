#pragma once
// What the null sink "quiet" plays, as its monitor hears it: mono 16-bit samples at
// SinkMonitor::Rate, read by parec from the sound server PULSE_SERVER names.

#include <QProcess>
#include <QVector>

#include <optional>

class SinkMonitor {
public:
    static constexpr int Rate = 8000;

    ~SinkMonitor();
    // Starts listening; false when parec would not start.
    bool start();
    // The samples heard so far.
    const QVector<qint16> &samples();
    // The first sample of sound at or after from that follows a silence of at least
    // minimumSilence samples (so a station still heard from before is passed over).
    std::optional<qsizetype> soundAfter(qsizetype from, qsizetype minimumSilence = 0);
    // Root mean square of count samples from begin.
    double loudness(qsizetype begin, qsizetype count);
    // The pitch of a steady tone over count samples from begin, in Hz, by its zero crossings.
    double toneHz(qsizetype begin, qsizetype count);

private:
    QProcess m_parec;
    QByteArray m_pending;
    QVector<qint16> m_samples;
};

// Above this a sample is sound: the null sink's monitor gives digital zero for silence, and a
// tone played at a slider of 50 and softened by an eighth again is still far above it.
constexpr int SoundLevel = 4;
