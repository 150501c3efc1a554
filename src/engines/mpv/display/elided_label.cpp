/*
 * Keeps the parts of a line of text and lays them out again through fitStatusLine on each resize,
 * while the tooltip and accessible description carry the unshortened text.
 */
#include "elided_label.h"

#include "accessible_text.h"
#include "status_text.h"

#include <QFontMetrics>
#include <QTextDocument>

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString &text)
{
    setParts(QStringList{text}, 0);
}

void ElidedLabel::setParts(const QStringList &parts, int shortenable)
{
    // Repeated status updates with the same parts stop here, without a new layout or tooltip.
    if (parts == m_parts && shortenable == m_shortenable)
        return;
    QStringList shown = parts;
    shown.removeAll(QString());
    const QString text = shown.join(QStringLiteral(" · "));
    // The list is kept with its empty parts, because shortenable is an index into it.
    m_parts = parts;
    m_shortenable = shortenable;
    m_fullText = text;
    setPlainToolTip(text);
    refresh();
}

void ElidedLabel::setPlainToolTip(const QString &text)
{
    setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
    accessibleText::setDescription(this, text);
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the label below its text.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void ElidedLabel::refresh()
{
    setText(fitStatusLine(m_parts, fontMetrics(), width(), m_shortenable));
}
