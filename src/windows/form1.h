#pragma once
// The radio window: the start-up window, with both engines and the now-playing line.

#include "catalogue_window.h"

class Form1 final : public CatalogueWindow {
    Q_OBJECT
public:
    explicit Form1(WindowEvents &events);
    Outcome createEngines(EngineFactory &factory);
    TuningTarget tuningTarget() override;

    std::unique_ptr<MediaEngine> WindowsMediaPlayer1;
    std::unique_ptr<MediaEngine> RealAudio1;
    NowPlayingLabelElement *Label3;
    TextLabel *Label1;
};
