#include "failure_reason.h"

#include <mpv/client.h>

#include <QRegularExpression>

namespace {

struct LogPattern {
    const char *pattern;
    const char *reason;
};

// What FFmpeg and mpv log when a server answers badly or not at all.
constexpr LogPattern logPatterns[] = {
    {"\\b404\\b|not found", "服务器上没有此节目"},
    {"\\b40[13]\\b|forbidden|unauthorized", "服务器拒绝访问"},
    {"\\b5\\d\\d\\b", "服务器出错"},
    {"connection refused", "服务器拒绝连接"},
    {"resolve|name or service|no address", "找不到服务器"},
    {"timed? ?out", "连接超时"},
    // Before the TLS pattern: FFmpeg's refusal lists the allowed protocols, tls among them.
    {"unsafe|not on whitelist", "已拒绝不安全的地址"},
    {"certificate|tls|ssl", "安全连接验证失败"},
};

QString fromLog(const QString &line)
{
    for (const LogPattern &p : logPatterns) {
        const QRegularExpression re(QString::fromLatin1(p.pattern),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(line).hasMatch())
            return QString::fromUtf8(p.reason);
    }
    return {};
}

} // namespace

QString failureReason(int mpvError, const QString &log)
{
    if (const QString logged = fromLog(log); !logged.isEmpty())
        return logged;
    switch (mpvError) {
    case MPV_ERROR_UNKNOWN_FORMAT:
        return QStringLiteral("无法识别的节目格式");
    case MPV_ERROR_NOTHING_TO_PLAY:
        return QStringLiteral("节目中没有声音或图像");
    case MPV_ERROR_AO_INIT_FAILED:
        return QStringLiteral("声音输出不可用");
    case MPV_ERROR_VO_INIT_FAILED:
        return QStringLiteral("图像输出不可用");
    default:
        return unexplainedFailure();
    }
}

QString unexplainedFailure()
{
    return QStringLiteral("无法打开节目");
}
