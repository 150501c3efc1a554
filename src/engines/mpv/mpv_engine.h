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

using SessionCreation = std::variant<std::unique_ptr<PlaybackSession>, QString>;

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
    // A session on a new player of this role, or mpv's reason why none could be made.
    static SessionCreation makeSession(EngineRole role, const EngineSettings &settings,
                                       PlayerStart start);
    explicit MpvEngine(std::unique_ptr<PlaybackSession> session);
    // The element; it is destroyed before the session it shows.
    void setDisplay(QWidget *display) { m_display = display; }
    // How the engine takes a new address: the audio engine only sets it, the video engine
    // starts it as soon as its picture can show it.
    virtual void takeAddress(const QString &address) = 0;
    virtual void beforePlay() {}

    const std::unique_ptr<PlaybackSession> m_session;

private:
    QPointer<QWidget> m_display;
};
