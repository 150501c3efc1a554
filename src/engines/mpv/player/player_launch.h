#pragma once
// How an engine's player process is told what it plays for: its role and settings as arguments.

#include "engine_settings.h"

#include <QStringList>

#include <optional>

struct PlayerLaunch {
    EngineRole role = EngineRole::Audio;
    EngineSettings settings;
    int pictureFd = -1; // the shared picture buffers, inherited; negative: none
};

QStringList playerArguments(EngineRole role, const EngineSettings &settings, int pictureFd);
std::optional<PlayerLaunch> parsePlayerLaunch(const QStringList &arguments); // with the program
