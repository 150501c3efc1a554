#include "check_table.h"

#include "failure_cause.h"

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

QList<QStringList> widestRows()
{
    QList<QStringList> rows;
    const QStringList before(5);
    for (int c = 0; c <= int(FailureCause::Unexplained); ++c)
        rows << before + QStringList{causeText(FailureCause(c))};
    rows << before + QStringList{QStringLiteral("the stream ended before a second of sound"),
                                 QStringLiteral("99999 ms")};
    return rows;
}

namespace {

// Cut to width columns, the cut shown by an ellipsis.
QString elided(const QString &text, int width)
{
    if (displayWidth(text) <= width)
        return text;
    QString cut;
    for (const QChar c : text) {
        if (displayWidth(cut) + (isWide(c.unicode()) ? 2 : 1) + 1 > width)
            break;
        cut += c;
    }
    return cut + QChar(0x2026);
}

} // namespace

QString textLine(const QStringList &fields, const QList<int> &widths)
{
    QString line;
    for (int i = 0; i < fields.size(); ++i) {
        QString cell = fields[i].isEmpty() ? QStringLiteral("-") : plain(fields[i]);
        // The columns are laid out before any reason is known: a longer one is cut, so that
        // every column after it stays in line (the TSV keeps it whole).
        if (i + 1 < fields.size() && i < widths.size())
            cell = elided(cell, widths[i]);
        line += cell;
        if (i + 1 < fields.size())
            line +=
                QString(std::max(0, widths.value(i) - displayWidth(cell)) + 2, QLatin1Char(' '));
    }
    return line;
}
