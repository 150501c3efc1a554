#include "video_engine.h"

#include "mpris_player.h"
#include "playback_session.h"
#include "video_display.h"

#include <QTimer>

namespace {

// A shown picture gets its OpenGL context within a frame or two; never wait longer than this.
constexpr int PictureWaitMs = 500;

} // namespace

VideoEngineCreation VideoEngine::create(QWidget *parent, const EngineSettings &settings,
                                    PlayerStart start)
{
    PlayerCreation player = MpvPlayer::create(EngineRole::Video, settings, start);
    if (auto *reason = std::get_if<QString>(&player))
        return *reason;
    auto session =
        std::make_unique<PlaybackSession>(std::move(std::get<std::unique_ptr<MpvPlayer>>(player)));
    return std::unique_ptr<VideoEngine>(new VideoEngine(std::move(session), parent));
}

VideoEngine::VideoEngine(std::unique_ptr<PlaybackSession> session, QWidget *parent)
    : m_session(std::move(session)), m_display(new VideoDisplay(m_session.get(), parent))
{
    new MprisPlayer(m_session.get(), m_display, QStringLiteral("视频"));
    // Until the picture has its render context, mpv plays the sound alone (vo=libmpv would
    // end the clip); the picture joins in once the element is first shown.
    m_session->player()->setVideoEnabled(false);
    QObject::connect(m_display, &VideoDisplay::pictureReady, m_display, [this] {
        m_session->player()->setVideoEnabled(true);
        startPending();
    });
}

VideoEngine::~VideoEngine()
{
    // Freeing the render context waits for mpv's video output to close, so an open that is
    // still under way is aborted first. It must be freed before its mpv handle is destroyed.
    m_session->player()->stop();
    delete m_display.data();
}

Outcome VideoEngine::setAddress(const QString &address)
{
    // mpv opens its video output only once the picture's render context exists, so a shown
    // engine waits for it; a hidden one starts at once and is heard.
    m_pending = address;
    if (m_display->hasPicture() || !m_display->isVisible())
        startPending();
    else
        QTimer::singleShot(PictureWaitMs, m_display, [this] { startPending(); });
    return {};
}

void VideoEngine::startPending()
{
    if (m_pending.isNull())
        return;
    m_session->setSource(std::exchange(m_pending, QString()), true);
}

Outcome VideoEngine::play()
{
    startPending();
    m_session->play();
    return {};
}

Outcome VideoEngine::skipNext()
{
    m_session->skip(1);
    return {};
}

Outcome VideoEngine::skipPrevious()
{
    m_session->skip(-1);
    return {};
}

Outcome VideoEngine::setVisible(bool visible)
{
    m_display->setVisible(visible);
    return {};
}

QWidget *VideoEngine::element()
{
    return m_display;
}
VideoDisplay *VideoEngine::display() const
{
    return m_display;
}
