#pragma once
// The short Chinese texts source resolution shows in an engine's status line.

#include <QNetworkReply>
#include <QString>

namespace ResolverMessage {

QString timedOut(); // 连接超时
QString tooSlow();  // 服务器响应太慢
QString network(QNetworkReply::NetworkError error);
QString httpStatus(int status); // 服务器错误 404
QString tooManyRedirects();
QString redirectLoop();
QString redirectRefused(const QString &target);
QString emptyPlaylist();
QString nestedTooDeep();
QString playlistLoop();
QString playlistTooLarge();
QString refused(const QString &address); // 拒绝播放：不支持的地址 ...
QString invalid(const QString &address);
QString noAddress();

} // namespace ResolverMessage
