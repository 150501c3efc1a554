#include "session_machine.h"

#include "load_end_log.h"
#include "open_candidates.h"
#include "scheme_table.h"
#include "server_text.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace {

using namespace SessionPhase;
namespace Ev = SessionEvent;
namespace Fx = SessionEffect;

// A live stream that drops is reopened after 1, 2, 4 ... up to 30 seconds, this many times.
constexpr int MaxReconnectAttempts = 8;
constexpr int MaxReconnectDelayMs = 30000;
// Sound for this long after a reopen counts as recovered: the next drop starts counting anew.
constexpr double RecoveredAfterSeconds = 5;
// Clips of one source that mpv may find to be playlists, each becoming a clip list.
constexpr int MaxExpansions = 4;
// A source never holds more clips than a metafile may give.
constexpr size_t MaxClips = 1000;
// Opens that may fail in a row, none heard, before a list is given up: a list of a thousand
// dead clips costs a few dozen connections, not a thousand.
constexpr int MaxFailedInARow = 32;
// Text from servers is made inert and cut to this many characters before anything shows it.
constexpr qsizetype MaxTextLength = 200;
constexpr qsizetype MaxRefusedShown = 10;

int reconnectDelayMs(int attempt)
{
    return std::min(MaxReconnectDelayMs, 1000 << std::min(attempt - 1, 5));
}

QString shortened(const QString &text)
{
    return inertText(text, MaxTextLength);
}

// What a resolved source keeps of the server's text: a bounded amount, inert. Its error is the
// resolver's own text, which holds any server text inert and isolated already.
ResolvedSource bounded(ResolvedSource source)
{
    for (Clip &clip : source.clips)
        clip.title = shortened(clip.title);
    return source;
}

// The protocols whose server announces a clip's length at the open, where a length told then is
// the server's word (a live broadcast announces none).
bool serverTellsLength(const QString &url)
{
    const SchemeRow *row = schemeRow(schemeOf(url));
    return row && row->serverToldLength;
}

// What a load tells of its end so far: whether it is a broadcast is judged from these alike for
// what is shown (a pause stops a broadcast) and for how the load ended.
LoadFacts lengthFacts(const Load &load)
{
    LoadFacts facts;
    facts.live = load.isLive();
    facts.schemeTellsLength = serverTellsLength(load.url);
    facts.lengthAtOpen = load.lengthAtOpen;
    facts.seekableAtOpen = load.seekableAtOpen;
    facts.duration = load.duration;
    facts.lengthGrew = load.lengthGrows();
    return facts;
}

bool isBroadcastLoad(const Load &load)
{
    return isBroadcast(lengthFacts(load));
}

PlaybackState shownState(const SessionState &s);

Load *loadOf(SessionState &s)
{
    if (auto *p = std::get_if<Opening>(&s.phase))
        return &p->load;
    if (auto *p = std::get_if<Playing>(&s.phase))
        return &p->load;
    if (auto *p = std::get_if<Paused>(&s.phase))
        return &p->load;
    return nullptr;
}

// One step under way: the state as it changes and the effects it asks for, in order.
class Step {
public:
    Step(SessionState state, const SessionConfig &config) : s(std::move(state)), m_config(config) {}

    SessionState s;
    std::vector<SessionEffectValue> fx;
    bool superseded = false;

