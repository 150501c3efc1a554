#pragma once
// The session as a state machine: its state is one value, and step() takes it and one event to
// the next state and the effects to run once that state is stored. Nothing here calls the
// player, starts a timer or reads a clock, so every transition is a row of a table test.

#include "load_end.h"
#include "playback_status.h"
#include "playback_values.h"
#include "session_effects.h"
#include "session_events.h"
#include "source_resolver.h"

#include <optional>
#include <variant>
#include <vector>

// Where the session is. Each phase holds what belongs to it alone.
namespace SessionPhase {

struct Idle {}; // no source chosen yet
// Resolving the source, or (clipList) reading the current clip as a list of clips.
struct Resolving {
    bool clipList = false;
};
struct Examining {}; // reading an http candidate's first bytes before mpv may
// A load asked of the player, until its first sound.
struct Opening {
    Load load;
};
struct Playing {
    Load load;
    bool buffering = false; // shown as filling the cache
};
struct Paused {
    Load load;
};
struct Reconnecting {}; // waiting to reopen the clip (its attempt)
// Asking the server or the network why an open failed, showing what was shown before.
struct Diagnosing {
    PlaybackState shown = PlaybackState::Connecting;
};
struct Stopped {
    bool live = false; // stopped by a pause, because a live stream cannot pause
};
struct Failed {
    Problem problem;
};

} // namespace SessionPhase

using SessionPhaseValue =
    std::variant<SessionPhase::Idle, SessionPhase::Resolving, SessionPhase::Examining,
                 SessionPhase::Opening, SessionPhase::Playing, SessionPhase::Paused,
                 SessionPhase::Reconnecting, SessionPhase::Diagnosing, SessionPhase::Stopped,
                 SessionPhase::Failed>;

// The whole state: the source chosen and what is known of it, the clip being played, and the
// phase.
struct SessionState {
    QString address;
    std::optional<ResolvedSource> source; // none while resolving or before a source
    bool startWhenResolved = false;
    int expansions = 0;            // clips of this source read as clip lists
    bool expandedByPlayer = false; // the clip list being read is one mpv found
    int failedInARow = 0;          // opens failed, none heard, since the listener last chose
    QStringList refused;           // the first few addresses left out for their scheme
    int refusedCount = 0;
    int selected = -1;
    quint64 runs = 0;  // clip runs started, for their serials
    quint64 loads = 0; // loads asked of the player, for their ids
    std::optional<ClipRun> clip;
    SessionPhaseValue phase = SessionPhase::Idle{};
};

// What a step needs to know of the engine it runs in.
struct SessionConfig {
    bool untimed = false; // written to a file: decoded faster than it plays
};

struct SessionStep {
    SessionState state;
    std::vector<SessionEffectValue> effects;
    bool superseded = false; // the event was about a load or an answer no longer current
};

SessionStep step(SessionState state, const SessionEventValue &event, const SessionConfig &config);

// The load in the player, if any.
const Load *currentLoad(const SessionState &state);
// No known end: a pause stops it and a drop is reopened.
bool isLive(const SessionState &state);
// Whether a skip by delta lands on a clip of the source.
bool canSkip(const SessionState &state, int delta);
// What the engine shows, except what only the sequence of statuses tells (canSeek, length).
PlaybackStatus statusOf(const SessionState &state);
