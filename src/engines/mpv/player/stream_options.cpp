#include "stream_options.h"

#include <QUrl>

namespace {

struct SchemeProtocols {
    const char *scheme;
    const char *protocols; // FFmpeg's protocol names, as protocol_whitelist takes them
    const char *demuxer;   // extra demuxer options
    const char *probeInfo;
    const char *analyzeSeconds;
};

// HLS segments and keys stay on http(s); MMS over HTTP rides on http; RTSP interleaves its
// media on the control connection.
// Live streams arrive in real time, so probing is most of their start. An ASF header declares
// its streams: MMS skips the probe (WMV 2.4-3.1 s -> 185 ms). What http carries is unknown
// until read, and raw ADTS AAC or MPEG audio declare nothing: without a probe ADTS has no
// timestamps at all, so http probes for a tenth of a second (paced MP3 600 -> 200 ms). RTSP's
// SDP names the payload but not its clock: MP3 over RTP unprobed opens the output at 90 kHz.
constexpr SchemeProtocols protocolTable[] = {
    {"http", "http,https,tls,tcp,crypto,httpproxy", "", "auto", "0.1"},
    {"https", "http,https,tls,tcp,crypto,httpproxy", "", "auto", "0.1"},
    {"mmsh", "mmsh,http,tcp", "", "nostreams", "0"},
    {"mmst", "mmst,tcp", "", "nostreams", "0"},
    {"rtsp", "rtsp,tcp", "rtsp_transport=tcp,", "auto", "0.1"},
};

} // namespace

StreamOptions streamOptionsFor(const QString &url, int timeoutMs)
{
    const QString scheme = QUrl(url).scheme().toLower();
    // An unknown scheme may open nothing at all ("none" is no protocol of FFmpeg's).
    const SchemeProtocols *found = nullptr;
    for (const SchemeProtocols &entry : protocolTable)
        if (scheme == QLatin1String(entry.scheme))
            found = &entry;
    const QString protocols = QLatin1String(found ? found->protocols : "none");
    // mpv reads a bracketed value whole, commas and all.
    const QString allowed = QStringLiteral("protocol_whitelist=[%1]").arg(protocols);
    return {QStringLiteral("timeout=%1,%2").arg(qint64(timeoutMs) * 1000).arg(allowed),
            QLatin1String(found ? found->demuxer : "") + allowed,
            QLatin1String(found ? found->probeInfo : "auto"),
            QLatin1String(found ? found->analyzeSeconds : "0")};
}