    void on(const Ev::SetSource &e);
    void on(const Ev::Play &);
    void on(const Ev::Pause &);
    void on(const Ev::TogglePlay &);
    void on(const Ev::Stop &) { stop(); }
    void on(const Ev::Skip &e);
    void on(const Ev::Seek &e);
    void on(const Ev::SourceResolved &e);
    void on(const Ev::ClipListResolved &e);
    void on(const Ev::Examined &e);
    void on(const Ev::Diagnosed &e);
    void on(const Ev::Opened &e);
    void on(const Ev::AudioTime &e);
    void on(const Ev::Buffering &e);
    void on(const Ev::Title &e);
    void on(const Ev::Duration &e);
    void on(const Ev::LengthAtOpen &e);
    void on(const Ev::Seekable &e);
    void on(const Ev::Size &e);
    void on(const Ev::SoundStarted &e);
    void on(const Ev::Logged &e);
    void on(const Ev::Expanded &e);
    void on(const Ev::Ended &e);
    void on(const Ev::ListRefused &e);
    void on(const Ev::ConnectTimedOut &);
    void on(const Ev::StallTimedOut &);
    void on(const Ev::ReconnectDue &);

private:
    // The current load, when the event is about it; else the event is superseded.
    Load *loadFor(quint64 id)
    {
        Load *load = loadOf(s);
        if (load && load->id == id && id != 0)
            return load;
        superseded = true;
        return nullptr;
    }
    template <typename Phase> bool in() const { return std::holds_alternative<Phase>(s.phase); }
    // Opening, playing, resolving a clip's list, asking the server, or about to reopen.
    bool isEngaged() const { return !in<Idle>() && !in<Stopped>() && !in<Failed>(); }
    void silence() { fx.push_back(Fx::Silence{}); }
    void stop();
    void stopForPause(bool live);
    void play();
    void startClip(int index);
    void openCandidate();
    void endLoad(LoadEvent event, const PlayerEnd &end = {});
    void follow(const LoadVerdict &verdict, const QString &url, bool overHttp, PlaybackState shown);
    void expandClip(bool byPlayer);
    // lasting: what failed would fail the same way at every reopen.
    void candidateFailed(const Problem &problem, bool lasting = false);
    // onTheWay: the step goes on to something else, and the failure is shown before it.
    void showFailure(const Problem &problem, bool onTheWay = false);
    void loadDropped();
    void clipFinished();
    void scheduleReconnect();
    void noteRefused(const QString &address);
    PlaybackState connecting() const
    {
        return s.clip && s.clip->attempt > 0 ? PlaybackState::Reconnecting
                                             : PlaybackState::Connecting;
    }

    const SessionConfig &m_config;
};

void Step::on(const Ev::SetSource &e)
{
    silence();
    fx.push_back(Fx::CancelClipList{});
    const bool wasIdle = in<Idle>();
    SessionState fresh;
    fresh.address = e.address;
    fresh.startWhenResolved = e.startWhenResolved;
    fresh.runs = s.runs;
    fresh.loads = s.loads;
    s = std::move(fresh);
    if (e.startWhenResolved)
        s.phase = Resolving{};
    else if (wasIdle)
        s.phase = Idle{};
    else
        s.phase = Stopped{};
    fx.push_back(Fx::ResolveSource{e.address}); // may answer at once
}

void Step::on(const Ev::SourceResolved &e)
{
    if (s.source || e.source.address != s.address) {
        superseded = true;
        return;
    }
    s.source = bounded(e.source);
    for (const QString &address : e.source.refused)
        noteRefused(address);
    s.selected = s.source->clips.empty() ? -1 : 0;
    fx.push_back(Fx::EmitSourceResolved{*s.source});
    if (std::exchange(s.startWhenResolved, false))
        play();
}

void Step::on(const Ev::Play &)
{
    play();
}

void Step::play()
{
    if (s.address.isEmpty())
        return;
    s.failedInARow = 0;
    if (!s.source) {
        s.startWhenResolved = true;
        s.phase = Resolving{};
        return;
    }
    if (s.source->clips.empty()) {
        silence();
        showFailure(s.source->problem);
        return;
    }
    if (s.clip && s.clip->index == s.selected) {
        if (auto *paused = std::get_if<Paused>(&s.phase)) {
            Load load = std::move(paused->load);
            load.paused = false;
            s.phase = Playing{std::move(load)};
            fx.push_back(Fx::SetPaused{false});
            fx.push_back(Fx::StartTimer{SessionTimer::Stall});
            return;
        }
        if (isEngaged())
            return; // already opening, playing or about to reopen it
    }
    startClip(s.selected);
}

