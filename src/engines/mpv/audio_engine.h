#pragma once
// The audio engine (element RealAudio1): setAddress sets the source, play starts it, and the
// skips move within the clip list behind it.

#include "engine_settings.h"
#include "mpv_player.h"
#include "media_engine.h"

#include <QPointer>

#include <memory>
#include <variant>

class AudioDisplay;
class AudioEngine;
class PlaybackSession;

using AudioEngineCreation = std::variant<std::unique_ptr<AudioEngine>, QString>;

class AudioEngine final : public MediaEngine {
public:
    // An engine whose element is a child of parent, or mpv's reason why none could be made
    // (see MpvPlayer::create for start).
    static AudioEngineCreation create(QWidget *parent, const EngineSettings &settings,
                                      PlayerStart start = PlayerStart::Now);
    ~AudioEngine() override;

    Outcome setAddress(const QString &address) override;
    Outcome play() override;
    Outcome skipNext() override;
    Outcome skipPrevious() override;
    Outcome setVisible(bool visible) override;
    QWidget *element() override;

    PlaybackSession *session() const { return m_session.get(); }
    AudioDisplay *display() const;

private:
    explicit AudioEngine(std::unique_ptr<PlaybackSession> session, QWidget *parent);

    std::unique_ptr<PlaybackSession> m_session;
    QPointer<AudioDisplay> m_display;
};
