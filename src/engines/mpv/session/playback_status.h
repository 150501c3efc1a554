#pragma once
// What an engine shows of its stream: the connection state and what is known of the clip.

#include "failure_cause.h"

#include <QString>
#include <QStringList>

enum class PlaybackState {
    Idle,       // no source yet
    Resolving,  // fetching and reading a metafile
    Connecting, // opening the stream
    Buffering,  // opened, filling the cache (percent)
    Playing,
    Paused, // a clip that can be paused; live streams stop instead
    Stopped,
    Reconnecting, // a live stream dropped; waiting or reopening (attempt)
    Failed,       // problem says why
};

// True while the engine is at a stream: opening, buffering, playing or reconnecting.
constexpr bool isUnderway(PlaybackState state)
{
    switch (state) {
    case PlaybackState::Resolving:
    case PlaybackState::Connecting:
    case PlaybackState::Buffering:
    case PlaybackState::Playing:
    case PlaybackState::Reconnecting:
        return true;
    default:
        return false;
    }
}

struct PlaybackStatus {
    PlaybackState state = PlaybackState::Idle;
    int bufferPercent = 0;
    int attempt = 0;
    Problem problem;    // why it failed, when Failed
    QString title;      // the stream's own title, when it carries one
    int clipIndex = -1; // place in the clip list, from 0
    int clipCount = 0;
    double elapsed = 0;    // whole seconds, as the display shows them
    double position = 0;   // the same, unrounded: where playback was when the status was made
    double duration = -1;  // as mpv tells it (for a broadcast, what it has cached); shown nowhere
    bool seekable = false; // as mpv tells it (it calls a cached broadcast seekable)
    // What the clip is, as the session decided it: every display and MPRIS show these.
    bool live = true;         // no known end: a pause stops it
    bool canSeek = false;     // a length that holds, and mpv can seek within it
    double length = -1;       // the clip's length where canSeek
    bool stoppedLive = false; // Stopped by a pause, because a live stream cannot pause
    QStringList refused;      // the first few entries of the source left out for their scheme
    int refusedCount = 0;     // how many were left out in all

    bool operator==(const PlaybackStatus &) const = default;
};
