/*
 * Lays out the audio engine's small display and keeps it in step with the session. Each status
 * refreshes the whole display through showStatus, which stores the state and place texts;
 * showTopLine puts them together with the muting. An audio change runs showTopLine alone, on the
 * stored texts. Keys and the context menu go to the shared engine controls.
 */
#include "audio_display.h"

#include "accessible_text.h"
#include "display_palette.h"
#include "elided_label.h"
#include "engine_controls.h"
#include "playback_session.h"
#include "seek_bar.h"
#include "server_text.h"
#include "status_text.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

AudioDisplay::AudioDisplay(PlaybackSession *session, QWidget *parent)
    : QWidget(parent), m_session(session), m_state(new ElidedLabel(this)),
      m_seek(new SeekBar(session, this)), m_playPause(makePlayPauseButton(session, this)),
      m_title(new ElidedLabel(this))
{
    displayPalette::apply(this);
    m_state->setObjectName(QStringLiteral("state"));
    m_title->setObjectName(QStringLiteral("title"));
    accessibleText::setName(this, QStringLiteral("音频播放器"));
    // A copy taken after the display's palette was applied, so only the text colour differs.
    QPalette green = m_state->palette();
    green.setColor(QPalette::WindowText, displayPalette::StateText);
    m_state->setPalette(green);
    m_seek->setFixedHeight(8);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(3, 0, 3, 0);
    // The stretch gives the label the spare width; the title below gets its row's the same way.
    top->addWidget(m_state, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(2);
    bottom->addWidget(m_playPause);
    bottom->addWidget(makeStopButton(session, this));
    bottom->addWidget(m_title, 1);
    bottom->addWidget(makeVolumeSlider(session, this));

    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(2, 2, 2, 2);
    rows->setSpacing(1);
    rows->addLayout(top);
    rows->addWidget(m_seek);
    rows->addLayout(bottom);
    setTabOrder(m_seek, m_playPause);

    connect(session, &PlaybackSession::statusChanged, this, &AudioDisplay::showStatus);
    // Muting can change without a new status, so the top line is redrawn by itself.
    connect(session, &PlaybackSession::audioControlsChanged, this, &AudioDisplay::showTopLine);
    // Fills the display at once instead of leaving it blank until the session's next signal; the
    // widgets it writes to must exist by now.
    showStatus(session->status());
}

QString AudioDisplay::titleLine() const
{
    return m_title->fullText();
}

void AudioDisplay::showStatus(const PlaybackStatus &status)
{
    m_stateText = stateText(status);
    // The state line is named by the state alone: the reader hears each change of state, not
    // each second of the time beside it.
    accessibleText::setName(m_state, m_stateText);
    QStringList place;
    if (const QString clip = clipPlaceText(status); !clip.isEmpty())
        place << clip;
    // Neither an idle nor a failed session has a playing time worth showing.
    if (status.state != PlaybackState::Idle && status.state != PlaybackState::Failed)
        place << elapsedText(status.elapsed);
    m_placeParts = place;
    m_placeText = place.join(QLatin1Char(' '));
    showTopLine();
    QStringList title;
    if (!status.title.isEmpty())
        title << isolated(status.title);
    if (const QString refused = refusedText(status); !refused.isEmpty())
        title << refused;
    m_title->setFullText(title.join(QStringLiteral(" · ")));
    // Comes after setFullText, since the tooltip repeats that text as its first line, with the
    // refused entries below it.
    if (!status.refused.isEmpty())
        m_title->setPlainToolTip(m_title->fullText() + QLatin1Char('\n') +
                                 status.refused.join(QLatin1Char('\n')));
    showPlayPause(m_playPause, status);
    m_seek->showPlace(status);
}

// The state always shows whole; muting, the place and the time follow as far as they fit.
void AudioDisplay::showTopLine()
{
    // While the sound is on the second part is an empty string, so the place parts start at the
    // third either way.
    m_state->setParts(
        QStringList{m_stateText, m_session->muted() ? QStringLiteral("静音") : QString()} +
        m_placeParts);
}

void AudioDisplay::contextMenuEvent(QContextMenuEvent *event)
{
    showEngineMenu(m_session, this, event->globalPos());
}

void AudioDisplay::keyPressEvent(QKeyEvent *event)
{
    // A key the engine does not use goes to QWidget, which leaves it ignored so that it travels on
    // to the parent.
    if (!handleEngineKey(m_session, event))
        QWidget::keyPressEvent(event);
}
