/*
 * Builds the buttons, slider and context menu that drive a playback session, and maps keys to the
 * same session calls. User input goes straight to the session. Mute and volume come back through
 * audioControlsChanged, while the play/pause button changes only when its owner passes a status to
 * showPlayPause. Widgets updated from the session block their own signals meanwhile, so a report
 * is not sent back as a new command.
 */
#include "engine_controls.h"

#include "accessible_text.h"
#include "control_icons.h"
#include "playback_session.h"
#include "status_text.h"

#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

namespace {

QToolButton *makeButton(QWidget *parent, ControlIcon icon, const QString &tip, const QString &name)
{
    // The parent owns the button; callers get a plain pointer they must not delete while the
    // parent still uses it.
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(controlIcon(icon));
    button->setIconSize(QSize(12, 12));
    button->setToolTip(tip);
    accessibleText::setName(button, tip);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setFixedSize(22, 20);
    return button;
}

} // namespace

void togglePlay(PlaybackSession *session)
{
    session->togglePlay();
}

QToolButton *makePlayPauseButton(PlaybackSession *session, QWidget *parent)
{
    QToolButton *button =
        makeButton(parent, ControlIcon::Play, QStringLiteral("播放"), QStringLiteral("playPause"));
    // The button is the connection's context, so the connection ends with it. The session is
    // captured as a bare pointer and must outlive any click.
    QObject::connect(button, &QToolButton::clicked, button, [session] { togglePlay(session); });
    return button;
}

void showPlayPause(QToolButton *button, const PlaybackStatus &status)
{
    const bool underway = isUnderway(status.state);
    // The label names what a click will do, not the present state: 暂停 while underway, 播放
    // otherwise.
    const QString action = underway ? QStringLiteral("暂停") : QStringLiteral("播放");
    // The button a listener is on tells the engine's state as it changes.
    accessibleText::setDescription(button, stateText(status));
    // Status comes several times a second: change the icon only when the action does (the
    // tooltip names the action shown), so the button is not repainted each time.
    if (button->toolTip() == action)
        return;
    button->setIcon(controlIcon(underway ? ControlIcon::Pause : ControlIcon::Play));
    button->setToolTip(action);
    accessibleText::setName(button, action);
}

QToolButton *makeStopButton(PlaybackSession *session, QWidget *parent)
{
    QToolButton *button =
        makeButton(parent, ControlIcon::Stop, QStringLiteral("停止"), QStringLiteral("stop"));
    QObject::connect(button, &QToolButton::clicked, button, [session] { session->stop(); });
    return button;
}

QToolButton *makeMuteButton(PlaybackSession *session, QWidget *parent)
{
    QToolButton *button =
        makeButton(parent, ControlIcon::Volume, QStringLiteral("静音"), QStringLiteral("mute"));
    button->setCheckable(true);
    QObject::connect(button, &QToolButton::toggled, button,
                     [session](bool muted) { session->setMuted(muted); });
    QObject::connect(
        session, &PlaybackSession::audioControlsChanged, button, [button](int, bool muted) {
            // Without the blocker setChecked would emit toggled, and the session's own report
            // would call setMuted again.
            const QSignalBlocker quiet(button);
            button->setChecked(muted);
            button->setIcon(controlIcon(muted ? ControlIcon::Muted : ControlIcon::Volume));
        });
    return button;
}

QSlider *makeVolumeSlider(PlaybackSession *session, QWidget *parent)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QStringLiteral("volume"));
    slider->setRange(0, 100);
    // Set before valueChanged is connected, so taking over the session's present volume does not
    // send it back as a command.
    slider->setValue(session->volume());
    slider->setFocusPolicy(Qt::StrongFocus);
    slider->setSingleStep(5);
    slider->setToolTip(QStringLiteral("音量"));
    accessibleText::setName(slider, QStringLiteral("音量"));
    accessibleText::setDescription(slider, accessibleText::percent(slider->value()));
    slider->setFixedWidth(44);
    QObject::connect(slider, &QSlider::valueChanged, slider, [slider](int value) {
        accessibleText::setDescription(slider, accessibleText::percent(value));
    });
    QObject::connect(slider, &QSlider::valueChanged, slider,
                     [session](int value) { session->setVolume(value); });
    QObject::connect(session, &PlaybackSession::audioControlsChanged, slider,
                     [slider](int volume, bool) {
                         // The blocker silences both valueChanged handlers above, the one that
                         // calls setVolume and the one that updates the description; hence the
                         // description is set by hand below.
                         const QSignalBlocker quiet(slider);
                         slider->setValue(volume);
                         accessibleText::setDescription(slider, accessibleText::percent(volume));
                     });
    return slider;
}

bool handleEngineKey(PlaybackSession *session, QKeyEvent *event)
{
    // Ctrl+Space or Shift+Space is left to others; the keypad flag alone does not disqualify a
    // key.
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_MediaTogglePlayPause:
        togglePlay(session);
        return true;
    case Qt::Key_MediaPlay:
        session->play();
        return true;
    case Qt::Key_MediaPause:
        // With nothing underway the key does nothing, yet it still counts as handled and goes no
        // further.
        if (isUnderway(session->status().state))
            session->pause();
        return true;
    case Qt::Key_MediaStop:
        session->stop();
        return true;
    case Qt::Key_VolumeMute:
        session->setMuted(!session->muted());
        return true;
    default:
        return false;
    }
}

void showEngineMenu(PlaybackSession *session, QWidget *owner, const QPoint &globalPos)
{
    auto *menu = new QMenu(owner);
    // popup() returns at once, so the menu has to delete itself when it closes; otherwise each
    // opening would leave one more child on owner.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Read once at opening: the enabled entries do not follow a state that changes while the menu
    // is up.
    const PlaybackState state = session->status().state;
    menu->addAction(QStringLiteral("播放"), [session] { session->play(); })
        ->setEnabled(!isUnderway(state));
    menu->addAction(QStringLiteral("暂停"), [session] { session->pause(); })
        ->setEnabled(isUnderway(state));
    // A paused session is not underway but can still be stopped, so it is allowed separately.
    menu->addAction(QStringLiteral("停止"), [session] { session->stop(); })
        ->setEnabled(isUnderway(state) || state == PlaybackState::Paused);
    menu->addSeparator();
    QAction *mute =
        menu->addAction(QStringLiteral("静音"), [session](bool on) { session->setMuted(on); });
    mute->setCheckable(true);
    // setChecked does not emit triggered, so showing the present mute state calls nothing on the
    // session.
    mute->setChecked(session->muted());
    // The volume is read when the entry is chosen, not when the menu opens: at 50 it asks for 60.
    menu->addAction(QStringLiteral("音量增大"),
                    [session] { session->setVolume(session->volume() + 10); });
    menu->addAction(QStringLiteral("音量减小"),
                    [session] { session->setVolume(session->volume() - 10); });
    menu->popup(globalPos); // not exec(): the GUI thread never waits
}
