#pragma once
// Metafiles are fetched through the proxy FFmpeg uses for the streams they lead to: the one
// named by the http_proxy variable (for https too), unless no_proxy lists the host. Qt's own
// system lookup would ask the desktop's proxy settings and PAC scripts instead, which the
// streams never follow, and which costs several milliseconds on the first fetch.

#include <QByteArray>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QUrl>

// The proxy for url under these variable values: NoProxy when none applies.
QNetworkProxy streamProxyFor(const QUrl &url, const QByteArray &httpProxy,
                             const QByteArray &noProxy);

class StreamProxyFactory final : public QNetworkProxyFactory {
public:
    StreamProxyFactory(); // reads http_proxy and no_proxy once
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;

private:
    QByteArray m_httpProxy;
    QByteArray m_noProxy;
};
