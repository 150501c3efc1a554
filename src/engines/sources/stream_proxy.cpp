#include "stream_proxy.h"

#include <QList>

namespace {

// no_proxy as FFmpeg reads it: names separated by commas or blanks; "*" matches every host;
// a name matches the host itself and its subdomains, with or without a leading dot.
bool listedInNoProxy(const QString &host, const QByteArray &noProxy)
{
    const QString list = QString::fromLatin1(noProxy).replace(QLatin1Char(','), QLatin1Char(' '));
    for (QString name : list.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (name == QLatin1String("*"))
            return true;
        if (name.startsWith(QLatin1Char('.')))
            name.remove(0, 1);
        if (host.compare(name, Qt::CaseInsensitive) == 0 ||
            host.endsWith(QLatin1Char('.') + name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

QNetworkProxy streamProxyFor(const QUrl &url, const QByteArray &httpProxy,
                             const QByteArray &noProxy)
{
    const QUrl proxy(QString::fromLatin1(httpProxy));
    // FFmpeg only takes an http:// proxy; anything else means a direct connection.
    if (httpProxy.isEmpty() || !proxy.isValid() || proxy.scheme() != QLatin1String("http") ||
        proxy.host().isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    if (listedInNoProxy(url.host(), noProxy))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(QNetworkProxy::HttpProxy, proxy.host(), quint16(proxy.port(80)),
                         proxy.userName(), proxy.password());
}

QNetworkProxy streamProxyFor(const QUrl &url)
{
    return streamProxyFor(url, qgetenv("http_proxy"), qgetenv("no_proxy"));
}