void Step::on(const Ev::Pause &)
{
    if (!s.source && s.startWhenResolved) { // not started yet: it need not start at all
        s.startWhenResolved = false;
        s.phase = Stopped{};
        return;
    }
    const Load *load = loadOf(s);
    if (!load) {
        if (in<Reconnecting>() || in<Resolving>())
            stopForPause(isLive(s));
        return;
    }
    if (in<Paused>())
        return;
    if (isBroadcastLoad(*load) || !load->opened) {
        stopForPause(load->opened);
        return;
    }
    Load paused = *load;
    paused.paused = true;
    s.phase = Paused{std::move(paused)};
    fx.push_back(Fx::SetPaused{true});
    fx.push_back(Fx::StopTimer{SessionTimer::Stall});
}

void Step::on(const Ev::TogglePlay &)
{
    if (isUnderway(statusOf(s).state))
        on(Ev::Pause{});
    else
        play();
}

void Step::stopForPause(bool live)
{
    stop();
    if (auto *stopped = std::get_if<Stopped>(&s.phase))
        stopped->live = live;
}

void Step::stop()
{
    s.startWhenResolved = false;
    fx.push_back(Fx::CancelClipList{});
    silence();
    if (!in<Idle>() && !in<Failed>())
        s.phase = Stopped{};
}

void Step::on(const Ev::Skip &e)
{
    if (!canSkip(s, e.delta))
        return;
    const int index = s.selected + e.delta;
    s.selected = index;
    s.failedInARow = 0;
    if (isEngaged())
        startClip(index);
}

void Step::on(const Ev::Seek &e)
{
    const Load *load = loadOf(s);
    if (load && load->opened && load->seekable)
        fx.push_back(Fx::SeekTo{e.seconds});
}

void Step::startClip(int index)
{
    silence();
    fx.push_back(Fx::CancelClipList{});
    const Clip &clip = s.source->clips.at(size_t(index));
    ClipRun run;
    run.serial = ++s.runs;
    run.index = index;
    QStringList listed{clip.address};
    listed += clip.fallbacks;
    for (const QString &address : listed)
        for (const QString &url : openCandidates(address))
            run.candidates.push_back({url, address, clip.examined && url == clip.address,
                                      clip.hlsMedia && url == clip.address});
    run.clipTitle = clip.title;
    s.clip = std::move(run);
    s.selected = index;
    fx.push_back(Fx::EmitClipStarted{index, clip.address});
    openCandidate();
}

void Step::openCandidate()
{
    silence();
    ClipRun &clip = *s.clip;
    // Skip what must never reach mpv: a local path or one of FFmpeg's pseudo-protocols.
    while (const OpenCandidate *candidate = clip.current()) {
        if (isNetworkScheme(schemeOf(candidate->url)))
            break;
        noteRefused(candidate->url);
        fx.push_back(Fx::EmitProblem{{FailureCause::RefusedAddress, candidate->url}});
        ++clip.candidate;
    }
    const OpenCandidate *candidate = clip.current();
    if (!candidate) {
        candidateFailed({FailureCause::UnsafeAddress, {}});
        return;
    }
    if (isHttpScheme(schemeOf(candidate->url)) && !candidate->examined) {
        s.phase = Examining{};
        fx.push_back(Fx::Examine{candidate->url});
        return;
    }
    Load load;
    load.id = ++s.loads;
    load.url = candidate->url;
    load.decodedAtOpen = clip.decoded;
    // A finite clip reopened after a drop carries on where it broke off.
    const double resumeAt = clip.attempt > 0 ? clip.resumeAt : 0;
    fx.push_back(Fx::SetPaused{false});
    fx.push_back(Fx::EmitOpening{load.url});
    fx.push_back(Fx::OpenInPlayer{load.id, load.url, resumeAt, candidate->hlsMedia});
    fx.push_back(Fx::StartTimer{SessionTimer::Connect});
    s.phase = Opening{std::move(load)};
}

