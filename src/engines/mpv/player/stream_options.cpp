#include "stream_options.h"

#include "scheme_table.h"

StreamOptions streamOptionsFor(const QString &url, int timeoutMs)
{
    // An unknown scheme may open nothing at all ("none" is no protocol of FFmpeg's).
    const SchemeRow *row = schemeRow(schemeOf(url));
    const QString protocols = QLatin1String(row ? row->protocols : "none");
    const QString demuxer = QLatin1String(row ? row->demuxer : "");
    // mpv reads a bracketed value whole, commas and all.
    const QString allowed = QStringLiteral("protocol_whitelist=[%1]").arg(protocols);
    return {QStringLiteral("timeout=%1,%2").arg(qint64(timeoutMs) * 1000).arg(allowed),
            demuxer + allowed, QLatin1String(row ? row->probeInfo : "auto"),
            QLatin1String(row ? row->analyzeSeconds : "0")};
}
