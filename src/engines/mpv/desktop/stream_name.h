#pragma once
// Keeps the name the sound server lists an engine's stream under equal to the title its display
// shows (a metafile's title for the clip, or the stream's own), so the mixer says what the
// engine says.

class MpvPlayer;
class PlaybackSession;

void nameStreamAfterTitle(PlaybackSession *session, MpvPlayer *player);
