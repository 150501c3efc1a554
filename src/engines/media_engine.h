#pragma once
// The one seam between the system and an embedded player. Every request returns at once;
// the engine connects, buffers and plays on its own and never reports back.

#include "failure.h"

#include <QString>

class QWidget;

// The dynamic property of an engine's window that holds its now-playing text: the name of what
// was chosen there, which the desktop is told as the album of a clip list.
inline constexpr char NowPlayingProperty[] = "sonfelNowPlaying";

class MediaEngine {
public:
    virtual ~MediaEngine() = default;

    virtual Outcome setAddress(const QString &address) = 0;
    virtual Outcome play() = 0;
    virtual Outcome skipNext() = 0;
    virtual Outcome skipPrevious() = 0;
    // Shows or hides the element; hiding never stops or mutes what it plays.
    virtual Outcome setVisible(bool visible) = 0;

    // The element the window places and stacks; owned by the engine.
    virtual QWidget *element() = 0;
};
