/*
 * Assembles the video element and connects it to one playback session. Each statusChanged passes
 * through showStatus, which refreshes the status label, the play/pause button and the seek bar
 * together; the mute button and volume slider follow the session by themselves. Key presses and
 * context menu requests that reach this widget go to the shared engine controls. The picture has
 * its own path, from the player to the view, and only its ready signal is passed on.
 */
#include "video_display.h"

#include "accessible_text.h"
#include "display_palette.h"
#include "elided_label.h"
#include "engine_controls.h"
#include "playback_session.h"
#include "seek_bar.h"
#include "server_text.h"
#include "status_text.h"
#include "video_view.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

VideoDisplay::VideoDisplay(PlaybackSession *session, MpvPlayer *picture, QWidget *parent)
    : QWidget(parent), m_session(session), m_view(new VideoView(picture, this)),
      m_seek(new SeekBar(session, this)), m_playPause(makePlayPauseButton(session, this)),
      m_status(new ElidedLabel(this))
{
    displayPalette::apply(this);
    m_status->setObjectName(QStringLiteral("status"));
    accessibleText::setName(this, QStringLiteral("视频播放器"));
    accessibleText::setName(m_view, QStringLiteral("视频画面"));
    // Only the text colour is replaced in this copy; the label's other colours stay as they were.
    QPalette green = m_status->palette();
    green.setColor(QPalette::WindowText, displayPalette::StateText);
    m_status->setPalette(green);
    m_seek->setFixedHeight(12);

    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(2);
    controls->addWidget(m_playPause);
    controls->addWidget(makeStopButton(session, this));
    // The stretch gives the label all the width the fixed-size controls leave, and its zero
    // minimum width lets it shrink first.
    controls->addWidget(m_status, 1);
    controls->addWidget(makeMuteButton(session, this));
    controls->addWidget(makeVolumeSlider(session, this));

    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 1);
    rows->setSpacing(1);
    rows->addWidget(m_view, 1);
    rows->addWidget(m_seek);
    rows->addLayout(controls);
    setTabOrder(m_seek, m_playPause);

    connect(m_view, &VideoView::ready, this, &VideoDisplay::pictureReady);
    connect(session, &PlaybackSession::statusChanged, this, &VideoDisplay::showStatus);
    // The signal reports later changes only, so the present status is shown once by hand.
    showStatus(session->status());
}

bool VideoDisplay::hasPicture() const
{
    return m_view->isReady();
}

QString VideoDisplay::statusLine() const
{
    return m_status->fullText();
}

void VideoDisplay::showStatus(const PlaybackStatus &status)
{
    // The state always shows whole; the title may be shortened, the rest is dropped first.
    QStringList parts{stateText(status), isolated(status.title), refusedText(status),
                      clipPlaceText(status)};
    // Idle and failed sessions have no playing time worth showing. Coming last, the time is also
    // the last part to be offered room.
    if (status.state != PlaybackState::Idle && status.state != PlaybackState::Failed)
        parts << elapsedText(status.elapsed);
    // The 1 is the title's index. It holds even when other texts are empty, because empty parts
    // stay in the list.
    m_status->setParts(parts, 1);
    // Named by the state alone: the reader hears each change of state, not each second.
    accessibleText::setName(m_status, parts.first());
    showPlayPause(m_playPause, status);
    m_seek->showPlace(status);
}

void VideoDisplay::contextMenuEvent(QContextMenuEvent *event)
{
    showEngineMenu(m_session, this, event->globalPos());
}

void VideoDisplay::keyPressEvent(QKeyEvent *event)
{
    // Keys that are not the engine's go to the base class, which ignores them so that the parent
    // widget can have them.
    if (!handleEngineKey(m_session, event))
        QWidget::keyPressEvent(event);
}
