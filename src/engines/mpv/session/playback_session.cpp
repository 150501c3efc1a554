#include "playback_session.h"

#include "connect_probe.h"
#include "metafile_fetch.h"
#include "open_candidates.h"
#include "scheme_table.h"
#include "server_text.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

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

// The protocols whose server announces a clip's length (a live broadcast announces none).
bool serverTellsLength(const QString &url)
{
    const SchemeRow *row = schemeRow(schemeOf(url));
    return row && row->serverToldLength;
}

} // namespace

PlaybackSession::PlaybackSession(std::unique_ptr<MpvPlayer> player, QObject *parent)
    : QObject(parent), m_player(std::move(player)), m_resolver(new SourceResolver(this)),
      m_expander(new SourceResolver(this))
{
    connect(m_resolver, &SourceResolver::resolved, this, &PlaybackSession::onResolved);
    connect(m_expander, &SourceResolver::resolved, this, &PlaybackSession::onExpansionResolved);
    connectPlayer();

    m_connectWatchdog.setSingleShot(true);
    m_connectWatchdog.setInterval(m_player->settings().connectTimeoutMs);
    connect(&m_connectWatchdog, &QTimer::timeout, this, [this] {
        if (m_load && !m_load->opened)
            endLoad(LoadEvent::ConnectTimedOut); // FFmpeg's MMS ignores every timeout
    });
    m_stallWatchdog.setSingleShot(true);
    m_stallWatchdog.setInterval(m_player->settings().stallTimeoutMs);
    connect(&m_stallWatchdog, &QTimer::timeout, this, [this] {
        if (m_load && !m_load->paused)
            endLoad(LoadEvent::Stalled);
    });
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &PlaybackSession::openCandidate);
}

PlaybackSession::~PlaybackSession() = default;

void PlaybackSession::connectPlayer()
{
    MpvPlayer *p = m_player.get();
    connect(p, &MpvPlayer::opened, this, &PlaybackSession::onOpened);
    connect(p, &MpvPlayer::ended, this, &PlaybackSession::onPlayerEnded);
    connect(p, &MpvPlayer::audioTimeChanged, this, &PlaybackSession::onAudioTime);
    connect(p, &MpvPlayer::bufferingChanged, this, &PlaybackSession::onBuffering);
    connect(p, &MpvPlayer::titleChanged, this, &PlaybackSession::onTitle);
    connect(p, &MpvPlayer::errorLogged, this, [this](quint64 id, const QString &line) {
        if (loadFor(id))
            emit logged(line);
    });
    connect(p, &MpvPlayer::unavailable, this, &PlaybackSession::playerUnavailable);
    connect(p, &MpvPlayer::expanded, this, [this](quint64 id) {
        if (loadFor(id))
            endLoad(LoadEvent::Expanded);
    });
    connect(p, &MpvPlayer::soundStarted, this, [this](quint64 id) {
        if (loadFor(id))
            emit soundStarted();
    });
    connect(p, &MpvPlayer::durationChanged, this, [this](quint64 id, double seconds) {
        // As told: the seek bar tells a length that holds from one that keeps growing (what
        // mpv has cached of a live stream) by how it changes.
        if (Load *load = loadFor(id)) {
            if (load->duration > 0 && seconds > load->duration)
                ++load->durationIncreases;
            load->duration = seconds;
            publish();
        }
    });
    connect(p, &MpvPlayer::seekableChanged, this, [this](quint64 id, bool seekable) {
        if (Load *load = loadFor(id)) {
            load->seekable = seekable;
            publish();
        }
    });
    connect(p, &MpvPlayer::sizeChanged, this, [this](quint64 id, qint64 bytes) {
        if (Load *load = loadFor(id))
            load->sizeBytes = bytes;
    });
}

Load *PlaybackSession::loadFor(quint64 id)
{
    return m_load && m_load->id == id ? &*m_load : nullptr;
}

