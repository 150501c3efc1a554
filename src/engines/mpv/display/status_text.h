#pragma once
// The texts of an engine's display, kept short enough for a 201 x 49 pixel element.

#include "playback_status.h"

// The connection state: 正在连接, 缓冲 45%, 正在播放, 重新连接 2, or why the stream failed.
QString stateText(const PlaybackStatus &status);
// "2/7" for a clip list, empty for a single clip.
QString clipPlaceText(const PlaybackStatus &status);
// m:ss, or h:mm:ss from an hour on.
QString elapsedText(double seconds);
// "已拒绝 2 个地址" when entries of the source were refused, else empty.
QString refusedText(const PlaybackStatus &status);
