#include "video_view.h"

#include "mpv_player.h"

#include <QPaintEvent>
#include <QPainter>

VideoView::VideoView(MpvPlayer *player, QWidget *parent) : QWidget(parent), m_player(player)
{
    setObjectName(QStringLiteral("picture"));
    // Every pixel is painted: black around and before the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(player, &MpvPlayer::pictureReady, this, [this] {
        m_ready = true;
        emit ready();
    });
    connect(player, &MpvPlayer::pictureCurrent, this, &VideoView::pictureCurrent);
    connect(player, &MpvPlayer::frameArrived, this, &VideoView::showFrame);
}

void VideoView::pictureCurrent(bool)
{
    if (!m_frame.isNull()) {
        m_frame = QImage(); // black until the new load's first frame
        update();
    }
}

void VideoView::tellTarget()
{
    if (!m_started)
        return;
    const qreal ratio = devicePixelRatioF();
    m_player->setPictureTarget(m_onScreen, (QSizeF(size()) * ratio).toSize(), ratio);
}

void VideoView::showFrame(const QImage &picture)
{
    // The player hands over only frames of its current load.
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
    if (!std::exchange(m_started, true))
        m_player->startPicture();
    tellTarget();
    emit onScreenChanged(true);
}

void VideoView::hideEvent(QHideEvent *)
{
    // Also sent when the window is minimised: the frames are then taken without drawing.
    m_onScreen = false;
    tellTarget();
    emit onScreenChanged(false);
}
