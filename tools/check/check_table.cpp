#include "check_table.h"

#include <QRegularExpression>

#include <algorithm>

QStringList checkHeader()
{
    return {QStringLiteral("window"),  QStringLiteral("key"),     QStringLiteral("caption"),
            QStringLiteral("address"), QStringLiteral("verdict"), QStringLiteral("reason"),
            QStringLiteral("sound"),   QStringLiteral("title")};
}

QStringList checkRow(const CheckTarget &target, const CheckResult &result)
{
    return {windowTag(target.window),
            target.entry->key,
            target.entry->caption.trimmed(),
            target.address,
            result.played ? QStringLiteral("played") : QStringLiteral("failed"),
            result.reason,
            result.soundMs ? QStringLiteral("%1 ms").arg(*result.soundMs) : QString(),
            result.title};
}

namespace {

// A title comes from the server: no tab, line break or terminal control sequence gets through.
QString plain(const QString &field)
{
    static const QRegularExpression controls(QStringLiteral("[\\x{0}-\\x{1f}\\x{7f}-\\x{9f}]"));
    return QString(field).replace(controls, QStringLiteral(" "));
}

bool isWide(char16_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6);
}

// Columns on a terminal: CJK and full-width characters take two.
int displayWidth(const QString &text)
{
    int width = 0;
    for (const QChar c : text)
        width += isWide(c.unicode()) ? 2 : 1;
    return width;
}

} // namespace

QString tsvLine(const QStringList &fields)
{
    QStringList clean;
    for (const QString &field : fields)
        clean << plain(field);
    return clean.join(QLatin1Char('\t'));
}

QList<int> textWidths(const QList<QStringList> &rows)
{
    QList<int> widths;
    for (const QStringList &row : rows)
        for (int i = 0; i < row.size(); ++i) {
            if (widths.size() <= i)
                widths << 0;
            widths[i] = std::max(widths[i], displayWidth(row[i]));
        }
    return widths;
}

QString textLine(const QStringList &fields, const QList<int> &widths)
{
    QString line;
    for (int i = 0; i < fields.size(); ++i) {
        const QString cell = fields[i].isEmpty() ? QStringLiteral("-") : plain(fields[i]);
        line += cell;
        if (i + 1 < fields.size())
            line +=
                QString(std::max(0, widths.value(i) - displayWidth(cell)) + 2, QLatin1Char(' '));
    }
    return line;
}
