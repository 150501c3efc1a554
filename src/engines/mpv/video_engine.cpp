#include "video_engine.h"

#include "playback_session.h"
#include "video_display.h"

#include <QTimer>

namespace {

// A shown picture gets its render context at once, on the renderer's thread; never wait longer
// than this for it.
constexpr int PictureWaitMs = 500;

} // namespace

VideoEngineCreation VideoEngine::create(QWidget *parent, const EngineSettings &settings,
                                        PlayerStart start)
{
    return make<VideoEngine>(EngineRole::Video, parent, settings, start);
}

VideoEngine::VideoEngine(EngineCore core, QWidget *parent) : MpvEngine(std::move(core))
{
    auto *shown = new VideoDisplay(m_session.get(), player(), parent);
    setDisplay(shown, QStringLiteral("视频"));
    // Until the picture has its render context, mpv plays the sound alone (vo=libmpv would
    // end the clip); the picture joins in once the element is first shown.
    m_session->setPictureEnabled(false);
    QObject::connect(shown, &VideoDisplay::pictureReady, shown, [this] {
        m_session->setPictureEnabled(true);
        startPending();
    });
}

void VideoEngine::takeAddress(const QString &address)
{
    // mpv opens its video output only once the picture's render context exists, so a shown
    // engine waits for it; a hidden one starts at once and is heard.
    m_pending = address;
    if (display()->hasPicture() || !display()->isVisible())
        startPending();
    else
        QTimer::singleShot(PictureWaitMs, display(), [this] { startPending(); });
}

void VideoEngine::startPending()
{
    if (m_pending.isNull())
        return;
    m_session->setSource(std::exchange(m_pending, QString()), true);
}

VideoDisplay *VideoEngine::display() const
{
    return static_cast<VideoDisplay *>(displayWidget());
}
