#include "mpv_engine_factory.h"

#include "audio_engine.h"
#include "mpv_library.h"
#include "playback_session.h"
#include "video_engine.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

Failure creationFailure(const QString &reason)
{
    return Failure{EngineCreationFailure, QStringLiteral("无法创建播放器部件（%1）").arg(reason)};
}

// Starts opening libmpv once the first paint of any widget is over: the posted call runs after
// the paint event that queued it, so after the picture has gone to the screen. Opening earlier
// would hold the dynamic loader's lock while Qt still loads what the first paint needs.
class FirstPaintWatch final : public QObject {
public:
    FirstPaintWatch() : QObject(QCoreApplication::instance())
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            QCoreApplication::instance()->removeEventFilter(this);
            MpvLibraryOpener *opener = &MpvLibraryOpener::instance();
            QMetaObject::invokeMethod(
                opener, [opener] { opener->openInBackground(); }, Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }
};

} // namespace

MpvEngineFactory::MpvEngineFactory(EngineSettings settings, PlayerStart start)
    : m_settings(std::move(settings)), m_start(start)
{
}

void MpvEngineFactory::openLibraryAfterFirstPaint()
{
    if (!std::exchange(m_watchingForPaint, true))
        new FirstPaintWatch;
}

EngineCreation MpvEngineFactory::create(EngineKind kind, QWidget *parent)
{
    const auto made = [this](auto creation) -> EngineCreation {
        if (auto *reason = std::get_if<QString>(&creation))
            return creationFailure(*reason);
        auto &engine = std::get<0>(creation);
        PlaybackSession *session = engine->session();
        if (session->awaitsPlayer()) {
            QObject::connect(
                session, &PlaybackSession::playerUnavailable, session,
                [this](const QString &why) { reportLateFailure(creationFailure(why)); });
            openLibraryAfterFirstPaint();
        }
        return std::unique_ptr<MediaEngine>(std::move(engine));
    };
    if (kind == EngineKind::VideoEngine)
        return made(VideoEngine::create(parent, m_settings, m_start));
    return made(AudioEngine::create(parent, m_settings, m_start));
}

EngineFactory &mpvEngineFactory()
{
    static MpvEngineFactory factory;
    return factory;
}
