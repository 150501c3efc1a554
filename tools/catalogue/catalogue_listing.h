#pragma once

#include <QString>

// Radio, video and album trees, depth first in menu order. Columns: window, depth, kind, key,
// caption, now-playing text, engine, composed address, action target; empty where none applies.
QString catalogueListing();
