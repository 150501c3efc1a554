#pragma once
// The video picture: a plain widget inside the engine's element that shows the images a
// PictureRenderer draws from mpv's frames on a thread of its own, so the GUI thread never waits
// for a frame. It is drawn with the rest of its window (no native window, no OpenGL), so it
// follows the window under X11 and Wayland alike. The renderer starts when the picture is first
// shown; until then mpv plays the sound alone.

#include <QImage>
#include <QThread>
#include <QWidget>

#include <memory>

class MpvPlayer;
class PictureRenderer;

class VideoView : public QWidget {
    Q_OBJECT
public:
    // The player must outlive this view: the render context is freed here, before its handle.
    explicit VideoView(MpvPlayer *player, QWidget *parent = nullptr);
    ~VideoView() override;

    bool isReady() const { return m_ready; }
    // Frames painted so far: what reached the window, not what was decoded.
    int framesPainted() const { return m_framesPainted; }

signals:
    void ready(); // the render context exists: mpv can open its video output

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void startRenderer();
    void attachPlayer();
    void tellTarget();
    void showFrame(const QImage &picture, quint64 generation);
    // The player's load began, ended or opened: what is shown so far is of no current load.
    void pictureCurrent(bool current);
    void stopRenderer();

    MpvPlayer *m_player;
    QThread m_thread;
    std::unique_ptr<PictureRenderer> m_renderer;
    bool m_ready = false;
    bool m_onScreen = false; // shown, and its window not minimised
    QImage m_frame;
    quint64 m_generation = 0; // of the frames that may be shown
    bool m_current = false;
    bool m_framePainted = true;
    int m_framesPainted = 0;
};
