#pragma once
// The album window: one audio engine, the now-playing line and the next/previous song buttons.

#include "catalogue_window.h"

class QPushButton;

class Form3 final : public CatalogueWindow {
    Q_OBJECT
public:
    explicit Form3(WindowEvents &events);
    Outcome createEngines(EngineFactory &factory);
    TuningTarget tuningTarget() override;

    QLabel *Picture1;
    QPushButton *Command2;
    QPushButton *Command1;
    std::unique_ptr<MediaEngine> RealAudio1;
    TextLabel *Label1;
    TextLabel *Label4;
    TextLabel *Label2;
    NowPlayingLabelElement *Label3;

private:
    QPushButton *addButton(const QString &name, QRect rect, ClipButton role);
};
