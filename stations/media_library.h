#pragma once
// The simulator's media, loaded once at start from the media folder and shared by all clients.

#include "asf_stream.h"
#include "rtsp_station.h"
#include "station_plan.h"

#include <memory>
#include <optional>
#include <vector>

struct LoadedMedia {
    std::shared_ptr<const RtspVoice> voice; // speech clips
    QByteArray bytes;                       // MP3 loops and RealMedia files
    std::optional<AsfStream> asf;           // ASF streams
};

class MediaLibrary {
public:
    bool load(const StationPlan &plan, const QString &folder, QString *error);
    const LoadedMedia &operator[](int media) const { return m_media.at(std::size_t(media)); }

private:
    std::vector<LoadedMedia> m_media;
};
