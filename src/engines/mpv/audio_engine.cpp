/*
 * Supplies what sets the audio engine apart from its base: its role, its display and how an
 * address reaches the session.
 */
#include "audio_engine.h"

#include "audio_display.h"
#include "playback_session.h"

AudioEngineCreation AudioEngine::create(QWidget *parent, const EngineSettings &settings,
                                        PlayerStart start)
{
    return make<AudioEngine>(EngineRole::Audio, parent, settings, start);
}

AudioEngine::AudioEngine(EngineCore core, QWidget *parent) : MpvEngine(std::move(core))
{
    setDisplay(new AudioDisplay(m_session.get(), parent), QStringLiteral("音频"));
}

void AudioEngine::takeAddress(const QString &address)
{
    m_session->setSource(address, false);
}

AudioDisplay *AudioEngine::display() const
{
    // The cast is valid because the constructor installs an AudioDisplay.
    return static_cast<AudioDisplay *>(displayWidget());
}
