/*
 * Turns a playback status into short display texts and fits a list of such parts into a pixel
 * width. The fitting keeps the first part, then adds the short parts in order, and finally gives
 * the leftover room to the one part that may be shortened. Widths are measured on the whole joined
 * line, separators included. Nothing here keeps state between calls.
 */
#include "status_text.h"

#include <QFontMetrics>

#include <vector>

namespace {

const QString Separator = QStringLiteral(" · ");
// A shortened title shows at least this many characters before its "…".
constexpr int ShortestReadable = 4;

// part shortened to width; an isolated server text keeps its closing mark (it takes no room),
// so that what follows it stays outside the isolate.
QString elided(const QString &part, const QFontMetrics &metrics, int width)
{
    constexpr QChar popIsolate(0x2069);
    // The room passed in can be negative when the other parts already fill the line, hence the
    // floor at zero.
    QString shortened = metrics.elidedText(part, Qt::ElideRight, qMax(0, width));
    if (part.endsWith(popIsolate) && !shortened.isEmpty() && !shortened.endsWith(popIsolate))
        shortened += popIsolate;
    return shortened;
}

} // namespace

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
        return status.stoppedLive ? QStringLiteral("已停止（直播）") : QStringLiteral("已停止");
    case PlaybackState::Reconnecting:
        return QStringLiteral("重新连接 %1").arg(status.attempt);
    case PlaybackState::Failed:
        return problemText(status.problem);
    }
    return {};
}

QString clipPlaceText(const PlaybackStatus &status)
{
    // clipIndex counts from zero and is negative when there is no current clip; the text counts
    // from one, so index 1 of 7 reads "2/7".
    if (status.clipCount < 2 || status.clipIndex < 0)
        return {};
    return QStringLiteral("%1/%2").arg(status.clipIndex + 1).arg(status.clipCount);
}

QString elapsedText(double seconds)
{
    // Fractions are cut off and negative times count as zero: 3725.9 becomes 3725, shown as
    // 1:02:05.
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

QString fitStatusLine(const QStringList &parts, const QFontMetrics &metrics, int width,
                      int shortenable)
{
    if (parts.isEmpty())
        return {};
    // Not even the first part fits, so it alone is shown, cut; this is the one case where it is
    // shortened.
    if (metrics.horizontalAdvance(parts.first()) > width)
        return elided(parts.first(), metrics, width);
    // Joins the kept parts, with shortText standing in for the part at shortened; the default -1
    // replaces none.
    const auto join = [&parts](const std::vector<bool> &kept, int shortened = -1,
                               const QString &shortText = {}) {
        QStringList shown;
        for (int i = 0; i < parts.size(); ++i)
            if (kept[size_t(i)])
                shown << (i == shortened ? shortText : parts[i]);
        return shown.join(Separator);
    };
    // The short parts first, in order, as far as they fit; the title takes what room is left.
    std::vector<bool> kept(size_t(parts.size()), false);
    kept[0] = true;
    for (int i = 1; i < parts.size(); ++i) {
        // Empty parts are skipped so that they leave no doubled separator, and the shortenable one
        // waits until the others are placed.
        if (i == shortenable || parts[i].isEmpty())
            continue;
        kept[size_t(i)] = true;
        // A part that is too wide is dropped, but the loop goes on: a shorter one after it may
        // still fit.
        if (metrics.horizontalAdvance(join(kept)) > width)
            kept[size_t(i)] = false;
    }
    // Index 0 ends here as well, since the first part was handled above; -1 means no part may be
    // shortened.
    if (shortenable <= 0 || shortenable >= parts.size() || parts[shortenable].isEmpty())
        return join(kept);
    kept[size_t(shortenable)] = true;
    if (metrics.horizontalAdvance(join(kept)) <= width)
        return join(kept);
    // Measured with an empty text in the title's place, so its separators are already paid for: if
    // the rest takes 140 of 200 pixels, the title gets 60.
    const int room = width - metrics.horizontalAdvance(join(kept, shortenable, QString()));
    const QString shortened = elided(parts[shortenable], metrics, room);
    const qsizetype marks = parts[shortenable].endsWith(QChar(0x2069)) ? 2 : 0; // an isolate's
    // The two isolate marks are not visible characters, so they are not counted. More than four
    // means at least four characters plus the "…"; with less the title is dropped whole.
    if (shortened.size() - marks > ShortestReadable) // its "…" included
        return join(kept, shortenable, shortened);
    kept[size_t(shortenable)] = false;
    return join(kept);
}
