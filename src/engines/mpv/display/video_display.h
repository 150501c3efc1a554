#pragma once
// The video engine's element: the picture above a seek bar (for clips that can seek) and one
// row of controls with the state, title, place and time between them. Fits 201 x 65 pixels.
// Space plays or pauses wherever the focus is inside.

#include "playback_status.h"

#include <QWidget>

class ElidedLabel;
class MpvPlayer;
class PlaybackSession;
class SeekBar;
class QToolButton;
class VideoView;

class VideoDisplay : public QWidget {
    Q_OBJECT
public:
    // The picture draws picture's frames; the rest shows and controls the session.
    VideoDisplay(PlaybackSession *session, MpvPlayer *picture, QWidget *parent);

    VideoView *view() const { return m_view; }
    // Whether mpv can draw its pictures: the view has been shown and has its render context.
    bool hasPicture() const;
    QString statusLine() const;

signals:
    void pictureReady();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showStatus(const PlaybackStatus &status);

    PlaybackSession *m_session;
    VideoView *m_view;
    SeekBar *m_seek;
    QToolButton *m_playPause;
    ElidedLabel *m_status;
};
