#pragma once
// The video window: one video engine over the whole client area.

#include "catalogue_window.h"

class Form2 final : public CatalogueWindow {
    Q_OBJECT
public:
    explicit Form2(WindowEvents &events);
    Outcome createEngines(EngineFactory &factory);
    TuningTarget tuningTarget() override;

    std::unique_ptr<MediaEngine> WindowsMediaPlayer1;
};
