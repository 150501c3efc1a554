#pragma once
// Turns a choice into a fixed sequence of engine requests and a label write. Keeps no state;
// the first refused request ends the operation and is passed back.

#include "catalogue.h"
#include "media_engine.h"
#include "now_playing_label.h"

// What a window offers to tuning; each part is null where the window has none.
struct TuningTarget {
    WindowId window;
    MediaEngine *videoEngine = nullptr;
    MediaEngine *audioEngine = nullptr;
    NowPlayingLabel *label = nullptr;
};

Outcome tune(const TuningTarget &target, const CatalogueEntry &entry);
Outcome nextClip(const TuningTarget &album);
Outcome previousClip(const TuningTarget &album);
