#include "audio_engine.h"

#include "audio_display.h"
#include "mpris_player.h"
#include "playback_session.h"

AudioEngineCreation AudioEngine::create(QWidget *parent, const EngineSettings &settings,
                                    PlayerStart start)
{
    PlayerCreation player = MpvPlayer::create(EngineRole::Audio, settings, start);
    if (auto *reason = std::get_if<QString>(&player))
        return *reason;
    auto session =
        std::make_unique<PlaybackSession>(std::move(std::get<std::unique_ptr<MpvPlayer>>(player)));
    return std::unique_ptr<AudioEngine>(new AudioEngine(std::move(session), parent));
}

AudioEngine::AudioEngine(std::unique_ptr<PlaybackSession> session, QWidget *parent)
    : m_session(std::move(session)), m_display(new AudioDisplay(m_session.get(), parent))
{
    new MprisPlayer(m_session.get(), m_display, QStringLiteral("音频"));
}

AudioEngine::~AudioEngine()
{
    delete m_display.data(); // the display goes before the session it shows
}

Outcome AudioEngine::setAddress(const QString &address)
{
    m_session->setSource(address, false);
    return {};
}

Outcome AudioEngine::play()
{
    m_session->play();
    return {};
}

// Past either end of the list, or before any source, a skip does nothing: it is no failure.
Outcome AudioEngine::skipNext()
{
    m_session->skip(1);
    return {};
}

Outcome AudioEngine::skipPrevious()
{
    m_session->skip(-1);
    return {};
}

Outcome AudioEngine::setVisible(bool visible)
{
    m_display->setVisible(visible);
    return {};
}

QWidget *AudioEngine::element()
{
    return m_display;
}
AudioDisplay *AudioEngine::display() const
{
    return m_display;
}
