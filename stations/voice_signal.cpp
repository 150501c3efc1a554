/*
 * Mixes a steady tone with speech that starts again every period, continuing from the position
 * where the last call stopped. Speech longer than the period is cut off; shorter speech leaves the
 * tone alone until the next round.
 */
#include "voice_signal.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {
constexpr double ToneLevel = 0.2 * 32767; // as in make-media
}

VoiceSignal::VoiceSignal(const Pcm &speech, int toneHz, int periodSeconds)
    : m_speech(speech), m_toneStep(2 * M_PI * toneHz / std::max(speech.rate, 1)),
      m_period(qint64(std::max(periodSeconds, 1)) * std::max(speech.rate, 1))
{
}

void VoiceSignal::render(int16_t *out, int count)
{
    const qint64 spoken = m_speech.samples.size() / 2;
    const char *speech = m_speech.samples.constData();
    for (int i = 0; i < count; ++i, ++m_position) {
        const qint64 inPeriod = m_position % m_period;
        // Wrapping at one hour keeps the sine's argument small without a click, since a whole
        // number of hertz completes whole cycles in 3600 seconds.
        double value =
            ToneLevel * std::sin(m_toneStep * double(m_position % (m_speech.rate * 3600LL)));
        if (inPeriod < spoken)
            value += qFromLittleEndian<qint16>(speech + 2 * inPeriod);
        out[i] = int16_t(std::clamp(value, -32768.0, 32767.0));
    }
}