void Step::on(const Ev::Opened &e)
{
    Load *load = loadFor(e.load);
    if (!load)
        return;
    load->opened = true;
    fx.push_back(Fx::StopTimer{SessionTimer::Connect});
    fx.push_back(Fx::StartTimer{SessionTimer::Stall});
    if (auto *playing = std::get_if<Playing>(&s.phase))
        playing->buffering = true;
}

void Step::on(const Ev::AudioTime &e)
{
    Load *load = loadFor(e.load);
    if (!load)
        return;
    ClipRun &clip = *s.clip;
    if (load->lastPts >= 0) {
        // The time is read every half second, later on a busy machine; sound plays no faster
        // than the clock, so a larger step is a jump (a seek, a new timeline) and not sound.
        const double step = e.seconds - load->lastPts;
        if (step > 0 && step < std::max(1.5, e.now - load->lastPtsAt + 0.5))
            clip.decoded += step;
    }
    load->lastPts = e.seconds;
    load->lastPtsAt = e.now;
    fx.push_back(Fx::StartTimer{SessionTimer::Stall});
    load->heard = clip.heard = true;
    s.failedInARow = 0;
    clip.live = isBroadcastLoad(*load);
    if (clip.attempt > 0 && clip.decoded - load->decodedAtOpen >= RecoveredAfterSeconds)
        clip.attempt = 0;
    // Whole seconds, as the display shows them: the status changes once a second, not on
    // every one of mpv's audio time updates.
    const double elapsed = clip.live ? clip.decoded : e.seconds;
    clip.elapsed = std::floor(elapsed);
    clip.position = elapsed;
    if (in<Paused>())
        return;
    const bool waiting = load->waiting;
    if (auto *opening = std::get_if<Opening>(&s.phase))
        s.phase = Playing{std::move(opening->load), waiting};
    else
        std::get<Playing>(s.phase).buffering = waiting;
}

void Step::on(const Ev::Buffering &e)
{
    Load *load = loadFor(e.load);
    if (!load)
        return;
    load->waiting = e.waiting;
    load->bufferPercent = e.percent;
    auto *playing = std::get_if<Playing>(&s.phase);
    if (playing && load->opened)
        playing->buffering = e.waiting || !load->heard;
}

void Step::on(const Ev::Title &e)
{
    if (loadFor(e.load))
        s.clip->streamTitle = shortened(e.title);
}

void Step::on(const Ev::Duration &e)
{
    // As told: a length that holds is told from one that keeps growing (what mpv has cached of
    // a live stream) by how it changes.
    if (Load *load = loadFor(e.load)) {
        if (load->duration > 0 && e.seconds > load->duration)
            ++load->durationIncreases;
        load->duration = e.seconds;
        fx.push_back(
            Fx::Note{QStringLiteral("duration %1 told at %2").arg(e.seconds).arg(load->lastPts)});
    }
}

void Step::on(const Ev::LengthAtOpen &e)
{
    if (Load *load = loadFor(e.load)) {
        load->lengthAtOpen = e.seconds;
        load->seekableAtOpen = e.seekable;
        fx.push_back(Fx::Note{
            QStringLiteral("at the open: duration %1 seekable %2").arg(e.seconds).arg(e.seekable)});
    }
}

void Step::on(const Ev::Seekable &e)
{
    if (Load *load = loadFor(e.load))
        load->seekable = e.seekable;
}

void Step::on(const Ev::Size &e)
{
    if (Load *load = loadFor(e.load))
        load->sizeBytes = e.bytes;
}

void Step::on(const Ev::SoundStarted &e)
{
    if (loadFor(e.load))
        fx.push_back(Fx::EmitSoundStarted{});
}

void Step::on(const Ev::Logged &e)
{
    if (loadFor(e.load))
        fx.push_back(Fx::EmitLogged{e.line});
}

void Step::on(const Ev::Expanded &e)
{
    if (loadFor(e.load))
        endLoad(LoadEvent::Expanded);
}

