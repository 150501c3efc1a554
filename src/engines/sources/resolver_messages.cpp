#include "resolver_messages.h"

namespace ResolverMessage {

// Addresses are cut short: the status line is small.
static QString shown(const QString &address)
{
    constexpr qsizetype kLongest = 60;
    return address.size() <= kLongest ? address : address.left(kLongest - 1) + QChar(0x2026);
}

QString timedOut()
{
    return QStringLiteral("连接超时");
}
QString tooSlow()
{
    return QStringLiteral("服务器响应太慢");
}

QString network(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("连接被拒绝");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("服务器断开了连接");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("找不到服务器");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // what a transfer timeout reports
        return timedOut();
    case QNetworkReply::UnknownContentError: // Qt's word for a body it cannot inflate
        return QStringLiteral("服务器发来的内容无法解压");
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("安全连接失败");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("代理服务器错误");
    default:
        return QStringLiteral("网络错误");
    }
}

QString httpStatus(int status)
{
    return QStringLiteral("服务器错误 %1").arg(status);
}
QString tooManyRedirects()
{
    return QStringLiteral("重定向次数过多");
}
QString redirectLoop()
{
    return QStringLiteral("重定向循环");
}
QString redirectRefused(const QString &target)
{
    return QStringLiteral("拒绝跳转：不支持的地址 %1").arg(shown(target));
}
QString emptyPlaylist()
{
    return QStringLiteral("播放列表为空");
}
QString nestedTooDeep()
{
    return QStringLiteral("播放列表嵌套过深");
}
QString playlistLoop()
{
    return QStringLiteral("播放列表循环引用");
}
QString playlistTooLarge()
{
    return QStringLiteral("播放列表过大（超过 1 MiB）");
}
QString refused(const QString &address)
{
    return QStringLiteral("拒绝播放：不支持的地址 %1").arg(shown(address));
}
QString invalid(const QString &address)
{
    return QStringLiteral("拒绝播放：无效的地址 %1").arg(shown(address));
}
QString noAddress()
{
    return QStringLiteral("没有地址");
}

} // namespace ResolverMessage
