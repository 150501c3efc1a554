#pragma once
// The video picture: mpv's OpenGL render API drawing into a QOpenGLWidget. mpv's update
// callback comes on one of its threads and only queues a repaint here.

#include <QOpenGLWidget>

struct mpv_handle;
struct mpv_render_context;

class VideoView : public QOpenGLWidget {
    Q_OBJECT
public:
    // mpv must outlive this view: the render context is freed here, before mpv is destroyed.
    VideoView(mpv_handle *mpv, QWidget *parent);
    ~VideoView() override;

    bool isReady() const { return m_render != nullptr; }

signals:
    void ready(); // the render context exists: mpv can open its video output

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    static void onUpdate(void *context);
    void takeFrame();

    mpv_handle *m_mpv;
    mpv_render_context *m_render = nullptr;
};
