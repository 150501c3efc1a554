#include "audio_display.h"

#include "display_palette.h"
#include "elided_label.h"
#include "engine_controls.h"
#include "playback_session.h"
#include "status_text.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

AudioDisplay::AudioDisplay(PlaybackSession *session, QWidget *parent)
    : QWidget(parent), m_session(session), m_state(new ElidedLabel(this)),
      m_place(new QLabel(this)), m_playPause(makePlayPauseButton(session, this)),
      m_title(new ElidedLabel(this))
{
    displayPalette::apply(this);
    m_state->setObjectName(QStringLiteral("state"));
    m_place->setObjectName(QStringLiteral("place"));
    m_title->setObjectName(QStringLiteral("title"));
    QPalette green = m_state->palette();
    green.setColor(QPalette::WindowText, displayPalette::StateText);
    m_state->setPalette(green);
    m_place->setPalette(green);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(3, 0, 3, 0);
    top->setSpacing(4);
    top->addWidget(m_state, 1);
    top->addWidget(m_place);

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
    rows->addLayout(bottom);

    connect(session, &PlaybackSession::statusChanged, this, &AudioDisplay::showStatus);
    showStatus(session->status());
}

QString AudioDisplay::stateLine() const
{
    return m_state->fullText();
}
QString AudioDisplay::titleLine() const
{
    return m_title->fullText();
}
QString AudioDisplay::placeLine() const
{
    return m_place->text();
}

void AudioDisplay::showStatus(const PlaybackStatus &status)
{
    m_state->setFullText(stateText(status));
    QStringList place;
    if (const QString clip = clipPlaceText(status); !clip.isEmpty())
        place << clip;
    if (status.state != PlaybackState::Idle && status.state != PlaybackState::Failed)
        place << elapsedText(status.elapsed);
    m_place->setText(place.join(QLatin1Char(' ')));
    QStringList title;
    if (!status.title.isEmpty())
        title << status.title;
    if (const QString refused = refusedText(status); !refused.isEmpty())
        title << refused;
    m_title->setFullText(title.join(QStringLiteral(" · ")));
    if (!status.refused.isEmpty())
        m_title->setPlainToolTip(m_title->fullText() + QLatin1Char('\n') +
                                 status.refused.join(QLatin1Char('\n')));
    showPlayPause(m_playPause, status);
}

void AudioDisplay::contextMenuEvent(QContextMenuEvent *event)
{
    showEngineMenu(m_session, this, event->globalPos());
}
