#pragma once
// The video engine (element WindowsMediaPlayer1): starts by itself once it has an address and
// never opens a dialog; its picture, controls and context menu live inside the element.

#include "mpv_engine.h"

class VideoDisplay;
class VideoEngine;

using VideoEngineCreation = std::variant<std::unique_ptr<VideoEngine>, QString>;

class VideoEngine final : public MpvEngine {
public:
    static VideoEngineCreation create(QWidget *parent, const EngineSettings &settings,
                                      PlayerStart start = PlayerStart::Now);

    VideoDisplay *display() const;

private:
    friend class MpvEngine;
    VideoEngine(EngineCore core, QWidget *parent);
    void takeAddress(const QString &address) override;
    void beforePlay() override { startPending(); }
    void startPending();

    QString m_pending; // an address waiting for the picture to be ready
};
