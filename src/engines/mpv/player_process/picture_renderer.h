#pragma once
// Draws mpv's video frames into images with mpv's software renderer, on a thread of its own, and
// hands each finished image to the view. The pictures are small (the streams are a few hundred
// pixels wide), so converting them on the CPU costs less than an OpenGL context does: with
// software OpenGL, as on a machine without a GPU, it cost twice the CPU and ~47 MiB of memory.
// While the picture is off the screen the frames are still taken from mpv, without drawing, so
// the engine keeps its pace and its cache does not fill behind a picture nobody sees.
//
// A frame is drawn only while the player's current load has opened, and only once mpv has
// updated it since: no frame of an earlier load reaches the view, which also drops frames drawn
// for a generation it has left.
//
// Every method runs on the renderer's thread; the view reaches them with queued calls.

#include <QImage>
#include <QObject>
#include <QSize>

#include <atomic>

struct mpv_handle;
struct mpv_render_context;

class PictureRenderer : public QObject {
    Q_OBJECT
public:
    PictureRenderer() = default;
    ~PictureRenderer() override;

    void attach(mpv_handle *handle); // makes the render context
    // Whether the picture is on the screen, and its size in device pixels.
    void setTarget(bool shown, QSize pixels, qreal pixelRatio);
    // Whether frames are of the player's current load, and the generation they are drawn for.
    void setCurrent(bool current, quint64 generation);
    void finish(); // frees the render context; nothing after

signals:
    void ready(); // the render context exists: mpv can open its video output
    void frameDrawn(const QImage &picture, quint64 generation);

private:
    static void onUpdate(void *renderer);
    void takeFrame();
    void draw();
    void drawUnseen();
    QImage &canvas(); // an image of the target's size that the view no longer holds

    mpv_render_context *m_render = nullptr;
    bool m_shown = false;
    bool m_current = false; // frames are of the current load
    bool m_fresh = false;   // mpv has given a frame since they became so
    quint64 m_generation = 0;
    QSize m_pixels;
    qreal m_pixelRatio = 1.0;
    QImage m_canvases[2];
    std::atomic_bool m_frameQueued{false}; // coalesces mpv's update callbacks
};