bool PlaybackSession::isLive() const
{
    return m_load ? m_load->isLive() : m_clip ? m_clip->live : true;
}

QString PlaybackSession::currentClip() const
{
    const OpenCandidate *candidate = m_clip ? m_clip->current() : nullptr;
    return candidate ? candidate->listed : QString();
}

void PlaybackSession::setSource(const QString &address, bool startWhenResolved)
{
    silence();
    m_expander->cancel();
    m_clip.reset();
    m_source.reset();
    m_refused.clear();
    m_refusedCount = 0;
    m_selected = -1;
    m_expansions = 0;
    m_budget = std::make_shared<ResolutionBudget>();
    m_failedInARow = 0;
    m_address = address;
    m_startWhenResolved = startWhenResolved;
    if (startWhenResolved)
        setState(PlaybackState::Resolving);
    else
        setState(m_state == PlaybackState::Idle ? PlaybackState::Idle : PlaybackState::Stopped);
    m_resolver->resolve(address, Examination::UnlessMediaName, m_budget); // may answer at once
}

void PlaybackSession::onResolved(const ResolvedSource &source)
{
    if (m_source || source.address != m_address)
        return;
    m_source = bounded(source);
    for (const QString &address : source.refused)
        noteRefused(address);
    m_selected = m_source->clips.empty() ? -1 : 0;
    emit sourceResolved(*m_source);
    if (!m_source || m_address != source.address)
        return; // a listener chose anew
    publish();
    if (std::exchange(m_startWhenResolved, false))
        play();
}

void PlaybackSession::play()
{
    if (m_address.isEmpty())
        return;
    m_failedInARow = 0;
    if (!m_source) {
        m_startWhenResolved = true;
        setState(PlaybackState::Resolving);
        return;
    }
    if (m_source->clips.empty()) {
        silence();
        showFailure(m_source->problem);
        return;
    }
    if (m_clip && m_clip->index == m_selected) {
        if (m_load && m_load->paused) {
            m_load->paused = false;
            m_player->setPaused(false);
            m_stallWatchdog.start();
            setState(PlaybackState::Playing);
            return;
        }
        if (isEngaged())
            return; // already opening, playing or about to reopen it
    }
    startClip(m_selected);
}

void PlaybackSession::pause()
{
    if (!m_source && m_startWhenResolved) { // not started yet: it need not start at all
        m_startWhenResolved = false;
        setState(PlaybackState::Stopped);
        return;
    }
    if (!m_load) {
        if (m_reconnectTimer.isActive() || m_state == PlaybackState::Resolving)
            stopForPause(isLive());
        return;
    }
    if (m_load->paused)
        return;
    if (m_load->isLive() || !m_load->opened) {
        stopForPause(m_load->opened);
        return;
    }
    m_load->paused = true;
    m_player->setPaused(true);
    m_stallWatchdog.stop();
    setState(PlaybackState::Paused);
}

void PlaybackSession::togglePlay()
{
    if (isUnderway(m_status.state))
        pause();
    else
        play();
}

void PlaybackSession::stopForPause(bool live)
{
    stop();
    m_stoppedLive = live;
    publish();
}

void PlaybackSession::stop()
{
    m_startWhenResolved = false;
    m_expander->cancel();
    silence();
    if (m_state != PlaybackState::Idle && m_state != PlaybackState::Failed)
        setState(PlaybackState::Stopped);
}

bool PlaybackSession::skip(int delta)
{
    if (!m_source || m_source->clips.empty())
        return false;
    const int index = m_selected + delta;
    if (index < 0 || index >= int(m_source->clips.size()))
        return false;
    m_selected = index;
    m_failedInARow = 0;
    if (isEngaged())
        startClip(index);
    else
        publish();
    return true;
}

void PlaybackSession::seek(double seconds)
{
    if (m_load && m_load->opened && m_load->seekable)
        m_player->seekTo(seconds);
}

