#pragma once
// Metafiles are fetched through the proxy FFmpeg uses for the streams they lead to: the one
// named by the http_proxy variable (for https too, as FFmpeg's TLS does), unless no_proxy lists
// the host. The desktop's proxy settings and PAC scripts are not asked: the streams never
// follow them.

#include <QByteArray>
#include <QNetworkProxy>
#include <QUrl>

// The proxy for url under these variable values: NoProxy when none applies.
QNetworkProxy streamProxyFor(const QUrl &url, const QByteArray &httpProxy,
                             const QByteArray &noProxy);

// The same, from the process's environment as it is now.
QNetworkProxy streamProxyFor(const QUrl &url);
