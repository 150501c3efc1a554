#pragma once
// The video picture: a native window of its own, hosted in the engine's element, into which
// mpv's OpenGL render API draws. Only this window is OpenGL; the program's windows stay plain
// raster ones, and no OpenGL is set up until the picture is first on the screen. The frames
// are drawn by a PictureRenderer on a thread of its own, so the GUI thread never waits for one.

#include <QPointer>
#include <QThread>
#include <QWindow>

#include <functional>
#include <memory>

class MpvPlayer;
class PictureRenderer;
class QOffscreenSurface;

class VideoView : public QWindow {
    Q_OBJECT
public:
    // The player must outlive this view: the render context is freed here, before its handle.
    explicit VideoView(MpvPlayer *player);
    ~VideoView() override;

    bool isReady() const { return m_ready; }

signals:
    void ready(); // the render context exists: mpv can open its video output
    void contextMenuRequested(const QPoint &globalPos);

protected:
    bool event(QEvent *event) override;
    void exposeEvent(QExposeEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void startRenderer();
    void attachPlayer();
    void tellTarget();
    void stopRenderer();
    // Runs on the renderer's thread and returns when it has run there.
    void runOnRendererAndWait(const std::function<void()> &work);

    MpvPlayer *m_player;
    QThread m_thread;
    std::unique_ptr<QOffscreenSurface> m_spare;
    std::unique_ptr<PictureRenderer> m_renderer;
    bool m_ready = false;
    QPointer<QWindow> m_topLevel; // watched for its exposure under Wayland
};
