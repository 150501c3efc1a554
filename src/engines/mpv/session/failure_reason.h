#pragma once
// Why a stream could not be played, in words the listener reads in the engine's display.

#include <QString>

// mpvError is an mpv error code (0 when none); log what mpv logged about the load.
QString failureReason(int mpvError, const QString &log);

// What failureReason says when neither the error nor the log tells more.
QString unexplainedFailure();
