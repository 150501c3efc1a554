/*
 * Collects the raw bytes parec writes and measures the sound in them. Each query first calls
 * samples(), which moves what has arrived into m_samples. That array only grows at its end, so an
 * index a caller keeps still names the same sample later.
 */
#include "sink_monitor.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

SinkMonitor::~SinkMonitor()
{
    m_parec.kill();
    m_parec.waitForFinished(5000);
}

bool SinkMonitor::start()
{
    m_parec.start(QStringLiteral("parec"),
                  {QStringLiteral("-d"), QStringLiteral("quiet.monitor"), QStringLiteral("--raw"),
                   QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                   QStringLiteral("--rate=%1").arg(Rate), QStringLiteral("--latency-msec=5")});
    return m_parec.waitForStarted(5000);
}

const QVector<qint16> &SinkMonitor::samples()
{
    m_pending += m_parec.readAllStandardOutput();
    // A read can end inside a sample: of 5 bytes, 4 become two samples and the last waits for the
    // next read.
    const qsizetype whole = m_pending.size() / 2;
    if (whole == 0)
        return m_samples; // nothing new: an empty array's data may be null
    const qsizetype at = m_samples.size();
    m_samples.resize(at + whole);
    std::memcpy(m_samples.data() + at, m_pending.constData(), size_t(whole) * 2);
    m_pending.remove(0, whole * 2);
    return m_samples;
}

std::optional<qsizetype> SinkMonitor::soundAfter(qsizetype from, qsizetype minimumSilence)
{
    const QVector<qint16> &heard = samples();
    qsizetype silent = 0;
    for (qsizetype i = from; i < heard.size(); ++i) {
        if (std::abs(heard[i]) <= SoundLevel) {
            ++silent;
            continue;
        }
        // Silence before from is not counted, and after a gap that is too short the count starts
        // again.
        if (silent >= minimumSilence)
            return i;
        silent = 0;
    }
    return std::nullopt;
}

double SinkMonitor::loudness(qsizetype begin, qsizetype count)
{
    const QVector<qint16> &heard = samples();
    double sum = 0;
    for (qsizetype i = begin; i < begin + count && i < heard.size(); ++i)
        sum += double(heard[i]) * heard[i];
    return count > 0 ? std::sqrt(sum / double(count)) : 0;
}

double SinkMonitor::toneHz(qsizetype begin, qsizetype count)
{
    const QVector<qint16> &heard = samples();
    const qsizetype end = std::min(begin + count, heard.size());
    int crossings = 0;
    for (qsizetype i = begin + 1; i < end; ++i)
        crossings += (heard[i - 1] < 0) != (heard[i] < 0);
    // A tone crosses zero twice a cycle: 44 crossings in 400 samples give 44 * 8000 / 2 / 400 =
    // 440 Hz.
    return end > begin ? crossings * double(Rate) / 2 / double(end - begin) : 0;
}
