#pragma once
// A stream's sound made on the fly: its spoken text repeated every few seconds over a
// continuous tone of its own, so a looped RTSP stream never clicks at the seam.

#include "wave_file.h"

#include <cstdint>

class VoiceSignal {
public:
    VoiceSignal(const Pcm &speech, int toneHz, int periodSeconds);

    int rate() const { return m_speech.rate; }
    // Writes the next count samples.
    void render(int16_t *out, int count);
    qint64 position() const { return m_position; }

private:
    Pcm m_speech;
    double m_toneStep;
    qint64 m_period;
    qint64 m_position = 0;
};