void PlaybackSession::setVolume(int percent)
{
    m_volume = std::clamp(percent, 0, 100);
    m_player->setVolume(m_volume);
    emit audioControlsChanged(m_volume, m_muted);
}

void PlaybackSession::setMuted(bool muted)
{
    m_muted = muted;
    m_player->setMuted(muted);
    emit audioControlsChanged(m_volume, m_muted);
}

void PlaybackSession::setPictureEnabled(bool enabled)
{
    m_player->setVideoEnabled(enabled);
}

void PlaybackSession::startClip(int index)
{
    silence();
    m_expander->cancel();
    const Clip &clip = m_source->clips.at(size_t(index));
    ClipRun run;
    run.serial = ++m_runs;
    run.index = index;
    QStringList listed{clip.address};
    listed += clip.fallbacks;
    for (const QString &address : listed)
        for (const QString &url : openCandidates(address))
            run.candidates.push_back({url, address, clip.examined && url == clip.address});
    run.clipTitle = clip.title;
    m_clip = std::move(run);
    m_selected = index;
    m_problem = {};
    emit clipStarted(index, clip.address);
    if (isCurrentRun(m_runs))
        openCandidate();
}

void PlaybackSession::openCandidate()
{
    silence();
    const quint64 run = m_clip->serial;
    // Skip what must never reach mpv: a local path or one of FFmpeg's pseudo-protocols.
    while (const OpenCandidate *candidate = m_clip->current()) {
        if (isNetworkScheme(schemeOf(candidate->url)))
            break;
        noteRefused(candidate->url);
        ++m_clip->candidate;
        emit problem({FailureCause::RefusedAddress, candidate->url});
        if (!isCurrentRun(run))
            return;
    }
    const OpenCandidate *candidate = m_clip->current();
    if (!candidate) {
        candidateFailed({FailureCause::UnsafeAddress, {}});
        return;
    }
    if (isHttpScheme(schemeOf(candidate->url)) && !candidate->examined)
        return examineCandidate();
    Load load;
    load.url = candidate->url;
    load.decodedAtOpen = m_clip->decoded;
    load.clock.start();
    // A finite clip reopened after a drop carries on where it broke off.
    const double resumeAt = m_clip->attempt > 0 ? m_clip->resumeAt : 0;
    m_player->setPaused(false);
    emit opening(load.url);
    if (!isCurrentRun(run))
        return;
    load.id = m_player->load(load.url, resumeAt);
    m_load = std::move(load);
    m_connectWatchdog.start();
    setState(m_clip->attempt > 0 ? PlaybackState::Reconnecting : PlaybackState::Connecting);
}

void PlaybackSession::onOpened(quint64 id)
{
    Load *load = loadFor(id);
    if (!load)
        return;
    load->opened = true;
    m_connectWatchdog.stop();
    m_stallWatchdog.start();
    setState(PlaybackState::Buffering);
}

void PlaybackSession::onAudioTime(quint64 id, double seconds)
{
    Load *load = loadFor(id);
    if (!load)
        return;
    const double now = load->clock.elapsed() / 1000.0;
    if (load->lastPts >= 0) {
        // The time is read every half second, later on a busy machine; sound plays no faster
        // than the clock, so a larger step is a jump (a seek, a new timeline) and not sound.
        const double step = seconds - load->lastPts;
        if (step > 0 && step < std::max(1.5, now - load->lastPtsAt + 0.5))
            m_clip->decoded += step;
    }
    load->lastPts = seconds;
    load->lastPtsAt = now;
    m_stallWatchdog.start();
    load->heard = m_clip->heard = true;
    m_failedInARow = 0;
    m_clip->live = load->isLive();
    if (m_clip->attempt > 0 && m_clip->decoded - load->decodedAtOpen >= RecoveredAfterSeconds)
        m_clip->attempt = 0;
    // Whole seconds, as the display shows them: the status is published once a second, not on
    // every one of mpv's audio time updates.
    const double elapsed = m_clip->live ? m_clip->decoded : seconds;
    m_clip->elapsed = std::floor(elapsed);
    m_clip->position = elapsed;
    if (load->paused)
        publish();
    else
        setState(load->waiting ? PlaybackState::Buffering : PlaybackState::Playing);
}

