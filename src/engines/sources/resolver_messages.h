#pragma once
// The Chinese texts source resolution shows in an engine's status line: those that name the
// address refused, and the metafile fetch's, each the text of its cause.

#include "failure_cause.h"

#include <QNetworkReply>
#include <QString>

namespace ResolverMessage {

QString refused(const QString &address);        // 拒绝播放：不支持的地址 ...
QString invalid(const QString &address);        // 拒绝播放：无效的地址 ...
QString redirectRefused(const QString &target); // 拒绝跳转：不支持的地址 ...

QString timedOut();
QString tooSlow();
QString network(QNetworkReply::NetworkError error);
QString httpStatus(int status);
QString tooManyRedirects();
QString redirectLoop();
QString playlistTooLarge();

} // namespace ResolverMessage
