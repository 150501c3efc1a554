#pragma once
// What can happen to a session: the listener's requests, the player's facts about one load (by
// the session's own load id; a fact about any other load is superseded), the answers of the
// resolver, the fetches and the network, and the session's own timers. Times come with the
// events: the session's machine reads no clock.

#include "metafile_fetch.h"
#include "player_facts.h"
#include "source_resolver.h"

#include <QString>

#include <variant>

namespace SessionEvent {

struct SetSource {
    QString address;
    bool startWhenResolved = false;
};
struct Play {};
struct Pause {};
struct TogglePlay {};
struct Stop {};
struct Skip {
    int delta = 0;
};
struct Seek {
    double seconds = 0;
};

struct SourceResolved {
    ResolvedSource source;
};
// A clip mpv or the session found to be a list, read as a metafile.
struct ClipListResolved {
    ResolvedSource source;
};
// The first bytes of an http candidate were read.
struct Examined {
    FetchOutcome::Result result = FetchOutcome::Result::Failed;
    Problem problem;
};
// The server or the network said why an open failed (Unexplained: it could not tell).
struct Diagnosed {
    Problem problem;
};

struct Opened {
    quint64 load = 0;
};
struct AudioTime {
    quint64 load = 0;
    double seconds = 0;
    double now = 0; // seconds on a monotonic clock
};
struct Buffering {
    quint64 load = 0;
    bool waiting = false;
    int percent = 0;
};
struct Title {
    quint64 load = 0;
    QString title;
};
struct Duration {
    quint64 load = 0;
    double seconds = -1;
};
// The duration and seekability mpv gave as the load opened, before playback began.
struct LengthAtOpen {
    quint64 load = 0;
    double seconds = -1;
    bool seekable = false;
};
struct Seekable {
    quint64 load = 0;
    bool seekable = false;
};
struct Size {
    quint64 load = 0;
    qint64 bytes = -1;
};
struct SoundStarted {
    quint64 load = 0;
};
struct Logged {
    quint64 load = 0;
    QString line;
};
struct Expanded {
    quint64 load = 0;
};
struct Ended {
    quint64 load = 0;
    PlayerEnd end;
};

// The engine's relay refused a read of the HLS list the load streams.
struct ListRefused {
    quint64 load = 0;
    Problem problem;
};

struct ConnectTimedOut {};
struct StallTimedOut {};
struct ReconnectDue {};

} // namespace SessionEvent

using SessionEventValue = std::variant<
    SessionEvent::SetSource, SessionEvent::Play, SessionEvent::Pause, SessionEvent::TogglePlay,
    SessionEvent::Stop, SessionEvent::Skip, SessionEvent::Seek, SessionEvent::SourceResolved,
    SessionEvent::ClipListResolved, SessionEvent::Examined, SessionEvent::Diagnosed,
    SessionEvent::Opened, SessionEvent::AudioTime, SessionEvent::Buffering, SessionEvent::Title,
    SessionEvent::Duration, SessionEvent::LengthAtOpen, SessionEvent::Seekable, SessionEvent::Size,
    SessionEvent::SoundStarted, SessionEvent::Logged, SessionEvent::Expanded, SessionEvent::Ended,
    SessionEvent::ListRefused, SessionEvent::ConnectTimedOut, SessionEvent::StallTimedOut,
    SessionEvent::ReconnectDue>;
