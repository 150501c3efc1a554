#include "text_label.h"

TextLabel::TextLabel(const QString &name, const QString &text, QWidget *parent) : QLabel(parent)
{
    setObjectName(name);
    setTextFormat(Qt::PlainText);  // a station's name is shown as it is, never as markup
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setWordWrap(false);
    QLabel::setText(text);
}

Outcome NowPlayingLabelElement::setText(const QString &text)
{
    QLabel::setText(text);
    return {};
}
