#pragma once
// The controls both engines share: transport buttons, a volume slider and the context menu,
// each acting on the engine's own session only.

#include "playback_status.h"

#include <QString>

class PlaybackSession;
class QKeyEvent;
class QPoint;
class QSlider;
class QToolButton;
class QWidget;

// Pauses (or, live, stops) what is underway, else plays.
void togglePlay(PlaybackSession *session);
// The play/pause button: pauses (or, live, stops) what is underway, else plays.
QToolButton *makePlayPauseButton(PlaybackSession *session, QWidget *parent);
void showPlayPause(QToolButton *button, const PlaybackStatus &status);
QToolButton *makeStopButton(PlaybackSession *session, QWidget *parent);
QToolButton *makeMuteButton(PlaybackSession *session, QWidget *parent);
QSlider *makeVolumeSlider(PlaybackSession *session, QWidget *parent);

// The keys an engine's element answers wherever its focus is: Space and the media keys for
// play/pause and stop, the mute key. True when the key was one of them.
bool handleEngineKey(PlaybackSession *session, QKeyEvent *event);

// The engine's own context menu: play, pause, stop, mute, louder, softer.
void showEngineMenu(PlaybackSession *session, QWidget *owner, const QPoint &globalPos);
