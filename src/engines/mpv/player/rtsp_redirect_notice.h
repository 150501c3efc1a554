#pragma once
// FFmpeg's RTSP client follows a redirect with a new connection and no limit, saying only
// "rtsp: Status 301: Redirecting to <address>", at its informational level, each time. The player
// counts these notices to bound a load's connections; the failure classifier tells a loop from a
// chain without end by their addresses.

#include <QByteArray>
#include <QByteArrayView>

// The address such a notice in mpv's log names (module "ffmpeg" or "ffmpeg/…", the text as mpv
// gives it), or an empty array for any other message.
QByteArray rtspRedirectTarget(QByteArrayView module, QByteArrayView text);