void Step::on(const Ev::Ended &e)
{
    if (!loadFor(e.load))
        return;
    endLoad(e.end.reason == PlayerEndReason::RedirectedTooOften ? LoadEvent::RedirectedTooOften
                                                                : LoadEvent::PlayerEnded,
            e.end);
}

// A read of the list the player streams failed the checks its first read passed: the load ends
// with why, and is not reopened (a reopen would meet the same list); the clip's other addresses
// and the list's next clip follow.
void Step::on(const Ev::ListRefused &e)
{
    if (!loadFor(e.load))
        return;
    silence();
    candidateFailed(e.problem, true);
}

void Step::on(const Ev::ConnectTimedOut &)
{
    const auto *opening = std::get_if<Opening>(&s.phase);
    if (opening && !opening->load.opened)
        endLoad(LoadEvent::ConnectTimedOut); // FFmpeg's MMS ignores every timeout
    else
        superseded = true;
}

void Step::on(const Ev::StallTimedOut &)
{
    if (in<Opening>() || in<Playing>())
        endLoad(LoadEvent::Stalled);
    else
        superseded = true;
}

void Step::on(const Ev::ReconnectDue &)
{
    if (in<Reconnecting>())
        openCandidate();
    else
        superseded = true;
}

void Step::endLoad(LoadEvent event, const PlayerEnd &end)
{
    const PlaybackState shown = statusOf(s).state;
    const Load load = *loadOf(s);
    silence();
    ClipRun &clip = *s.clip;
    LoadFacts facts = lengthFacts(load);
    facts.event = event;
    facts.reason = end.reason;
    facts.failedWithError = end.failedWithError;
    facts.opened = load.opened;
    facts.heard = load.heard;
    facts.lastPts = load.lastPts;
    facts.elapsed = clip.elapsed;
    facts.untimed = m_config.untimed;
    facts.openedLate = end.afterNetworkTimeout;
    facts.logged = end.cause;
    facts.overHttp = isHttpScheme(schemeOf(load.url));
    clip.live = isBroadcast(facts);
    clip.resumeAt = !clip.live && load.seekable ? clip.elapsed : 0;
    // No load is in the player from here, whatever the verdict.
    s.phase = Diagnosing{shown};
    const LoadVerdict verdict = decideLoadEnd(facts);
    fx.push_back(Fx::Note{describeLoadEnd(facts, verdict) +
                          QStringLiteral(" seekable at the end %1 size %2 %3")
                              .arg(load.seekable)
                              .arg(load.sizeBytes)
                              .arg(load.url)});
    follow(verdict, load.url, facts.overHttp, shown);
}

void Step::follow(const LoadVerdict &verdict, const QString &url, bool overHttp,
                  PlaybackState shown)
{
    switch (verdict.end) {
    case LoadEnd::Finished:
        return clipFinished();
    case LoadEnd::Dropped:
        return loadDropped();
    case LoadEnd::Stopped:
        s.phase = Stopped{};
        return;
    case LoadEnd::Expanded:
        return expandClip(true);
    case LoadEnd::Failed:
        if (verdict.askServer) {
            s.phase = Diagnosing{shown};
            if (overHttp)
                fx.push_back(Fx::AskServer{url});
            else
                fx.push_back(Fx::ProbeNetwork{url});
            return;
        }
        return candidateFailed({verdict.cause, {}});
    }
}

// A list inside what looked like a media file, found by mpv or by the session's examination:
// the session reads it as a metafile of its own, so that every clip it names is shown, bounded
// and checked like any other.
void Step::expandClip(bool byPlayer)
{
    s.expandedByPlayer = byPlayer;
    if (++s.expansions > MaxExpansions) {
        candidateFailed({FailureCause::PlaylistTooDeep, {}});
        return;
    }
    s.phase = Resolving{true};
    const int level = s.source->clips.at(size_t(s.clip->index)).level;
    fx.push_back(Fx::ResolveClipList{s.clip->current()->url, level});
}

