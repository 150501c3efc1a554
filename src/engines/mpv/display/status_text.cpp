#include "status_text.h"

QString stateText(const PlaybackStatus &status)
{
    switch (status.state) {
    case PlaybackState::Idle:
        return QStringLiteral("无节目");
    case PlaybackState::Resolving:
        return QStringLiteral("正在解析");
    case PlaybackState::Connecting:
        return QStringLiteral("正在连接");
    case PlaybackState::Buffering:
        return QStringLiteral("缓冲 %1%").arg(status.bufferPercent);
    case PlaybackState::Playing:
        return QStringLiteral("正在播放");
    case PlaybackState::Paused:
        return QStringLiteral("已暂停");
    case PlaybackState::Stopped:
        return QStringLiteral("已停止");
    case PlaybackState::Reconnecting:
        return QStringLiteral("重新连接 %1").arg(status.attempt);
    case PlaybackState::Failed:
        return status.reason.isEmpty() ? QStringLiteral("无法播放") : status.reason;
    }
    return {};
}

QString clipPlaceText(const PlaybackStatus &status)
{
    if (status.clipCount < 2 || status.clipIndex < 0)
        return {};
    return QStringLiteral("%1/%2").arg(status.clipIndex + 1).arg(status.clipCount);
}

QString elapsedText(double seconds)
{
    const qint64 total = seconds > 0 ? qint64(seconds) : 0;
    const qint64 h = total / 3600, m = total / 60 % 60, s = total % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

QString refusedText(const PlaybackStatus &status)
{
    if (status.refusedCount == 0)
        return {};
    return QStringLiteral("已拒绝 %1 个地址").arg(status.refusedCount);
}