void PlaybackSession::onBuffering(quint64 id, bool waiting, int percent)
{
    Load *load = loadFor(id);
    if (!load)
        return;
    load->waiting = waiting;
    load->bufferPercent = percent;
    if (load->opened && !load->paused)
        setState(waiting || !load->heard ? PlaybackState::Buffering : PlaybackState::Playing);
    else
        publish();
}

void PlaybackSession::onTitle(quint64 id, const QString &title)
{
    if (!loadFor(id))
        return;
    m_clip->streamTitle = shortened(title);
    publish();
}

void PlaybackSession::onPlayerEnded(quint64 id, const PlayerEnd &end)
{
    if (!loadFor(id))
        return;
    endLoad(end.reason == PlayerEndReason::RedirectedTooOften ? LoadEvent::RedirectedTooOften
                                                              : LoadEvent::PlayerEnded,
            end);
}

void PlaybackSession::endLoad(LoadEvent event, const PlayerEnd &end)
{
    const Load load = std::move(*m_load);
    silence();
    LoadFacts facts;
    facts.event = event;
    facts.reason = end.reason;
    facts.failedWithError = end.failedWithError;
    facts.opened = load.opened;
    facts.heard = load.heard;
    facts.live = load.isLive();
    facts.duration = load.duration;
    facts.lengthGrew = load.lengthGrows();
    facts.lastPts = load.lastPts;
    facts.elapsed = m_clip->elapsed;
    facts.serverToldLength = serverTellsLength(load.url);
    facts.untimed = !m_player->settings().wavFile.isEmpty();
    facts.openedLate = end.afterNetworkTimeout;
    facts.logged = end.cause;
    facts.overHttp = isHttpScheme(schemeOf(load.url));
    m_clip->live = facts.live;
    m_clip->resumeAt = !load.isLive() && load.seekable ? m_clip->elapsed : 0;

    const LoadVerdict verdict = decideLoadEnd(facts);
    switch (verdict.end) {
    case LoadEnd::Finished:
        return clipFinished();
    case LoadEnd::Dropped:
        return loadDropped();
    case LoadEnd::Stopped:
        return setState(PlaybackState::Stopped);
    case LoadEnd::Expanded:
        return expandClip(true);
    case LoadEnd::EndedOrDropped:
        return probeThenEnd(load.url);
    case LoadEnd::Failed:
        if (verdict.askServer && facts.overHttp)
            return diagnoseThenFail(load.url);
        if (verdict.askServer)
            return probeThenFail(load.url);
        return candidateFailed({verdict.cause, {}});
    }
}

// A list inside what looked like a media file, found by mpv or by the session's examination:
// the session reads it as a metafile of its own, so that every clip it names is shown, bounded
// and checked like any other.
void PlaybackSession::expandClip(bool byPlayer)
{
    m_expandedByPlayer = byPlayer;
    if (++m_expansions > MaxExpansions) {
        candidateFailed({FailureCause::PlaylistTooDeep, {}});
        return;
    }
    setState(PlaybackState::Resolving);
    const int level = m_source->clips.at(size_t(m_clip->index)).level;
    m_expander->resolve(m_clip->current()->url, Examination::Always, m_budget, level);
}