void Step::on(const Ev::ClipListResolved &e)
{
    const auto *resolving = std::get_if<Resolving>(&s.phase);
    const OpenCandidate *candidate = s.clip ? s.clip->current() : nullptr;
    if (!resolving || !resolving->clipList || !candidate || e.source.address != candidate->url) {
        superseded = true;
        return;
    }
    if (e.source.clips.empty()) {
        candidateFailed(e.source.problem);
        return;
    }
    // What mpv alone reads as a playlist (an HLS list whose segments FFmpeg refused, say):
    // its entries would play unchecked, so none of them is played.
    if (e.source.clips.size() == 1 && e.source.clips.front().address == candidate->url) {
        if (s.expandedByPlayer) {
            candidateFailed({FailureCause::UnsafeAddress, {}});
            return;
        }
        // A list the session leaves to the player (HLS), read and within bounds.
        s.clip->candidates[s.clip->candidate].examined = true;
        s.clip->candidates[s.clip->candidate].hlsMedia = e.source.clips.front().hlsMedia;
        openCandidate();
        return;
    }
    const ResolvedSource found = bounded(e.source);
    std::vector<Clip> &clips = s.source->clips;
    const auto at = clips.erase(clips.begin() + s.clip->index);
    const size_t room = MaxClips - std::min(MaxClips, clips.size());
    clips.insert(at, found.clips.begin(),
                 found.clips.begin() + qsizetype(std::min(room, found.clips.size())));
    for (const QString &address : found.refused)
        noteRefused(address);
    fx.push_back(Fx::EmitSourceResolved{*s.source});
    startClip(s.clip->index);
}

// mpv would read whatever an http address sends, a list of millions of lines, an HLS list, a
// compressed one, unbounded: the session reads the first bytes itself, with its own bounds.
void Step::on(const Ev::Examined &e)
{
    if (!in<Examining>()) {
        superseded = true;
        return;
    }
    switch (e.result) {
    case FetchOutcome::Result::Media:
        s.clip->candidates[s.clip->candidate].examined = true;
        return openCandidate();
    case FetchOutcome::Result::Metafile:
        return expandClip(false);
    case FetchOutcome::Result::Failed:
        return candidateFailed(e.problem);
    }
}

void Step::on(const Ev::Diagnosed &e)
{
    if (!in<Diagnosing>()) {
        superseded = true;
        return;
    }
    candidateFailed(e.problem);
}

void Step::candidateFailed(const Problem &problem, bool lasting)
{
    ClipRun &clip = *s.clip;
    // A reopen after a drop failed: keep trying, later; but a reply too large stays so.
    if (clip.heard && !lasting && problem.cause != FailureCause::ReplyTooLarge) {
        fx.push_back(Fx::EmitProblem{problem});
        scheduleReconnect();
        return;
    }
    clip.attempt = 0; // no reopen follows
    ++clip.candidate;
    if (++s.failedInARow >= MaxFailedInARow) {
        showFailure(problem); // the rest of the list is left alone
        return;
    }
    if (clip.current()) {
        fx.push_back(Fx::EmitProblem{problem});
        openCandidate();
        return;
    }
    const int next = clip.index + 1;
    // One broken clip does not end a list: its failure is shown, and the next one follows.
    if (next < int(s.source->clips.size())) {
        showFailure(problem, true);
        startClip(next);
        return;
    }
    showFailure(problem);
}

void Step::showFailure(const Problem &problem, bool onTheWay)
{
    s.phase = Failed{problem};
    if (onTheWay)
        fx.push_back(Fx::EmitStatus{statusOf(s)});
    fx.push_back(Fx::EmitProblem{problem});
}

void Step::loadDropped()
{
    fx.push_back(Fx::EmitProblem{{FailureCause::ConnectionDropped, {}}});
    scheduleReconnect();
}

void Step::clipFinished()
{
    if (s.clip->index + 1 < int(s.source->clips.size())) {
        startClip(s.clip->index + 1);
        return;
    }
    s.phase = Stopped{};
}

