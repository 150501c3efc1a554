/*
 * Maps failure causes to the text shown to the listener, and refusing status codes to causes.
 * problemText() takes the sentence from causeText() and appends the detail, if there is one, after
 * passing it through inertText() and isolated(). causeOfStatusCode() works at the other end, where
 * a reply is judged, and shares nothing with the two but the enum.
 */
#include "failure_cause.h"

#include "server_text.h"

QString causeText(FailureCause cause)
{
    // No default label, so that a compiler warning about unhandled enum values can point at a
    // cause added without a text.
    switch (cause) {
    case FailureCause::ConnectionRefused:
        return QStringLiteral("连接被拒绝");
    case FailureCause::HostNotFound:
        return QStringLiteral("找不到服务器");
    case FailureCause::NoRoute:
        return QStringLiteral("无法连接到服务器（网络不可达）");
    case FailureCause::TimedOut:
        return QStringLiteral("连接超时");
    case FailureCause::TooSlow:
        return QStringLiteral("服务器响应太慢");
    case FailureCause::ConnectionClosed:
        return QStringLiteral("服务器断开了连接");
    case FailureCause::ConnectionDropped:
        return QStringLiteral("连接中断");
    case FailureCause::TlsFailed:
        return QStringLiteral("安全连接失败");
    case FailureCause::ProxyFailed:
        return QStringLiteral("代理服务器错误");
    case FailureCause::AccessDenied:
        return QStringLiteral("服务器拒绝访问");
    case FailureCause::NotFound:
        return QStringLiteral("服务器上没有此节目");
    case FailureCause::ServerError:
        return QStringLiteral("服务器出错");
    case FailureCause::BadStatus:
        return QStringLiteral("服务器答复错误");
    case FailureCause::RedirectLoop:
        return QStringLiteral("重定向循环");
    case FailureCause::TooManyRedirects:
        return QStringLiteral("重定向次数过多");
    case FailureCause::ReplyTooLarge:
        return QStringLiteral("服务器发来的内容过大");
    case FailureCause::UndecodableBody:
        return QStringLiteral("服务器发来的内容无法解压");
    case FailureCause::UnsafeAddress:
        return QStringLiteral("已拒绝不安全的地址");
    case FailureCause::RefusedAddress:
        return QStringLiteral("拒绝播放：不支持的地址");
    case FailureCause::RefusedRedirect:
        return QStringLiteral("拒绝跳转：不支持的地址");
    case FailureCause::InvalidAddress:
        return QStringLiteral("拒绝播放：无效的地址");
    case FailureCause::NoAddress:
        return QStringLiteral("没有地址");
    case FailureCause::EmptyPlaylist:
        return QStringLiteral("播放列表为空");
    case FailureCause::PlaylistTooDeep:
        return QStringLiteral("播放列表嵌套过深");
    case FailureCause::PlaylistLoop:
        return QStringLiteral("播放列表循环引用");
    case FailureCause::PlaylistTooLarge:
        // The figure is part of the text and follows no constant, so a change of the limit has to
        // be made here as well.
        return QStringLiteral("播放列表过大（超过 1 MiB）");
    case FailureCause::TooManyStreams:
        return QStringLiteral("节目清单中的流过多");
    case FailureCause::ReloadsTooOften:
        return QStringLiteral("直播列表刷新过于频繁");
    case FailureCause::NothingPlayable:
        return QStringLiteral("没有可播放的节目");
    case FailureCause::UnknownFormat:
        return QStringLiteral("无法识别的节目格式");
    case FailureCause::NothingToPlay:
        return QStringLiteral("节目中没有声音或图像");
    case FailureCause::AudioOutputFailed:
        return QStringLiteral("声音输出不可用");
    case FailureCause::VideoOutputFailed:
        return QStringLiteral("图像输出不可用");
    case FailureCause::PlayerFailed:
        return QStringLiteral("播放器意外终止");
    case FailureCause::NetworkError:
        return QStringLiteral("网络错误");
    case FailureCause::Unexplained:
        // Leaves the switch for the general sentence at the end, which also serves a value outside
        // the enum.
        break;
    }
    return QStringLiteral("无法打开节目");
}

QString problemText(const Problem &problem)
{
    // The status line is small: an address is cut short; and isolated, so that a server's text
    // cannot reorder the words around it.
    constexpr qsizetype MaxDetailShown = 60;
    const QString text = causeText(problem.cause);
    if (problem.detail.isEmpty())
        return text;
    // Cutting comes before isolating, so the limit cannot cut off what isolated() puts around the
    // text.
    return text + QLatin1Char(' ') + isolated(inertText(problem.detail, MaxDetailShown));
}

// Expects a status already known to be a refusal: a 200 passed in would come out as BadStatus.
FailureCause causeOfStatusCode(int status)
{
    if (status == 401 || status == 403)
        return FailureCause::AccessDenied;
    if (status == 407) // the proxy refuses, whoever sent it
        return FailureCause::ProxyFailed;
    if (status == 404 || status == 410)
        return FailureCause::NotFound;
    // 503 is a ServerError, while 600 lies outside the range and goes on to BadStatus.
    if (status >= 500 && status < 600)
        return FailureCause::ServerError;
    return FailureCause::BadStatus;
}
