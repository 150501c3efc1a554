#include "audio_engine.h"

#include "audio_display.h"
#include "mpris_player.h"
#include "playback_session.h"

AudioEngineCreation AudioEngine::create(QWidget *parent, const EngineSettings &settings,
                                        PlayerStart start)
{
    SessionCreation session = makeSession(EngineRole::Audio, settings, start);
    if (auto *reason = std::get_if<QString>(&session))
        return *reason;
    return std::unique_ptr<AudioEngine>(
        new AudioEngine(std::move(std::get<std::unique_ptr<PlaybackSession>>(session)), parent));
}

AudioEngine::AudioEngine(std::unique_ptr<PlaybackSession> session, QWidget *parent)
    : MpvEngine(std::move(session)), m_display(new AudioDisplay(m_session.get(), parent))
{
    setDisplay(m_display);
    new MprisPlayer(m_session.get(), m_display, QStringLiteral("音频"));
}

void AudioEngine::takeAddress(const QString &address)
{
    m_session->setSource(address, false);
}

AudioDisplay *AudioEngine::display() const
{
    return m_display;
}
