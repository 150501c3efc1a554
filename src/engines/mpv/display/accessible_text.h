#pragma once
// What a screen reader is told of an engine's display: each control's name says what it does,
// values come with their unit, and every text is plain (a widget's tooltip would otherwise be
// read out as its description, markup and all). A text is set only when it changes, since each
// change is an event the reader hears.

#include <QString>

class QWidget;

namespace accessibleText {

void setName(QWidget *widget, const QString &name);
// Qt reads the tooltip where the description is empty: a widget with a tooltip in markup
// needs a description whenever it has a tooltip.
void setDescription(QWidget *widget, const QString &plainText);

// "50%", for the volume.
QString percent(int value);
// "已播放 12 秒，共 90 秒", for the seek bar.
QString secondsOf(int elapsed, int length);

} // namespace accessibleText
