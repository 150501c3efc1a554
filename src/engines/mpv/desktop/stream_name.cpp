/*
 * Listens to a session's status and passes its title, or a fixed name where there is none, to the
 * player.
 */
#include "stream_name.h"

#include "mpv_player.h"
#include "playback_session.h"

#include <memory>

void nameStreamAfterTitle(PlaybackSession *session, MpvPlayer *player)
{
    // Shared with the lambda, which outlives this call. The player must live as long as the
    // session emits.
    auto named = std::make_shared<QString>();
    QObject::connect(session, &PlaybackSession::statusChanged, session,
                     [player, named](const PlaybackStatus &status) {
                         const QString name =
                             status.title.isEmpty() ? QStringLiteral("Sonfel") : status.title;
                         if (name == *named)
                             return; // status comes several times a second
                         *named = name;
                         player->setStreamName(name);
                     });
}
