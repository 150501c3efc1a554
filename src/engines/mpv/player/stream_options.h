#pragma once
// What FFmpeg may open for one address: a protocol allow-list by the address's scheme, so that
// nothing a server sends (an SDP description, a playlist, a redirect) reaches a protocol the
// address did not name, and RTSP over its own TCP connection, so that no socket listens.
// Also how much of the stream is probed before it plays, by what the scheme's container says.

#include <QString>

struct StreamOptions {
    QString stream;         // mpv's stream-lavf-o: how the stream is opened
    QString demuxer;        // mpv's demuxer-lavf-o: what the demuxer may open in turn
    QString probeInfo;      // mpv's demuxer-lavf-probe-info
    QString analyzeSeconds; // mpv's demuxer-lavf-analyzeduration ("0": FFmpeg's own)
};

// For an address mpv is about to open; timeoutMs is FFmpeg's socket timeout.
StreamOptions streamOptionsFor(const QString &url, int timeoutMs);
