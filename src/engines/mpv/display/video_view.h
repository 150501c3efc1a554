#pragma once
// The video picture: a plain widget inside the engine's element that shows the frames its
// player draws in its own process (see MpvPlayer), so the GUI thread never waits for a frame. It is
// drawn with the rest of its window (no native window, no OpenGL), so it follows the window under
// X11 and Wayland alike. The renderer starts when the picture is first shown; until then mpv plays
// the sound alone.

#include <QImage>
#include <QWidget>

class MpvPlayer;

class VideoView : public QWidget {
    Q_OBJECT
public:
    explicit VideoView(MpvPlayer *player, QWidget *parent = nullptr);

    bool isReady() const { return m_ready; }
    bool isOnScreen() const { return m_onScreen; }
    // Frames painted so far: what reached the window, not what was decoded.
    int framesPainted() const { return m_framesPainted; }

signals:
    void ready(); // the render context exists: mpv can open its video output
    // Shown, or hidden or minimised: nobody sees the frames of a picture off the screen.
    void onScreenChanged(bool onScreen);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tellTarget();
    void showFrame(const QImage &picture);
    // The player's load began, ended or opened: what is shown so far is of no current load.
    void pictureCurrent(bool current);

    MpvPlayer *m_player;
    bool m_started = false; // the player has been asked for frames
    bool m_ready = false;
    bool m_onScreen = false; // shown, and its window not minimised
    QImage m_frame;
    bool m_framePainted = true;
    int m_framesPainted = 0;
};
