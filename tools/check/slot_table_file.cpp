/*
 * Reads the file line by line into a table indexed by slot number less one, gives up at the first
 * bad line, and returns the table only when every slot has a host; an empty host marks a slot not
 * yet given.
 */
#include "slot_table_file.h"

#include <QFile>
#include <QRegularExpression>

namespace {

constexpr qint64 LargestTable = 64 * 1024;

} // namespace

std::optional<ServerSlotTable> readSlotTable(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    if (file.size() > LargestTable) {
        *error = QStringLiteral("%1: larger than a slot table can be").arg(path);
        return std::nullopt;
    }
    // A host begins and ends with a letter or digit, with dots and hyphens only in between, so a
    // port or path after it makes the line fail.
    static const QRegularExpression row(
        QStringLiteral("^\\s*(\\d+)\\s+([A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?)\\s*$"));
    ServerSlotTable table;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // "7 host # note" is read as "7 host". A line with only a comment becomes empty and is
        // skipped, but still counts in the line number an error gives.
        const QString line = lines[i].section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        const QRegularExpressionMatch m = row.match(line);
        bool parsed = false;
        const int number = m.hasMatch() ? m.captured(1).toInt(&parsed) : 0;
        const auto fail = [&](const QString &what) {
            *error = QStringLiteral("%1:%2: %3").arg(path).arg(i + 1).arg(what);
            return std::nullopt;
        };
        if (!m.hasMatch())
            return fail(QStringLiteral("expected 'number host'"));
        // As written: a number too large for an int is still the number the table gave.
        if (!parsed || number < 1 || number > int(table.size()))
            return fail(QStringLiteral("slot %1 is not between 1 and 25").arg(m.captured(1)));
        // The range check above keeps this index inside the table.
        if (!table[number - 1].host.isEmpty())
            return fail(QStringLiteral("slot %1 is given twice").arg(number));
        table[number - 1] = {number, m.captured(2)};
    }
    for (const ServerSlot &slot : table)
        if (slot.host.isEmpty()) {
            *error = QStringLiteral("%1: not every slot from 1 to 25 is given").arg(path);
            return std::nullopt;
        }
    return table;
}