void PlaybackSession::onExpansionResolved(const ResolvedSource &source)
{
    const OpenCandidate *candidate = m_clip ? m_clip->current() : nullptr;
    if (!candidate || m_load || source.address != candidate->url)
        return;
    if (source.clips.empty()) {
        candidateFailed(source.problem);
        return;
    }
    // What mpv alone reads as a playlist (an HLS list whose segments FFmpeg refused, say):
    // its entries would play unchecked, so none of them is played.
    if (source.clips.size() == 1 && source.clips.front().address == candidate->url) {
        if (m_expandedByPlayer) {
            candidateFailed({FailureCause::UnsafeAddress, {}});
            return;
        }
        // A list the session leaves to the player (HLS), read and within bounds.
        m_clip->candidates[m_clip->candidate].examined = true;
        openCandidate();
        return;
    }
    const ResolvedSource found = bounded(source);
    const quint64 run = m_clip->serial;
    std::vector<Clip> &clips = m_source->clips;
    const auto at = clips.erase(clips.begin() + m_clip->index);
    const size_t room = MaxClips - std::min(MaxClips, clips.size());
    clips.insert(at, found.clips.begin(),
                 found.clips.begin() + qsizetype(std::min(room, found.clips.size())));
    for (const QString &address : found.refused)
        noteRefused(address);
    emit sourceResolved(*m_source);
    if (isCurrentRun(run))
        startClip(m_clip->index);
}

// mpv would read whatever an http address sends, a list of millions of lines, an HLS list, a
// compressed one, unbounded: the session reads the first bytes itself, with its own bounds.
void PlaybackSession::examineCandidate()
{
    FetchLimits limits;
    limits.transferTimeout = std::chrono::milliseconds(m_player->settings().connectTimeoutMs);
    limits.deadline = limits.transferTimeout * 3;
    const quint64 run = m_clip->serial;
    setState(m_clip->attempt > 0 ? PlaybackState::Reconnecting : PlaybackState::Connecting);
    m_examination = new MetafileFetch(
        QUrl(m_clip->current()->url), limits,
        [this, run](const FetchOutcome &outcome) {
            // Anything chosen meanwhile deletes the fetch first: this answer is about now.
            std::exchange(m_examination, nullptr)->deleteLater();
            if (!isCurrentRun(run))
                return;
            switch (outcome.result) {
            case FetchOutcome::Result::Media:
                m_clip->candidates[m_clip->candidate].examined = true;
                return openCandidate();
            case FetchOutcome::Result::Metafile:
                return expandClip(false);
            case FetchOutcome::Result::Failed:
                return candidateFailed(outcome.problem);
            }
        },
        this);
}

// FFmpeg names few failures of an http open, a redirect loop among those it does not, and
// with two opens under way its lines cannot be told apart: the server is asked once more, by a
// fetch that follows redirects and reads the status, before the failure is shown.
void PlaybackSession::diagnoseThenFail(const QString &url)
{
    FetchLimits limits;
    limits.transferTimeout = std::chrono::milliseconds(3000);
    limits.deadline = std::chrono::milliseconds(5000);
    m_asking = new MetafileFetch(
        QUrl(url), limits,
        [this](const FetchOutcome &outcome) {
            // Anything chosen meanwhile deletes the fetch first: this answer is about now.
            std::exchange(m_asking, nullptr)->deleteLater();
            const bool told = outcome.result == FetchOutcome::Result::Failed;
            candidateFailed(told ? outcome.problem : Problem{});
        },
        this);
}

// FFmpeg's lines about RTSP and MMS opens name their cause only while no other load is under
// way in the process: the engine connects to the server's port itself to tell a refusal, a
// name that does not resolve, a network that cannot be reached and a timeout apart.
void PlaybackSession::probeThenFail(const QString &url)
{
    m_asking = new ConnectProbe(
        QUrl(url), std::chrono::milliseconds(3000),
        [this](FailureCause cause) {
            std::exchange(m_asking, nullptr)->deleteLater();
            candidateFailed({cause, {}});
        },
        this);
}

