/*
 * Has ffmpeg synthesise a sine wave and write the MP3 to its standard output, so no temporary file
 * is needed.
 */
#include "reliability_media.h"

#include <QProcess>
#include <QtDebug>

namespace ReliabilityMedia {

QByteArray toneMp3(int hz, double seconds)
{
    QProcess ffmpeg;
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        {"-loglevel", "error", "-f", "lavfi", "-i",
         QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(hz).arg(seconds),
         "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0", "-f", "mp3", "-"});
    // A failed start or a run over 60 seconds also makes waitForFinished return false.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        qWarning().noquote() << "ffmpeg:" << ffmpeg.readAllStandardError();
        return {};
    }
    return ffmpeg.readAllStandardOutput();
}

} // namespace ReliabilityMedia
