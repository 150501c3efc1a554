#pragma once
// The video engine (element WindowsMediaPlayer1): starts by itself once it has an address and
// never opens a dialog; its picture, controls and context menu live inside the element.

#include "engine_settings.h"
#include "mpv_player.h"
#include "media_engine.h"

#include <QPointer>

#include <memory>
#include <variant>

class PlaybackSession;
class VideoDisplay;
class VideoEngine;

using VideoEngineCreation = std::variant<std::unique_ptr<VideoEngine>, QString>;

class VideoEngine final : public MediaEngine {
public:
    static VideoEngineCreation create(QWidget *parent, const EngineSettings &settings,
                                      PlayerStart start = PlayerStart::Now);
    ~VideoEngine() override;

    Outcome setAddress(const QString &address) override;
    Outcome play() override;
    Outcome skipNext() override;
    Outcome skipPrevious() override;
    Outcome setVisible(bool visible) override;
    QWidget *element() override;

    PlaybackSession *session() const { return m_session.get(); }
    VideoDisplay *display() const;

private:
    VideoEngine(std::unique_ptr<PlaybackSession> session, QWidget *parent);
    void startPending();

    std::unique_ptr<PlaybackSession> m_session;
    QPointer<VideoDisplay> m_display;
    QString m_pending; // an address waiting for the picture to be ready
};