void PlaybackSession::probeThenEnd(const QString &url)
{
    m_asking = new ConnectProbe(
        QUrl(url), std::chrono::milliseconds(3000),
        [this](FailureCause cause) {
            std::exchange(m_asking, nullptr)->deleteLater();
            if (cause == FailureCause::Unexplained)
                clipFinished();
            else
                loadDropped();
        },
        this);
}

void PlaybackSession::candidateFailed(const Problem &problem)
{
    const quint64 run = m_clip->serial;
    if (m_clip->heard) { // a reopen after a drop failed: keep trying, later
        emit this->problem(problem);
        if (isCurrentRun(run))
            scheduleReconnect();
        return;
    }
    ++m_clip->candidate;
    if (++m_failedInARow >= MaxFailedInARow) {
        showFailure(problem); // the rest of the list is left alone
        return;
    }
    if (m_clip->current()) {
        emit this->problem(problem);
        if (isCurrentRun(run))
            openCandidate();
        return;
    }
    const int next = m_clip->index + 1;
    showFailure(problem);
    // One broken clip does not end a list: the next one follows.
    if (isCurrentRun(run) && next < int(m_source->clips.size()))
        startClip(next);
}

void PlaybackSession::showFailure(const Problem &problem)
{
    m_problem = problem;
    setState(PlaybackState::Failed);
    emit this->problem(problem);
}

void PlaybackSession::loadDropped()
{
    const quint64 run = m_clip->serial;
    emit problem({FailureCause::ConnectionDropped, {}});
    if (isCurrentRun(run))
        scheduleReconnect();
}

void PlaybackSession::clipFinished()
{
    if (m_clip->index + 1 < int(m_source->clips.size())) {
        startClip(m_clip->index + 1);
        return;
    }
    setState(PlaybackState::Stopped);
}

void PlaybackSession::scheduleReconnect()
{
    if (++m_clip->attempt > MaxReconnectAttempts) {
        m_clip->attempt = 0;
        showFailure({FailureCause::ConnectionDropped, {}});
        return;
    }
    m_reconnectTimer.start(reconnectDelayMs(m_clip->attempt));
    setState(PlaybackState::Reconnecting);
}

void PlaybackSession::noteRefused(const QString &address)
{
    ++m_refusedCount;
    if (m_refused.size() < MaxRefusedShown)
        m_refused.append(shortened(address));
}

void PlaybackSession::silence()
{
    delete std::exchange(m_asking, nullptr);
    delete std::exchange(m_examination, nullptr);
    m_connectWatchdog.stop();
    m_stallWatchdog.stop();
    m_reconnectTimer.stop();
    m_load.reset();
    m_player->stop();
}

void PlaybackSession::setState(PlaybackState state)
{
    m_state = state;
    m_stoppedLive = false;
    publish();
}

void PlaybackSession::publish()
{
    PlaybackStatus status;
    status.state = m_state;
    status.stoppedLive = m_stoppedLive;
    if (m_state == PlaybackState::Failed)
        status.problem = m_problem;
    status.clipIndex = m_selected;
    if (m_source)
        status.clipCount = int(m_source->clips.size());
    status.refused = m_refused;
    status.refusedCount = m_refusedCount;
    if (m_clip) {
        status.title = m_clip->streamTitle.isEmpty() ? m_clip->clipTitle : m_clip->streamTitle;
        status.elapsed = m_clip->elapsed;
        status.position = m_clip->position;
        status.attempt = m_clip->attempt;
    }
    if (m_load) {
        status.bufferPercent = m_load->bufferPercent;
        // As read (twice a second): the seek bar tells a length that holds from what mpv has
        // cached of a broadcast, which grows with every reading, by how it changes.
        status.duration = m_load->duration;
        status.seekable = m_load->seekable;
    }
    status.live = isLive();
    // Decided from the sequence of what mpv tells: a length that holds while the clip plays.
    m_seekRange.update(status);
    status.canSeek = m_seekRange.canSeek();
    status.length = status.canSeek ? m_seekRange.length() : -1;
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(m_status);
}
