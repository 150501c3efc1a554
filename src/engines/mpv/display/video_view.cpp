#include "video_view.h"

#include "mpv_player.h"
#include "picture_renderer.h"

#include <QPaintEvent>
#include <QPainter>

VideoView::VideoView(MpvPlayer *player, QWidget *parent) : QWidget(parent), m_player(player)
{
    setObjectName(QStringLiteral("picture"));
    // Every pixel is painted: black around and before the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_thread.setObjectName(QStringLiteral("picture"));
    // A player still waiting for libmpv gets its render context once it has a handle.
    connect(player, &MpvPlayer::attached, this, &VideoView::attachPlayer);
    connect(player, &MpvPlayer::pictureCurrent, this, &VideoView::pictureCurrent);
}

void VideoView::pictureCurrent(bool current)
{
    m_current = current;
    ++m_generation;
    if (!m_frame.isNull()) {
        m_frame = QImage(); // black until the new load's first frame
        update();
    }
    if (m_renderer)
        QMetaObject::invokeMethod(
            m_renderer.get(), [renderer = m_renderer.get(), current, generation = m_generation] {
                renderer->setCurrent(current, generation);
            });
}

VideoView::~VideoView()
{
    stopRenderer();
}

void VideoView::startRenderer()
{
    m_renderer = std::make_unique<PictureRenderer>();
    connect(m_renderer.get(), &PictureRenderer::ready, this, [this] {
        m_ready = true;
        emit ready();
    });
    connect(m_renderer.get(), &PictureRenderer::frameDrawn, this, &VideoView::showFrame);
    m_renderer->setCurrent(m_current, m_generation);
    m_renderer->moveToThread(&m_thread);
    m_thread.start();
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
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    QMetaObject::invokeMethod(m_renderer.get(),
                              [renderer = m_renderer.get(), shown = m_onScreen, pixels, ratio] {
                                  renderer->setTarget(shown, pixels, ratio);
                              });
}

void VideoView::showFrame(const QImage &picture, quint64 generation)
{
    if (generation != m_generation)
        return; // drawn before its load ended or another began
    m_frame = picture;
    m_framePainted = false;
    update();
}

void VideoView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // A frame drawn for the old size shows from the corner until one of the new size comes.
    QRect picture;
    if (!m_frame.isNull()) {
        picture = QRect(QPoint(), m_frame.deviceIndependentSize().toSize()) & rect();
        painter.drawImage(QPoint(), m_frame);
        if (!m_framePainted) {
            m_framePainted = true;
            ++m_framesPainted;
        }
    }
    for (const QRect &part : QRegion(event->rect()).subtracted(picture))
        painter.fillRect(part, Qt::black);
}

void VideoView::resizeEvent(QResizeEvent *)
{
    tellTarget();
}

void VideoView::showEvent(QShowEvent *)
{
    // Also sent when the window comes back from being minimised.
    m_onScreen = true;
    if (!m_renderer)
        startRenderer();
    tellTarget();
}

void VideoView::hideEvent(QHideEvent *)
{
    // Also sent when the window is minimised: the frames are then taken without drawing.
    m_onScreen = false;
    tellTarget();
}

void VideoView::stopRenderer()
{
    if (!m_renderer)
        return;
    // The render context is freed before the player's handle goes, on the renderer's thread,
    // which then ends.
    QMetaObject::invokeMethod(
        m_renderer.get(), [renderer = m_renderer.get()] { renderer->finish(); },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    m_renderer.reset();
}
