#include "stream_options.h"

#include "scheme_table.h"

namespace {

// FFmpeg indexes every keyframe it reads for seeking, up to 1 MiB per stream by default: a live
// MP3 stream grew by 50 KiB a minute for twenty minutes (heaptrack: av_add_index_entry). Once
// full, the index is thinned to every other entry, so it still spans a long file for seeking.
constexpr int IndexBytes = 64 * 1024;

} // namespace

StreamOptions streamOptionsFor(const QString &url, int timeoutMs)
{
    // An unknown scheme may open nothing at all ("none" is no protocol of FFmpeg's).
    const SchemeRow *row = schemeRow(schemeOf(url));
    const QString protocols = QLatin1String(row ? row->protocols : "none");
    const QString demuxer = QLatin1String(row ? row->demuxer : "");
    // mpv reads a bracketed value whole, commas and all.
    const QString allowed = QStringLiteral("protocol_whitelist=[%1]").arg(protocols);
    return {QStringLiteral("timeout=%1,%2").arg(qint64(timeoutMs) * 1000).arg(allowed),
            QStringLiteral("indexmem=%1,").arg(IndexBytes) + demuxer + allowed,
            QLatin1String(row ? row->probeInfo : "auto"),
            QLatin1String(row ? row->analyzeSeconds : "0")};
}
