#pragma once
// What the player tells of a load's end, in its own words: mpv's end reason and error code
// translated, and the cause its own log lines name. Nothing of mpv's API leaves the player.

#include "failure_cause.h"

// Why mpv ended a load, as far as it matters to what comes next.
enum class PlayerEndReason {
    EndOfFile,
    Stopped, // mpv stopped it of itself
    Error,
    RedirectedTooOften, // the player gave up on an RTSP open that kept being sent elsewhere
    Other,
};

struct PlayerEnd {
    PlayerEndReason reason = PlayerEndReason::Other;
    bool failedWithError = false; // mpv gave an error code with the end
    // What mpv's error and the log lines that are surely this load's say (Unexplained: nothing).
    FailureCause cause = FailureCause::Unexplained;
    // Ended unopened only once FFmpeg's own network timeout had run out.
    bool afterNetworkTimeout = false;
};

// Redirects an RTSP open may follow before it is given up: FFmpeg itself follows them for ever.
constexpr int MaxRtspRedirects = 5;
