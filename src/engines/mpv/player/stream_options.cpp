#include "stream_options.h"

#include <QUrl>

namespace {

struct SchemeProtocols {
    const char *scheme;
    const char *protocols; // FFmpeg's protocol names, as protocol_whitelist takes them
    const char *demuxer;   // extra demuxer options
};

// HLS segments and keys stay on http(s); MMS over HTTP rides on http; RTSP interleaves its
// media on the control connection.
constexpr SchemeProtocols protocolTable[] = {
    {"http", "http,https,tls,tcp,crypto,httpproxy", ""},
    {"https", "http,https,tls,tcp,crypto,httpproxy", ""},
    {"mmsh", "mmsh,http,tcp", ""},
    {"mmst", "mmst,tcp", ""},
    {"rtsp", "rtsp,tcp", "rtsp_transport=tcp,"},
};

// FFmpeg indexes every keyframe it reads for seeking, up to 1 MiB per stream by default: a live
// MP3 stream grew by 50 KiB a minute for twenty minutes (heaptrack: av_add_index_entry). Once
// full, the index is thinned to every other entry, so it still spans a long file for seeking.
constexpr int IndexBytes = 64 * 1024;

} // namespace

StreamOptions streamOptionsFor(const QString &url, int timeoutMs)
{
    const QString scheme = QUrl(url).scheme().toLower();
    // An unknown scheme may open nothing at all ("none" is no protocol of FFmpeg's).
    QString protocols = QStringLiteral("none");
    QString demuxer;
    for (const SchemeProtocols &entry : protocolTable) {
        if (scheme == QLatin1String(entry.scheme)) {
            protocols = QLatin1String(entry.protocols);
            demuxer = QLatin1String(entry.demuxer);
        }
    }
    // mpv reads a bracketed value whole, commas and all.
    const QString allowed = QStringLiteral("protocol_whitelist=[%1]").arg(protocols);
    return {QStringLiteral("timeout=%1,%2").arg(qint64(timeoutMs) * 1000).arg(allowed),
            QStringLiteral("indexmem=%1,").arg(IndexBytes) + demuxer + allowed};
}
