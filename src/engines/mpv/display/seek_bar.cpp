/*
 * Turns drags, keys and groove clicks into seeks in whole seconds, and follows the playback
 * position between them. showPlace feeds it range and value from each status; a drag seeks once,
 * on release, while other moves seek at once. Setting the value from a status never seeks, since
 * no seek hangs on valueChanged.
 */
#include "seek_bar.h"

#include "accessible_text.h"
#include "playback_session.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

SeekBar::SeekBar(PlaybackSession *session, QWidget *parent)
    : QSlider(Qt::Horizontal, parent), m_session(session)
{
    setObjectName(QStringLiteral("seek"));
    setToolTip(QStringLiteral("进度"));
    accessibleText::setName(this, QStringLiteral("进度"));
    connect(this, &QSlider::valueChanged, this, [this](int value) {
        accessibleText::setDescription(this, accessibleText::secondsOf(value, maximum()));
    });
    setFocusPolicy(Qt::StrongFocus);
    setSingleStep(5);
    setPageStep(30);
    hide();
    connect(this, &QSlider::sliderReleased, this, [this] { m_session->seek(value()); });
    // Keys and clicks beside the handle: the position is already the new one, the value not yet.
    connect(this, &QSlider::actionTriggered, this, [this](int action) {
        // Dragging raises SliderMove at each step; seeking on those would flood the session, so
        // the release handler does it.
        if (action != SliderMove)
            m_session->seek(sliderPosition());
    });
}

void SeekBar::showPlace(const PlaybackStatus &status)
{
    setVisible(status.canSeek);
    // While the handle is held, status updates must not pull it from under the pointer.
    if (status.canSeek && !isSliderDown()) {
        setRange(0, int(status.length));
        setValue(int(status.elapsed));
        // A new maximum with an unchanged value emits no valueChanged, so the description is
        // refreshed here too.
        accessibleText::setDescription(this, accessibleText::secondsOf(value(), maximum()));
    }
}

void SeekBar::mousePressEvent(QMouseEvent *event)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    if (event->button() != Qt::LeftButton || handle.contains(event->position().toPoint())) {
        QSlider::mousePressEvent(event);
        return;
    }
    // A click on the groove goes where it was clicked, not a page towards it.
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    // The handle's left edge travels this far, and the click is taken as its centre. With a 200
    // pixel groove at 0, a 10 pixel handle and a range of 0 to 60, a click at 100 gives 95 of 190,
    // so 30.
    const int span = groove.width() - handle.width();
    const int at = int(event->position().x()) - groove.x() - handle.width() / 2;
    const int target = QStyle::sliderValueFromPosition(minimum(), maximum(), at, span);
    setFocus(Qt::MouseFocusReason);
    setSliderPosition(target);
    // setSliderPosition raises only SliderMove, which the action handler skips, so the seek is
    // made here.
    m_session->seek(target);
    event->accept();
}
