#pragma once
// Draws mpv's video frames into the picture's window from a thread of its own, so a frame never
// holds up the program's windows (with software OpenGL one frame can take tens of milliseconds).
// While the window is off the screen the frames are still taken from mpv, without drawing, so
// the engine keeps its pace and its cache does not fill behind a picture nobody sees.
//
// Every method runs on the renderer's thread; the view reaches them with queued calls.

#include <QObject>
#include <QSize>

#include <atomic>

class QOffscreenSurface;
class QOpenGLContext;
class QWindow;
struct mpv_handle;
struct mpv_render_context;

class PictureRenderer : public QObject {
    Q_OBJECT
public:
    // Both surfaces are made by the view on the GUI thread and outlive this renderer; the spare
    // one takes the context while the window cannot.
    PictureRenderer(QWindow *window, QOffscreenSurface *spare);
    ~PictureRenderer() override;

    void attach(mpv_handle *handle); // makes the render context once OpenGL is set up
    void setTarget(bool exposed, QSize pixels);
    void setWindow(QWindow *window); // null while the window has no native surface
    void finish();                   // frees the render context, then OpenGL; nothing after

signals:
    void ready(); // the render context exists: mpv can open its video output

private:
    static void onUpdate(void *renderer);
    void takeFrame();
    void draw();
    void drawUnseen();
    bool makeContext();

    QWindow *m_window;
    QOffscreenSurface *m_spare;
    QOpenGLContext *m_context = nullptr;
    mpv_render_context *m_render = nullptr;
    bool m_exposed = false;
    QSize m_pixels;
    std::atomic_bool m_frameQueued{false}; // coalesces mpv's update callbacks
};
