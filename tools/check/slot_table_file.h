#pragma once
// A server slot table read at run time, in the build's own format: "number host" lines, '#'
// starting a comment, each of the 25 slots exactly once.

#include "catalogue.h"

#include <optional>

// The table, or nullopt with error naming the line that is wrong.
std::optional<ServerSlotTable> readSlotTable(const QString &path, QString *error);
