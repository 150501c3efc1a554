/*
 * Writes a player's role, settings and picture descriptor as arguments and reads them back; fields
 * are told apart by position alone, so both functions must keep one order.
 */
#include "player_launch.h"

QStringList playerArguments(EngineRole role, const EngineSettings &settings, int pictureFd)
{
    return {role == EngineRole::Video ? QStringLiteral("video") : QStringLiteral("audio"),
            settings.audioOutput,
            settings.wavFile,
            QString::number(settings.connectTimeoutMs),
            QString::number(settings.stallTimeoutMs),
            QString::number(pictureFd)};
}

std::optional<PlayerLaunch> parsePlayerLaunch(const QStringList &arguments)
{
    // The program's name and the six from playerArguments(): the role, 0 there, is 1 here.
    if (arguments.size() != 7)
        return std::nullopt;
    PlayerLaunch launch;
    if (arguments[1] == QLatin1String("video"))
        launch.role = EngineRole::Video;
    else if (arguments[1] != QLatin1String("audio"))
        return std::nullopt;
    launch.settings.audioOutput = arguments[2];
    launch.settings.wavFile = arguments[3];
    bool connectOk = false, stallOk = false;
    launch.settings.connectTimeoutMs = arguments[4].toInt(&connectOk);
    launch.settings.stallTimeoutMs = arguments[5].toInt(&stallOk);
    bool pictureOk = false;
    launch.pictureFd = arguments[6].toInt(&pictureOk);
    // toInt() also gives 0 for text that is no number, so only these flags tell them apart.
    if (!connectOk || !stallOk || !pictureOk)
        return std::nullopt;
    return launch;
}
