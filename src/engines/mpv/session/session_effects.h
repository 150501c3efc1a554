#pragma once
// What a session's step asks to be done, in order, once its new state is stored: calls on the
// player, the resolver and the fetches, its timers, and the signals its listeners hear.

#include "playback_status.h"
#include "source_resolver.h"

#include <QString>

#include <variant>

enum class SessionTimer { Connect, Stall, Reconnect };

namespace SessionEffect {

// Ends whatever the player plays or opens, every timer and every question under way: nothing
// of it can sound or answer any more.
struct Silence {};
struct CancelClipList {};
// Resolves the source anew, with a fresh budget for all it and its clips may cost.
struct ResolveSource {
    QString address;
};
// Reads a clip as a metafile of the session's own, at its place in the source's nesting.
struct ResolveClipList {
    QString url;
    int level = 0;
};
struct Examine {
    QString url;
};
struct AskServer {
    QString url;
};
struct ProbeNetwork {
    QString url;
};
struct OpenInPlayer {
    quint64 load = 0; // the session's id for it
    QString url;
    double resumeAt = 0;
    bool relayed = false; // an HLS media list: mpv reads it through the engine's relay
};
struct SetPaused {
    bool paused = false;
};
struct SeekTo {
    double seconds = 0;
};
struct StartTimer {
    SessionTimer timer = SessionTimer::Connect;
    int ms = 0; // 0: the timer's own interval
};
struct StopTimer {
    SessionTimer timer = SessionTimer::Connect;
};

struct EmitSourceResolved {
    ResolvedSource source;
};
struct EmitClipStarted {
    int index = -1;
    QString address;
};
struct EmitOpening {
    QString url;
};
struct EmitSoundStarted {};
struct EmitProblem {
    Problem problem;
};
struct EmitLogged {
    QString line;
};
// A status the listeners see on the way (a failure shown before the list goes on).
struct EmitStatus {
    PlaybackStatus status;
};
// A fact the machine went by, for the session's debug log (lcSession).
struct Note {
    QString text;
};

} // namespace SessionEffect

using SessionEffectValue = std::variant<
    SessionEffect::Silence, SessionEffect::CancelClipList, SessionEffect::ResolveSource,
    SessionEffect::ResolveClipList, SessionEffect::Examine, SessionEffect::AskServer,
    SessionEffect::ProbeNetwork, SessionEffect::OpenInPlayer, SessionEffect::SetPaused,
    SessionEffect::SeekTo, SessionEffect::StartTimer, SessionEffect::StopTimer,
    SessionEffect::EmitSourceResolved, SessionEffect::EmitClipStarted, SessionEffect::EmitOpening,
    SessionEffect::EmitSoundStarted, SessionEffect::EmitProblem, SessionEffect::EmitLogged,
    SessionEffect::EmitStatus, SessionEffect::Note>;
