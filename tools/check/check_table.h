#pragma once
// The rows sonfel-check prints: window, key, caption, address, verdict, reason, time to sound,
// stream title; tab-separated for scripts, or lined up for reading.

#include "check_run.h"

#include <QStringList>

QStringList checkHeader();
QStringList checkRow(const CheckTarget &target, const CheckResult &result);
// Fields joined by tabs; control characters inside a field (tabs, line breaks) become spaces.
QString tsvLine(const QStringList &fields);
// The terminal width of each column over rows (a column missing from widths is not padded).
QList<int> textWidths(const QList<QStringList> &rows);
// Rows as wide as the reason and time columns can be, to lay the columns out before any
// entry is decided.
QList<QStringList> widestRows();
// Fields padded to widths (a longer field but the last cut to its width) and joined by two spaces,
// an empty one shown as "-".
QString textLine(const QStringList &fields, const QList<int> &widths);
