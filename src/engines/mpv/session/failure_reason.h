#pragma once
// Why a stream could not be played, from what mpv and FFmpeg said about its load.

#include "failure_cause.h"

#include <QStringList>

// mpvError is an mpv error code (0 when none); log the lines mpv logged about the load.
FailureCause classifyFailure(int mpvError, const QStringList &log);
