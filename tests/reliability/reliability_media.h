#pragma once
// Test media made with the installed encoder.

#include <QByteArray>

namespace ReliabilityMedia {

// A tone of hz for seconds as a 128 kbit/s MP3 without a length header, as a live stream
// sends it; empty when ffmpeg fails.
QByteArray toneMp3(int hz, double seconds);

} // namespace ReliabilityMedia
