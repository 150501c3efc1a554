#pragma once
// The engine's control symbols, drawn as shapes at whatever size and pixel ratio they are shown:
// the same in every style and theme, and nothing to look up or decode when an engine is built.

#include <QIcon>

enum class ControlIcon { Play, Pause, Stop, Volume, Muted };

QIcon controlIcon(ControlIcon which);
