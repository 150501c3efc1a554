#pragma once
// The audio engine's element: a two-line display for rectangles as small as 201 x 49 pixels.
// Top: the connection state, the clip's place in its list and the elapsed time. Bottom:
// play/pause, stop, the stream's title and the volume.

#include "playback_status.h"

#include <QWidget>

class ElidedLabel;
class PlaybackSession;
class QLabel;
class QSlider;
class QToolButton;

class AudioDisplay : public QWidget {
    Q_OBJECT
public:
    AudioDisplay(PlaybackSession *session, QWidget *parent);

    QString stateLine() const;
    QString titleLine() const;
    QString placeLine() const;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void showStatus(const PlaybackStatus &status);

    PlaybackSession *m_session;
    ElidedLabel *m_state;
    QLabel *m_place;
    QToolButton *m_playPause;
    ElidedLabel *m_title;
};