void Step::scheduleReconnect()
{
    if (++s.clip->attempt > MaxReconnectAttempts) {
        s.clip->attempt = 0;
        showFailure({FailureCause::ConnectionDropped, {}});
        return;
    }
    fx.push_back(Fx::StartTimer{SessionTimer::Reconnect, reconnectDelayMs(s.clip->attempt)});
    s.phase = Reconnecting{};
}

void Step::noteRefused(const QString &address)
{
    ++s.refusedCount;
    if (s.refused.size() < MaxRefusedShown)
        s.refused.append(shortened(address));
}

PlaybackState shownState(const SessionState &s)
{
    const bool again = s.clip && s.clip->attempt > 0;
    return std::visit(
        [again](const auto &phase) {
            using P = std::decay_t<decltype(phase)>;
            if constexpr (std::is_same_v<P, Idle>)
                return PlaybackState::Idle;
            else if constexpr (std::is_same_v<P, Resolving>)
                return PlaybackState::Resolving;
            else if constexpr (std::is_same_v<P, Examining>)
                return again ? PlaybackState::Reconnecting : PlaybackState::Connecting;
            else if constexpr (std::is_same_v<P, Opening>)
                return phase.load.opened ? PlaybackState::Buffering
                       : again           ? PlaybackState::Reconnecting
                                         : PlaybackState::Connecting;
            else if constexpr (std::is_same_v<P, Playing>)
                return phase.buffering ? PlaybackState::Buffering : PlaybackState::Playing;
            else if constexpr (std::is_same_v<P, Paused>)
                return PlaybackState::Paused;
            else if constexpr (std::is_same_v<P, Reconnecting>)
                return PlaybackState::Reconnecting;
            else if constexpr (std::is_same_v<P, Diagnosing>)
                return phase.shown;
            else if constexpr (std::is_same_v<P, Stopped>)
                return PlaybackState::Stopped;
            else
                return PlaybackState::Failed;
        },
        s.phase);
}

} // namespace

SessionStep step(SessionState state, const SessionEventValue &event, const SessionConfig &config)
{
    Step run(std::move(state), config);
    std::visit([&run](const auto &e) { run.on(e); }, event);
    return {std::move(run.s), std::move(run.fx), run.superseded};
}

const Load *currentLoad(const SessionState &state)
{
    return loadOf(const_cast<SessionState &>(state));
}

bool isLive(const SessionState &state)
{
    const Load *load = currentLoad(state);
    return load ? isBroadcastLoad(*load) : state.clip ? state.clip->live : true;
}

bool canSkip(const SessionState &state, int delta)
{
    if (!state.source || state.source->clips.empty())
        return false;
    const int index = state.selected + delta;
    return index >= 0 && index < int(state.source->clips.size());
}

PlaybackStatus statusOf(const SessionState &s)
{
    PlaybackStatus status;
    status.state = shownState(s);
    if (const auto *stopped = std::get_if<Stopped>(&s.phase))
        status.stoppedLive = stopped->live;
    if (const auto *failed = std::get_if<Failed>(&s.phase))
        status.problem = failed->problem;
    status.clipIndex = s.selected;
    if (s.source)
        status.clipCount = int(s.source->clips.size());
    status.refused = s.refused;
    status.refusedCount = s.refusedCount;
    if (s.clip) {
        status.title = s.clip->streamTitle.isEmpty() ? s.clip->clipTitle : s.clip->streamTitle;
        status.elapsed = s.clip->elapsed;
        status.position = s.clip->position;
        status.attempt = s.clip->attempt;
    }
    if (const Load *load = currentLoad(s)) {
        status.bufferPercent = load->bufferPercent;
        // As read (twice a second): the seek bar tells a length that holds from what mpv has
        // cached of a broadcast, which grows with every reading, by how it changes.
        status.duration = load->duration;
        status.seekable = load->seekable;
    }
    status.live = isLive(s);
    return status;
}
