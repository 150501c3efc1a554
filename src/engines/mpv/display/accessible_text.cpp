/*
 * Sets a widget's accessible texts after comparing them with the present ones, and words the
 * values read out for it.
 */
#include "accessible_text.h"

#include <QWidget>

namespace accessibleText {

void setName(QWidget *widget, const QString &name)
{
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name); // tells the reader: NameChanged
}

void setDescription(QWidget *widget, const QString &plainText)
{
    if (widget->accessibleDescription() != plainText)
        widget->setAccessibleDescription(plainText); // DescriptionChanged
}

QString percent(int value)
{
    return QStringLiteral("%1%").arg(value);
}

QString secondsOf(int elapsed, int length)
{
    // Each arg() fills the lowest marker left, so elapsed must come before length.
    return QStringLiteral("已播放 %1 秒，共 %2 秒").arg(elapsed).arg(length);
}

} // namespace accessibleText
