/*
 * Reads each media file of the plan and converts it to the form its server needs: decoded speech,
 * raw MP3, a parsed ASF stream or RealMedia bytes with packet times. Loading stops at the first
 * file that is missing or rejected, and the error names its path.
 */
#include "media_library.h"

#include "realmedia_times.h"
#include "wave_file.h"

#include <QDir>
#include <QFile>

bool MediaLibrary::load(const StationPlan &plan, const QString &folder, QString *error)
{
    m_media.clear();
    const QDir dir(folder);
    // Entries are stored in plan order, because routes use the same index for plan.media and for
    // this library.
    for (const Media &media : plan.media) {
        const QString path = dir.filePath(mediaFileName(media));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("missing media %1 (build the sonfel-stations-media target)")
                         .arg(path);
            return false;
        }
        const QByteArray bytes = file.readAll();
        QString why;
        LoadedMedia loaded;
        switch (media.format) {
        case MediaFormat::Speech:
            if (const std::optional<Pcm> pcm = readWave(bytes))
                loaded.voice = std::make_shared<const RtspVoice>(
                    RtspVoice{media.text, *pcm, media.toneHz, media.seconds, media.endless});
            else
                why = QStringLiteral("not a mono 16-bit WAV file");
            break;
        case MediaFormat::Mp3:
            loaded.bytes = bytes;
            if (bytes.isEmpty())
                why = QStringLiteral("empty");
            break;
        case MediaFormat::WmaAsf:
        case MediaFormat::WmvAsf:
            loaded.asf = asfStream(bytes, &why);
            break;
        case MediaFormat::RealAudio:
            loaded.bytes = withPacketTimes(bytes, &why).value_or(QByteArray());
            break;
        }
        // A filled-in reason is the only failure signal checked, so a new format must set it to
        // have a file refused.
        if (!why.isEmpty()) {
            *error = QStringLiteral("%1: %2").arg(path, why);
            return false;
        }
        m_media.push_back(std::move(loaded));
    }
    return true;
}
