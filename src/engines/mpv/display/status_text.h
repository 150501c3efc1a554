#pragma once
// The texts of an engine's display, kept short enough for a 201 x 49 pixel element.

#include "playback_status.h"

#include <QStringList>

class QFontMetrics;

// The connection state: 正在连接, 缓冲 45%, 正在播放, 重新连接 2, or why the stream failed.
QString stateText(const PlaybackStatus &status);
// "2/7" for a clip list, empty for a single clip.
QString clipPlaceText(const PlaybackStatus &status);
// m:ss, or h:mm:ss from an hour on.
QString elapsedText(double seconds);
// "已拒绝 2 个地址" when entries of the source were refused, else empty.
QString refusedText(const PlaybackStatus &status);

// The parts of a status line joined by " · " as far as they fit width: the first (the state)
// always whole, then each further part whole where it fits, others dropped. The part at
// shortenable (the title) gets the room the others leave, ending in "…" when enough of it still
// shows to be read.
QString fitStatusLine(const QStringList &parts, const QFontMetrics &metrics, int width,
                      int shortenable = -1);
