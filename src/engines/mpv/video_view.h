#pragma once
// The video picture: mpv's OpenGL render API drawing into a window of its own, hosted in the
// engine's element as a native child. Only this window is OpenGL; the program's windows stay
// plain raster ones, so no OpenGL is set up until a picture is first shown, and a frame goes
// to the screen without the whole window being composed again. mpv's update callback comes on
// one of its threads and only queues a repaint here.

#include <QOpenGLWindow>

class MpvPlayer;
struct mpv_render_context;

class VideoView : public QOpenGLWindow {
    Q_OBJECT
public:
    // The player must outlive this view: the render context is freed here, before its handle.
    explicit VideoView(MpvPlayer *player);
    ~VideoView() override;

    bool isReady() const { return m_render != nullptr; }

signals:
    void ready(); // the render context exists: mpv can open its video output
    void contextMenuRequested(const QPoint &globalPos);

protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void createRenderContext();
    static void onUpdate(void *context);
    void takeFrame();

    MpvPlayer *m_player;
    mpv_render_context *m_render = nullptr;
};
