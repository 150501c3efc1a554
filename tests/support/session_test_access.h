#pragma once
// What tests reach of an engine beneath its interface: the session it plays through and the
// player under that session (to read mpv's own properties, or whether it is idle).

#include "mpv_engine.h"
#include "mpv_player.h"
#include "playback_session.h"

struct SessionTestAccess {
    static MpvPlayer *player(const PlaybackSession *session) { return session->m_player.get(); }
};

// The session of a libmpv engine; null for any other engine.
inline PlaybackSession *sessionOf(MediaEngine *engine)
{
    auto *mpv = dynamic_cast<MpvEngine *>(engine);
    return mpv ? mpv->session() : nullptr;
}

inline MpvPlayer *playerOf(const PlaybackSession *session)
{
    return SessionTestAccess::player(session);
}
