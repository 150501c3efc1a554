#pragma once
// How one load of a clip in mpv came to its end, decided from the facts alone: a pure function,
// so that every way a stream can end is a row of a table test.

#include "failure_cause.h"
#include "player_facts.h"

#include <optional>

// What ended the load.
enum class LoadEvent {
    PlayerEnded,     // mpv reported the end of the file (reason and error below)
    ConnectTimedOut, // the engine's own watchdog: the open never reached the stream
    Stalled,         // the engine's own watchdog: no sound for too long while playing
    Expanded,        // mpv read the clip as a playlist of its own
    RedirectedTooOften,
};

struct LoadFacts {
    LoadEvent event = LoadEvent::PlayerEnded;
    PlayerEndReason reason = PlayerEndReason::EndOfFile;
    bool failedWithError = false; // mpv gave an error code with the end
    bool opened = false;          // headers were read and decoding started
    bool heard = false;           // sound was decoded from this load
    bool live = true;             // no known end as mpv tells it (see also isBroadcast)
    double duration = -1;         // negative: unknown
    bool lengthGrew = false;      // the duration told kept growing: what mpv has cached
    double lastPts = -1;          // the last audio time heard
    double elapsed = 0;           // where the clip was, as shown
    // RTSP and MMS: the server tells a clip's length at the open (a range with an end in the
    // description, the play duration of an ASF header without the broadcast flag); a broadcast
    // tells none, and the duration mpv gives it is what it has cached.
    bool schemeTellsLength = false;
    // The duration and seekability mpv gave as the load opened (in its on_preloaded hook, before
    // playback): a length then, on a stream that could seek, is the header's. A broadcast has
    // none; once it plays, mpv may tell what it has cached, or FFmpeg's estimate of what it
    // probed, as a duration.
    double lengthAtOpen = -1; // negative: none
    bool seekableAtOpen = false;
    bool untimed = false;    // written to a file: decoded faster than it plays
    bool openedLate = false; // failed unopened only after FFmpeg's own timeout ran out
    FailureCause logged = FailureCause::Unexplained; // what the error and mpv's log say
    bool overHttp = false;
};

enum class LoadEnd {
    Finished, // the clip played through: the list goes on
    Dropped,  // a stream that played broke off: reopen it
    Failed,   // it could not be played: the next address, or show why
    Stopped,  // mpv stopped it of itself
    Expanded, // resolve the clip as a metafile of the session's own
};

struct LoadVerdict {
    LoadEnd end = LoadEnd::Failed;
    FailureCause cause = FailureCause::Unexplained; // for Failed
    // A failure that neither mpv nor FFmpeg explained: over http the server is asked, over any
    // other scheme the network is (a connect to the server's port), before it is shown.
    bool askServer = false;

    bool operator==(const LoadVerdict &) const = default;
};

// How far before its stated length a finite clip may end and still count as played through.
constexpr double EndToleranceSeconds = 2;

// Over RTSP and MMS: the length was told at the open by a stream that could seek, and the
// duration still holds it, so it is the server's word for the clip's length, however short.
bool lengthIsServersWord(const LoadFacts &facts);
// A stream with no known end: as mpv tells it, or over RTSP and MMS without the server's word for
// a length (what mpv cached of a broadcast, however seekable it calls that cache).
bool isBroadcast(const LoadFacts &facts);

LoadVerdict decideLoadEnd(const LoadFacts &facts);
