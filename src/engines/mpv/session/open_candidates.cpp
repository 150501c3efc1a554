/*
 * Puts each scheme of the address's table row before the unchanged rest; without a row, or with
 * only its own scheme there, the address comes back as it is.
 */
#include "open_candidates.h"

#include "scheme_table.h"

QStringList openCandidates(const QString &address)
{
    const QString scheme = schemeOf(address);
    const SchemeRow *row = schemeRow(scheme);
    if (!row || row->openedAs == QStringList{scheme})
        return {address};
    QStringList candidates;
    const QString rest = address.mid(scheme.size());
    for (const QString &openedAs : row->openedAs)
        candidates.append(openedAs + rest);
    return candidates;
}
