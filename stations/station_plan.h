#pragma once
// What the station simulator serves, derived from the three catalogues and a slot table:
// every server (host, port, protocol), every path on it, and every piece of media behind them.

#include "catalogue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// How a piece of media is made and stored in the media folder.
enum class MediaFormat {
    Speech,    // espeak-ng WAV only; the RTSP server mixes the tone and loops it itself
    Mp3,       // CBR MP3 loop for Shoutcast-style streams
    WmaAsf,    // ASF with WMA audio, looped live by the MMS server
    WmvAsf,    // ASF with WMV video and WMA audio, looped live by the MMS server
    RealAudio, // RealMedia file with RealAudio 14.4, played once
};

struct Media {
    QString id; // file stem in the media folder
    MediaFormat format;
    QString text;        // spoken, drawn on the picture, and the stream's title
    int toneHz = 0;      // the stream's own tone under the voice
    int seconds = 0;     // clip length; 0 for a speech clip that the server repeats
    bool endless = true; // live: looped for ever; otherwise played once to the end
};

enum class Content {
    RealMetafile, // .ram, .rpm, /ramgen/…, the album page
    PlsMetafile,
    AsxMetafile,
    RealMediaFile, // http download of a .rm
    IcyStream,     // Shoutcast-style live MP3 with ICY titles
    MmsStream,     // MMS over HTTP (and TCP) live ASF
    RtspStream,
};

struct Route {
    QByteArray path; // raw UTF-8 bytes, query included, exactly as clients ask for it
    Content content;
    QByteArray body; // metafiles only
    int media = -1;  // index into StationPlan::media for streams and files
};

enum class Protocol { Http, Rtsp, Mmst }; // Mmst: MMS over TCP

struct Endpoint {
    Protocol protocol;
    QString host;
    int port = 0;
    std::vector<Route> routes;
};

struct StationPlan {
    std::vector<Endpoint> endpoints;
    std::vector<Media> media;
    QStringList problems; // catalogue addresses the simulator cannot serve

    const Route *find(Protocol protocol, const QString &host, int port,
                      const QByteArray &path) const;
};

StationPlan stationPlan(const ServerSlotTable &slotTable);

// The media list as the media script reads it: one TAB-separated line per piece of media
// (id, format, seconds, tone, endless, text).
QByteArray mediaPlanText(const StationPlan &plan);

QString mediaFileName(const Media &media);
