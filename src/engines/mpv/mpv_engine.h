#pragma once
// What both libmpv engines are: a playback session and the element that displays it. The base
// owns both and the order in which they go; an engine adds only what its element needs.

#include "engine_settings.h"
#include "media_engine.h"
#include "mpv_player.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <variant>

class PlaybackSession;

// What an engine is made of: the session, and the player it plays on, whose frames the video
// engine's picture draws (the session owns the player).
struct EngineCore {
    std::unique_ptr<PlaybackSession> session;
    MpvPlayer *player = nullptr;
};

class MpvEngine : public MediaEngine {
public:
    ~MpvEngine() override;

    Outcome setAddress(const QString &address) override;
    Outcome play() override;
    // Past either end of the list, or before any source, a skip does nothing: it is no failure.
    Outcome skipNext() override;
    Outcome skipPrevious() override;
    Outcome setVisible(bool visible) override;
    QWidget *element() override;

    PlaybackSession *session() const { return m_session.get(); }

protected:
    // An engine of this kind on a new player of this role, or mpv's reason why none could be
    // made (see MpvPlayer::create for start).
    template <typename Engine>
    static std::variant<std::unique_ptr<Engine>, QString>
    make(EngineRole role, QWidget *parent, const EngineSettings &settings, PlayerStart start)
    {
        std::variant<EngineCore, QString> core = makeCore(role, settings, start);
        if (auto *reason = std::get_if<QString>(&core))
            return *reason;
        return std::unique_ptr<Engine>(new Engine(std::move(std::get<EngineCore>(core)), parent));
    }
    explicit MpvEngine(EngineCore core);
    // The element, destroyed before the session it shows; the engine is also an MPRIS player
    // on the desktop under mprisName.
    void setDisplay(QWidget *display, const QString &mprisName);
    MpvPlayer *player() const { return m_player; }
    QWidget *displayWidget() const { return m_display; }
    // How the engine takes a new address: the audio engine only sets it, the video engine
    // starts it as soon as its picture can show it.
    virtual void takeAddress(const QString &address) = 0;
    virtual void beforePlay() {}

    const std::unique_ptr<PlaybackSession> m_session;

private:
    static std::variant<EngineCore, QString>
    makeCore(EngineRole role, const EngineSettings &settings, PlayerStart start);

    MpvPlayer *m_player;
    QPointer<QWidget> m_display;
};
