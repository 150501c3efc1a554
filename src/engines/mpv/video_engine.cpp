#include "video_engine.h"

#include "mpris_player.h"
#include "mpv_player.h"
#include "playback_session.h"
#include "video_display.h"
#include "video_view.h"

#include <QTimer>

namespace {

// A shown picture gets its render context at once, on the renderer's thread; never wait longer
// than this for it.
constexpr int PictureWaitMs = 500;

} // namespace

VideoEngineCreation VideoEngine::create(QWidget *parent, const EngineSettings &settings,
                                        PlayerStart start)
{
    SessionCreation session = makeSession(EngineRole::Video, settings, start);
    if (auto *reason = std::get_if<QString>(&session))
        return *reason;
    return std::unique_ptr<VideoEngine>(
        new VideoEngine(std::move(std::get<std::unique_ptr<PlaybackSession>>(session)), parent));
}

VideoEngine::VideoEngine(std::unique_ptr<PlaybackSession> session, QWidget *parent)
    : MpvEngine(std::move(session)), m_display(new VideoDisplay(m_session.get(), parent))
{
    setDisplay(m_display);
    new MprisPlayer(m_session.get(), m_display, QStringLiteral("视频"));
    // Until the picture has its render context, mpv plays the sound alone (vo=libmpv would
    // end the clip); the picture joins in once the element is first shown.
    m_session->setPictureEnabled(false);
    QObject::connect(m_display, &VideoDisplay::pictureReady, m_display, [this] {
        m_session->setPictureEnabled(true);
        m_session->player()->setPictureSeen(m_display->view()->isOnScreen());
        startPending();
    });
    // A picture off the screen is not decoded where it can come back (measured on an mmsh WMV
    // stream: taking its frames undrawn cost 0.36 s of CPU in 20 s, no picture 0.20 s).
    QObject::connect(m_display->view(), &VideoView::onScreenChanged, m_display,
                     [this](bool onScreen) {
                         if (m_display->hasPicture())
                             m_session->player()->setPictureSeen(onScreen);
                     });
}

void VideoEngine::takeAddress(const QString &address)
{
    // mpv opens its video output only once the picture's render context exists, so a shown
    // engine waits for it; a hidden one starts at once and is heard.
    m_pending = address;
    if (m_display->hasPicture() || !m_display->isVisible())
        startPending();
    else
        QTimer::singleShot(PictureWaitMs, m_display, [this] { startPending(); });
}

void VideoEngine::startPending()
{
    if (m_pending.isNull())
        return;
    m_session->setSource(std::exchange(m_pending, QString()), true);
}

VideoDisplay *VideoEngine::display() const
{
    return m_display;
}
