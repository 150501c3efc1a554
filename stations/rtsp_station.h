#pragma once
// One RTSP server at one host and port (GStreamer's RTSP server on the default GLib main
// context, which Qt's event loop runs). Every mount plays its own voice as Opus.

#include "station_plan.h"
#include "wave_file.h"

#include <QHash>
#include <QString>

#include <memory>

typedef struct _GstRTSPServer GstRTSPServer;

struct RtspVoice {
    QString title; // the session name players show
    Pcm speech;
    int toneHz = 0;
    int seconds = 0; // length when played once
    bool endless = true;
};

// What a mount's description tells of it beyond its streams.
struct RtspDescription {
    QByteArray title; // the session name
    int seconds = 0;  // a song's length; 0 for a broadcast
};

class RtspStation {
public:
    RtspStation(const QString &host, int port);
    ~RtspStation();
    RtspStation(const RtspStation &) = delete;
    RtspStation &operator=(const RtspStation &) = delete;

    void mount(const QByteArray &path, std::shared_ptr<const RtspVoice> voice);
    // Binds and starts serving; false with the reason on failure.
    bool listen(QString *error);

private:
    QString m_host;
    int m_port;
    // Descriptions by mount path. Shared with every client's message handler, which runs on
    // streaming threads and may outlive this station while the process shuts down.
    std::shared_ptr<QHash<QByteArray, RtspDescription>> m_descriptions =
        std::make_shared<QHash<QByteArray, RtspDescription>>();
    GstRTSPServer *m_server = nullptr;
    unsigned m_source = 0;
};
