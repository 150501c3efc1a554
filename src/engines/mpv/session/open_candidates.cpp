#include "open_candidates.h"

namespace {

// address with its scheme (everything before "://") replaced.
QString withScheme(const QString &address, int schemeLength, const char *scheme)
{
    return QLatin1String(scheme) + address.mid(schemeLength);
}

} // namespace

QStringList openCandidates(const QString &address)
{
    const int separator = address.indexOf(QLatin1String("://"));
    const QString scheme = separator > 0 ? address.left(separator).toLower() : QString();
    if (scheme == QLatin1String("mms"))
        return {withScheme(address, separator, "mmsh"), withScheme(address, separator, "mmst"),
                withScheme(address, separator, "rtsp")};
    if (scheme == QLatin1String("pnm"))
        return {withScheme(address, separator, "rtsp")};
    return {address};
}
