#pragma once
// Why a load failed, named from what mpv and FFmpeg reported about it: mpv's error code and the
// fixed parts of their log lines (FFmpeg's "failed: <error>" tails, status lines, whitelist
// refusals, mpv's own verdicts), never from the text of an address inside a line.

#include "failure_cause.h"

#include <QStringList>

// mpvError is the error of mpv's end-file event (0 when none); log the lines logged about the
// load, oldest first, each "prefix: text" as mpv hands them over. The last line that explains
// the failure wins; mpv's error code speaks only when no line does.
FailureCause classifyFailure(int mpvError, const QStringList &log);

// True for FFmpeg's notice that an RTSP server sent the open elsewhere (logged at mpv's "v" level).
bool isRtspRedirect(const QString &line);
