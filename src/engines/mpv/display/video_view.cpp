#include "video_view.h"

#include "mpv_player.h"
#include "picture_renderer.h"

#include <QExposeEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPlatformSurfaceEvent>

VideoView::VideoView(MpvPlayer *player) : m_player(player)
{
    setObjectName(QStringLiteral("picture"));
    setSurfaceType(QSurface::OpenGLSurface);
    m_thread.setObjectName(QStringLiteral("picture"));
    // A player still waiting for libmpv gets its render context once it has a handle.
    connect(player, &MpvPlayer::attached, this, &VideoView::attachPlayer);
}

VideoView::~VideoView()
{
    stopRenderer();
}

void VideoView::startRenderer()
{
    // The offscreen surface must be made on the GUI thread; the renderer's context uses it
    // whenever the window cannot be drawn to.
    m_spare = std::make_unique<QOffscreenSurface>(screen());
    m_spare->setFormat(requestedFormat());
    m_spare->create();
    m_renderer = std::make_unique<PictureRenderer>(this, m_spare.get());
    connect(m_renderer.get(), &PictureRenderer::ready, this, [this] {
        m_ready = true;
        emit ready();
    });
    // Where OpenGL cannot be used from another thread, the frames are drawn on this one.
    if (QOpenGLContext::supportsThreadedOpenGL()) {
        m_renderer->moveToThread(&m_thread);
        m_thread.start();
    }
    attachPlayer();
}

void VideoView::attachPlayer()
{
    if (!m_renderer || !m_player->handle())
        return;
    QMetaObject::invokeMethod(
        m_renderer.get(),
        [renderer = m_renderer.get(), handle = m_player->handle()] { renderer->attach(handle); });
}

void VideoView::tellTarget()
{
    if (!m_renderer)
        return;
    const bool exposed = isExposed();
    const QSize pixels = size() * devicePixelRatio();
    QMetaObject::invokeMethod(m_renderer.get(), [renderer = m_renderer.get(), exposed, pixels] {
        renderer->setTarget(exposed, pixels);
    });
}

void VideoView::exposeEvent(QExposeEvent *)
{
    if (isExposed() && !m_renderer)
        startRenderer();
    tellTarget();
}

void VideoView::resizeEvent(QResizeEvent *)
{
    tellTarget();
}

void VideoView::showEvent(QShowEvent *)
{
    // Qt 6.4 under Wayland never exposes a subsurface that was shown before its window: it is
    // shown once more when the window is exposed.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    QWindow *top = this;
    while (top->parent())
        top = top->parent();
    if (top != this && top != m_topLevel) {
        if (m_topLevel)
            m_topLevel->removeEventFilter(this);
        m_topLevel = top;
        top->installEventFilter(this);
    }
}

bool VideoView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_topLevel && event->type() == QEvent::Expose) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_topLevel && m_topLevel->isExposed() && isVisible() && !isExposed()) {
                    setVisible(false);
                    setVisible(true);
                }
            },
            Qt::QueuedConnection);
    }
    return QWindow::eventFilter(watched, event);
}

bool VideoView::event(QEvent *event)
{
    // The renderer lets go of a native window about to be destroyed, and takes a new one.
    if (event->type() == QEvent::PlatformSurface && m_renderer) {
        PictureRenderer *renderer = m_renderer.get();
        if (static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            runOnRendererAndWait([renderer] { renderer->setWindow(nullptr); });
        else
            QMetaObject::invokeMethod(renderer, [renderer, this] { renderer->setWindow(this); });
    }
    return QWindow::event(event);
}

void VideoView::mousePressEvent(QMouseEvent *event)
{
    // A native window takes its own clicks: the engine's menu opens from here as well.
    if (event->button() == Qt::RightButton)
        emit contextMenuRequested(event->globalPosition().toPoint());
}

void VideoView::runOnRendererAndWait(const std::function<void()> &work)
{
    QMetaObject::invokeMethod(m_renderer.get(), work,
                              m_thread.isRunning() ? Qt::BlockingQueuedConnection
                                                   : Qt::DirectConnection);
}

void VideoView::stopRenderer()
{
    if (!m_renderer)
        return;
    // The order mpv needs: the render context freed with its OpenGL context current, before
    // the player's handle goes; only then the thread and the surfaces.
    runOnRendererAndWait([renderer = m_renderer.get()] { renderer->finish(); });
    m_thread.quit();
    m_thread.wait();
    m_renderer.reset();
    m_spare.reset();
}
