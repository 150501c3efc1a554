/*
 * Walks the menus of the checked windows in order and turns each catalogue entry that was asked
 * for into a target, noting the names it meets so that a key matching nothing can be refused
 * afterwards.
 */
#include "check_targets.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr WindowId CheckedWindows[] = {WindowId::RadioWindow, WindowId::VideoWindow,
                                       WindowId::AlbumWindow};

bool named(const QStringList &keys, WindowId window, const QString &key)
{
    return std::any_of(keys.begin(), keys.end(), [&](const QString &wanted) {
        return wanted == key || wanted == windowTag(window) + QLatin1Char(':') + key;
    });
}

} // namespace

std::optional<std::vector<CheckTarget>> checkTargets(const QStringList &keys,
                                                     const ServerSlotTable *table, QString *error)
{
    std::vector<CheckTarget> targets;
    QStringList found;
    for (WindowId window : CheckedWindows)
        forEachNode(catalogueFor(window).nodes, [&](const MenuNode &node, int) {
            const auto *entry = std::get_if<CatalogueEntry>(&node);
            if (!entry || (!keys.isEmpty() && !named(keys, window, entry->key)))
                return;
            // Both spellings are noted, since either may have been asked for. A bare key that
            // several windows share yields one target in each of them.
            found << entry->key << windowTag(window) + QLatin1Char(':') + entry->key;
            targets.push_back(
                {window, entry,
                 table ? composeAddress(entry->address, *table) : composeAddress(entry->address)});
        });
    // Waits for the whole walk, as a key may match only in the last window; the first unmatched
    // key is reported.
    for (const QString &key : keys)
        if (!found.contains(key)) {
            *error = QStringLiteral("no catalogue entry has the key %1").arg(key);
            return std::nullopt;
        }
    return targets;
}
