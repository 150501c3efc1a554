#include "resolver_messages.h"

namespace ResolverMessage {

// Addresses are cut short: the status line is small.
static QString shown(const QString &address)
{
    constexpr qsizetype kLongest = 60;
    return address.size() <= kLongest ? address : address.left(kLongest - 1) + QChar(0x2026);
}

QString refused(const QString &address)
{
    return QStringLiteral("拒绝播放：不支持的地址 %1").arg(shown(address));
}
QString invalid(const QString &address)
{
    return QStringLiteral("拒绝播放：无效的地址 %1").arg(shown(address));
}
QString redirectRefused(const QString &target)
{
    return QStringLiteral("拒绝跳转：不支持的地址 %1").arg(shown(target));
}

static FailureCause networkCause(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return FailureCause::ConnectionRefused;
    case QNetworkReply::RemoteHostClosedError:
        return FailureCause::ConnectionClosed;
    case QNetworkReply::HostNotFoundError:
        return FailureCause::HostNotFound;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // what a transfer timeout reports
        return FailureCause::TimedOut;
    case QNetworkReply::UnknownContentError: // Qt's word for a body it cannot inflate
        return FailureCause::UndecodableBody;
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::InsecureRedirectError:
        return FailureCause::TlsFailed;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return FailureCause::ProxyFailed;
    default:
        return FailureCause::NetworkError;
    }
}

QString timedOut()
{
    return causeText(FailureCause::TimedOut);
}
QString tooSlow()
{
    return causeText(FailureCause::TooSlow);
}
QString network(QNetworkReply::NetworkError error)
{
    return causeText(networkCause(error));
}
QString httpStatus(int status)
{
    return causeText(causeOfStatusCode(status));
}
QString tooManyRedirects()
{
    return causeText(FailureCause::TooManyRedirects);
}
QString redirectLoop()
{
    return causeText(FailureCause::RedirectLoop);
}
QString playlistTooLarge()
{
    return causeText(FailureCause::PlaylistTooLarge);
}

} // namespace ResolverMessage
