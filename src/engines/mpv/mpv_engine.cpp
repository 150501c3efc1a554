#include "mpv_engine.h"

#include "mpris_player.h"
#include "playback_session.h"
#include "stream_name.h"

#include <QWidget>

std::variant<EngineCore, QString>
MpvEngine::makeCore(EngineRole role, const EngineSettings &settings, PlayerStart start)
{
    PlayerCreation made = MpvPlayer::create(role, settings, start);
    if (auto *reason = std::get_if<QString>(&made))
        return *reason;
    std::unique_ptr<MpvPlayer> player = std::move(std::get<std::unique_ptr<MpvPlayer>>(made));
    MpvPlayer *raw = player.get();
    return EngineCore{std::make_unique<PlaybackSession>(std::move(player)), raw};
}

MpvEngine::MpvEngine(EngineCore core) : m_session(std::move(core.session)), m_player(core.player)
{
    nameStreamAfterTitle(m_session.get(), m_player);
    // A mixer's change of the stream's volume is the listener's: the slider follows it.
    PlaybackSession *session = m_session.get();
    QObject::connect(m_player, &MpvPlayer::mixerVolumeChanged, session,
                     [session](int percent) { session->setVolume(percent); });
}

void MpvEngine::setDisplay(QWidget *display, const QString &mprisName)
{
    m_display = display;
    new MprisPlayer(m_session.get(), display, mprisName);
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
