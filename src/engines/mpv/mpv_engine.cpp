#include "mpv_engine.h"

#include "playback_session.h"
#include "stream_name.h"

#include <QWidget>

SessionCreation MpvEngine::makeSession(EngineRole role, const EngineSettings &settings,
                                       PlayerStart start)
{
    PlayerCreation player = MpvPlayer::create(role, settings, start);
    if (auto *reason = std::get_if<QString>(&player))
        return *reason;
    return std::make_unique<PlaybackSession>(
        std::move(std::get<std::unique_ptr<MpvPlayer>>(player)));
}

MpvEngine::MpvEngine(std::unique_ptr<PlaybackSession> session) : m_session(std::move(session))
{
    nameStreamAfterTitle(m_session.get());
}

MpvEngine::~MpvEngine()
{
    // Silence first, so that an open still under way is aborted and the video output can
    // close; then the element (the picture's render context goes before its mpv handle);
    // then the session with its player. Nobody hears of it: the engine is gone.
    m_session->blockSignals(true);
    m_session->stop();
    delete m_display.data();
}

Outcome MpvEngine::setAddress(const QString &address)
{
    takeAddress(address);
    return {};
}

Outcome MpvEngine::play()
{
    beforePlay();
    m_session->play();
    return {};
}

Outcome MpvEngine::skipNext()
{
    m_session->skip(1);
    return {};
}

Outcome MpvEngine::skipPrevious()
{
    m_session->skip(-1);
    return {};
}

Outcome MpvEngine::setVisible(bool visible)
{
    m_display->setVisible(visible);
    return {};
}

QWidget *MpvEngine::element()
{
    return m_display;
}
