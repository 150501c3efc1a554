#pragma once
// A real RTSP server on 127.0.0.1 (GStreamer's RTSP server library) whose mounts play a live
// tone as Opus, or what a pipeline makes. It runs on GLib's default main context, which Qt's event
// loop drives.

#include <QByteArray>

typedef struct _GstRTSPServer GstRTSPServer;

class RtspTestServer {
public:
    RtspTestServer();
    ~RtspTestServer();
    RtspTestServer(const RtspTestServer &) = delete;
    RtspTestServer &operator=(const RtspTestServer &) = delete;

    // path is matched byte for byte, as FFmpeg sends it: UTF-8, colons kept.
    void mountTone(const QByteArray &path, int hz);
    // A mount serving what a gst-launch description makes; its payloader is named pay0.
    void mountPipeline(const QByteArray &path, const QByteArray &launch);
    // Listens at port (0: one the system picks); false when it cannot.
    bool listen(quint16 port = 0);
    quint16 port() const;

private:
    GstRTSPServer *m_server;
    unsigned m_source = 0;
};
