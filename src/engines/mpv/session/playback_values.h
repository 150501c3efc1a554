#pragma once
// The values a session is made of. Each is made whole when its part begins and dropped whole
// when it ends, so nothing of one load or one clip can leak into the next.

#include <QString>
#include <QStringList>

#include <vector>

// One address mpv is given for a clip: the clip's own, a fallback, or a scheme rolled over.
struct OpenCandidate {
    QString url;    // what mpv opens
    QString listed; // the clip or fallback address it stands for
    // Its first bytes were read and are media (an http address is read before mpv opens it).
    bool examined = false;
    bool hlsMedia = false; // an HLS media list, handed to mpv through the engine's relay
};

// One open of one candidate in mpv, from the request until mpv or the engine ends it.
struct Load {
    quint64 id = 0; // the player's id for it
    QString url;
    bool opened = false;  // headers read, decoding started
    bool heard = false;   // sound decoded from it
    bool waiting = false; // mpv paused itself to fill its cache
    bool paused = false;  // paused by the listener
    int bufferPercent = 0;
    double lastPts = -1;
    double lastPtsAt = 0;      // when it was told, in seconds of a monotonic clock
    double duration = -1;      // negative: unknown
    int durationIncreases = 0; // how often it was told larger than before
    // As mpv told them when the load opened, before playback: the length a server's header gave
    // (RTSP's range, an ASF file's play duration), if any.
    double lengthAtOpen = -1;
    bool seekableAtOpen = false;
    bool seekable = false;
    qint64 sizeBytes = -1; // negative: unknown
    double decodedAtOpen = 0;

    // mpv tells what it has cached of a broadcast as its "duration", and calls it seekable
    // within that cache: a length that keeps growing is no length. An early estimate from the
    // first bytes may be corrected once.
    bool lengthGrows() const { return durationIncreases >= 2; }
    // A stream with no known end: pausing stops it, and a drop is reconnected. A clip counts as
    // finite only when its length holds and it can seek or its size is known.
    bool isLive() const { return duration <= 0 || lengthGrows() || (!seekable && sizeBytes < 0); }
};

// One clip of the source, from its start until another clip or source takes its place.
struct ClipRun {
    quint64 serial = 0; // tells this run from any later one, of whatever clip
    int index = -1;
    std::vector<OpenCandidate> candidates;
    size_t candidate = 0; // the one being tried
    int attempt = 0;      // reopens since it last played steadily
    bool heard = false;   // sound was decoded from it at some time
    bool live = true;     // as its last load knew
    double decoded = 0;   // seconds of sound decoded since it started
    double elapsed = 0;   // where it is, as shown
    double position = 0;  // the same, unrounded
    double resumeAt = 0;  // where a reopen carries on
    QString clipTitle;    // from its metafile
    QString streamTitle;  // from the stream itself

    const OpenCandidate *current() const
    {
        return candidate < candidates.size() ? &candidates[candidate] : nullptr;
    }
};
