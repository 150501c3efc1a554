#include "scheme_table.h"

#include <array>

namespace {

// HLS segments and keys stay on http(s); MMS over HTTP rides on http; RTSP interleaves its
// media on the control connection, so that no socket listens. mms:// is tried as MMS over
// HTTP, then over TCP, then RTSP, as the old players rolled over; pnm:// is reached as RTSP.
// Schemes that are only rolled over are never handed to FFmpeg: they may open nothing.
// Live streams arrive in real time, so probing is most of their start. An ASF header declares
// its streams: MMS skips the probe (WMV 2.4-3.1 s -> 185 ms). What http carries is unknown
// until read, and raw ADTS AAC or MPEG audio declare nothing: unprobed, ADTS has no timestamps
// at all, so http probes for a tenth of a second (paced MP3 600 -> 200 ms). RTSP's SDP names
// the payload but not its clock: MP3 over RTP unprobed opens the output at 90 kHz.
const std::array<SchemeRow, 7> &table()
{
    static const std::array<SchemeRow, 7> rows{{
        {"http",
         true,
         {"http"},
         "http,https,tls,tcp,crypto,httpproxy",
         "",
         false,
         80,
         "auto",
         "0.1"},
        {"https",
         true,
         {"https"},
         "http,https,tls,tcp,crypto,httpproxy",
         "",
         false,
         443,
         "auto",
         "0.1"},
        {"rtsp", false, {"rtsp"}, "rtsp,tcp", "rtsp_transport=tcp,", true, 554, "auto", "0.1"},
        {"mms", false, {"mmsh", "mmst", "rtsp"}, "none", "", true, 1755, "auto", "0"},
        {"mmsh", false, {"mmsh"}, "mmsh,http,tcp", "", true, 80, "nostreams", "0"},
        {"mmst", false, {"mmst"}, "mmst,tcp", "", true, 1755, "nostreams", "0"},
        {"pnm", false, {"rtsp"}, "none", "", true, 7070, "auto", "0"},
    }};
    return rows;
}

} // namespace

const SchemeRow *schemeRow(QStringView scheme)
{
    for (const SchemeRow &row : table())
        if (scheme.compare(QLatin1String(row.scheme), Qt::CaseInsensitive) == 0)
            return &row;
    return nullptr;
}

QString schemeOf(const QString &address)
{
    const qsizetype separator = address.indexOf(QLatin1String("://"));
    return separator > 0 ? address.left(separator).toLower() : QString();
}

int defaultPortOf(QStringView scheme)
{
    const SchemeRow *row = schemeRow(scheme);
    return row ? row->defaultPort : -1;
}
