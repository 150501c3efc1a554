#pragma once
// The catalogue entries a check plays, in menu order, each with the address it plays.

#include "catalogue.h"

#include <optional>
#include <vector>

struct CheckTarget {
    WindowId window;
    const CatalogueEntry *entry;
    QString address;
};

// Every entry of the three windows when keys is empty; else the entries named by "key" (in any
// window) or "window:key". Addresses use table, or the build's slots when it is null. Nullopt
// with error set when a key names no entry.
std::optional<std::vector<CheckTarget>> checkTargets(const QStringList &keys,
                                                     const ServerSlotTable *table, QString *error);
