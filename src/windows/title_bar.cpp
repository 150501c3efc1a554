/*
 * Draws a caption strip with minimise and close buttons and lets the window be dragged by it. The
 * constructor connects the buttons to the window and installs the bar as an event filter on it.
 * Caption changes arrive through that filter and activation changes through changeEvent, and both
 * schedule a repaint. paintEvent reads the title and the active state afresh, so the bar keeps no
 * copy of either.
 */
#include "title_bar.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

namespace {

constexpr int ButtonMargin = 3;

} // namespace

TitleBar::TitleBar(QWidget *window) : QWidget(window)
{
    setObjectName(QStringLiteral("titleBar"));
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Mid);
    setForegroundRole(QPalette::WindowText);
    m_minimise = addButton(QStringLiteral("minimise"), QStringLiteral("最小化"),
                           QStyle::SP_TitleBarMinButton);
    m_close =
        addButton(QStringLiteral("close"), QStringLiteral("关闭"), QStyle::SP_TitleBarCloseButton);
    connect(m_minimise, &QToolButton::clicked, window, &QWidget::showMinimized);
    connect(m_close, &QToolButton::clicked, window, &QWidget::close);
    // Text height plus 7 pixels above and below: a font 16 high gives a bar of 30, and resizeEvent
    // then makes buttons of 24.
    setFixedHeight(fontMetrics().height() + 2 * (ButtonMargin + 4));
    window->installEventFilter(this); // its caption
}

bool TitleBar::wanted()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QToolButton *TitleBar::addButton(const QString &name, const QString &text,
                                 QStyle::StandardPixmap icon)
{
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setIcon(style()->standardIcon(icon, nullptr, this));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus); // not in the window's tab order
    return button;
}

void TitleBar::resizeEvent(QResizeEvent *)
{
    // Laid out from the right edge: in a bar 300 wide and 30 high, close starts at 273 and
    // minimise at 246.
    const int side = height() - 2 * ButtonMargin;
    m_close->setGeometry(width() - ButtonMargin - side, ButtonMargin, side, side);
    m_minimise->setGeometry(m_close->x() - ButtonMargin - side, ButtonMargin, side, side);
}

void TitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool active = window()->isActiveWindow();
    painter.setPen(
        palette().color(active ? QPalette::Active : QPalette::Inactive, QPalette::WindowText));
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    // The caption runs from 8 pixels in to 4 pixels before the minimise button, so it depends on
    // the place resizeEvent gave that button.
    const QRect text = rect().adjusted(8, 0, -(width() - m_minimise->x()) - 4, 0);
    painter.drawText(
        text, Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(font).elidedText(window()->windowTitle(), Qt::ElideRight, text.width()));
}

void TitleBar::mousePressEvent(QMouseEvent *event)
{
    // The compositor moves the window; a double click asks nothing of it.
    if (event->button() == Qt::LeftButton && window()->windowHandle())
        window()->windowHandle()->startSystemMove();
}

void TitleBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange)
        update();
    QWidget::changeEvent(event);
}

bool TitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window() && event->type() == QEvent::WindowTitleChange)
        update();
    // The base filter returns false, so the window still handles the event itself.
    return QWidget::eventFilter(watched, event);
}
