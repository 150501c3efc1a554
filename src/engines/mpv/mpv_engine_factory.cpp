/*
 * Makes audio and video engines and turns a reason for not making one into a numbered failure.
 * When players wait for the library, the constructor starts the precheck and create() asks for its
 * verdict before it builds anything. An engine whose session still awaits its player is returned
 * at once; the players are started after the first paint, and a player that proves unavailable is
 * then reported as a late failure.
 */
#include "mpv_engine_factory.h"

#include "audio_engine.h"
#include "mpv_library.h"
#include "mpv_player.h"
#include "playback_session.h"
#include "video_engine.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// With the reason "mpv_create" the text reads "无法创建播放器部件（mpv_create）".
Failure creationFailure(const QString &reason)
{
    return Failure{EngineCreationFailure, QStringLiteral("无法创建播放器部件（%1）").arg(reason)};
}

// Starts the players' processes once the first paint of any widget is over: the posted call runs
// after the paint event that queued it, so after the picture has gone to the screen; each
// process opens libmpv itself, and competes with the radio's start-up no earlier.
class FirstPaintWatch final : public QObject {
public:
    // Owned by the application, so a watch that never sees a paint goes with it.
    FirstPaintWatch() : QObject(QCoreApplication::instance())
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            QCoreApplication::instance()->removeEventFilter(this);
            // The call is posted to the application, not to this watch, which is about to be
            // deleted.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { MpvPlayer::startWaitingPlayers(); },
                Qt::QueuedConnection);
            deleteLater();
        }
        // The event is only observed; returning true would keep the widget from painting.
        return false;
    }
};

} // namespace

MpvEngineFactory::MpvEngineFactory(EngineSettings settings, PlayerStart start)
    : m_settings(std::move(settings)), m_start(start)
{
    if (m_start == PlayerStart::WhenLibraryOpens && !MpvLibraryOpener::instance().isSettled())
        m_precheck = std::make_unique<LibraryPrecheck>();
}

void MpvEngineFactory::openLibraryAfterFirstPaint()
{
    // One watch is enough for however many engines this factory makes.
    if (!std::exchange(m_watchingForPaint, true))
        new FirstPaintWatch;
}

std::variant<std::unique_ptr<MpvEngine>, QString>
makeMpvEngine(EngineKind kind, QWidget *parent, const EngineSettings &settings, PlayerStart start)
{
    // Generic because the two create() calls return variants of different engine types; both are
    // brought to the common base here.
    const auto made = [](auto creation) -> std::variant<std::unique_ptr<MpvEngine>, QString> {
        if (auto *reason = std::get_if<QString>(&creation))
            return *reason;
        return std::unique_ptr<MpvEngine>(std::move(std::get<0>(creation)));
    };
    if (kind == EngineKind::VideoEngine)
        return made(VideoEngine::create(parent, settings, start));
    return made(AudioEngine::create(parent, settings, start));
}

EngineCreation MpvEngineFactory::create(EngineKind kind, QWidget *parent)
{
    if (m_precheck)
        if (const std::optional<QString> failure = m_precheck->failure())
            return creationFailure(*failure);
    auto creation = makeMpvEngine(kind, parent, m_settings, m_start);
    if (auto *reason = std::get_if<QString>(&creation))
        return creationFailure(*reason);
    std::unique_ptr<MpvEngine> &engine = std::get<0>(creation);
    PlaybackSession *session = engine->session();
    if (session->awaitsPlayer()) {
        // The connection ends with the session, but it uses this factory, which therefore has to
        // outlive the session's signals.
        QObject::connect(session, &PlaybackSession::playerUnavailable, session,
                         [this](const QString &why) { reportLateFailure(creationFailure(why)); });
        openLibraryAfterFirstPaint();
    }
    return std::unique_ptr<MediaEngine>(std::move(engine));
}

EngineFactory &mpvEngineFactory()
{
    static MpvEngineFactory factory;
    return factory;
}
