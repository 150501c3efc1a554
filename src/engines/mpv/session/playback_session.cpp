#include "playback_session.h"

#include "failure_reason.h"
#include "metafile_fetch.h"
#include "open_candidates.h"
#include "stream_proxy.h"

#include <mpv/client.h>

#include <QNetworkAccessManager>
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
// What mpv said about the current load, as far back as it is kept.
constexpr qsizetype MaxLoadLogLines = 64;
// How far before its stated length a finite clip may end and still count as played through.
constexpr double EndToleranceSeconds = 2;

int reconnectDelayMs(int attempt)
{
    return std::min(MaxReconnectDelayMs, 1000 << std::min(attempt - 1, 5));
}

} // namespace

PlaybackSession::PlaybackSession(std::unique_ptr<MpvPlayer> player, QObject *parent)
    : QObject(parent), m_player(std::move(player)), m_network(new QNetworkAccessManager(this)),
      m_resolver(new SourceResolver(m_network, this))
{
    m_network->setProxyFactory(new StreamProxyFactory);
    connect(m_resolver, &SourceResolver::resolved, this, &PlaybackSession::onResolved);
    MpvPlayer *p = m_player.get();
    connect(p, &MpvPlayer::opened, this, &PlaybackSession::onOpened);
    connect(p, &MpvPlayer::ended, this, &PlaybackSession::onEnded);
    connect(p, &MpvPlayer::audioTimeChanged, this, &PlaybackSession::onAudioTime);
    connect(p, &MpvPlayer::soundStarted, this, [this](quint64 load) {
        if (load == m_load)
            emit soundStarted();
    });
    connect(p, &MpvPlayer::durationChanged, this, [this](quint64 load, double seconds) {
        // Whole seconds, as shown: what mpv has cached of a live stream counts as a "duration"
        // that grows ten times a second, and each change would repaint the display.
        if (load == m_load) {
            m_status.duration = seconds > 0 ? std::ceil(seconds) : seconds;
            publish();
        }
    });
    connect(p, &MpvPlayer::seekableChanged, this, [this](quint64 load, bool seekable) {
        if (load == m_load) {
            m_status.seekable = seekable;
            publish();
        }
    });
    connect(p, &MpvPlayer::sizeChanged, this, [this](quint64 load, qint64 bytes) {
        if (load == m_load)
            m_sizeBytes = bytes;
    });
    connect(p, &MpvPlayer::bufferingChanged, this, [this](quint64 load, bool waiting, int percent) {
        if (load != m_load)
            return;
        m_waiting = waiting;
        m_status.bufferPercent = percent;
        if (m_opened && !m_paused)
            setState(waiting || !m_heardThisLoad ? PlaybackState::Buffering
                                                 : PlaybackState::Playing);
    });
    connect(p, &MpvPlayer::titleChanged, this, [this](quint64 load, const QString &title) {
        if (load != m_load)
            return;
        m_streamTitle = title;
        m_status.title = title.isEmpty() ? m_clipTitle : title;
        publish();
    });
    connect(p, &MpvPlayer::errorLogged, this, [this](quint64 load, const QString &line) {
        if (load != m_load)
            return;
        // A stream that plays for hours may warn all along: the reason of a failure is in the
        // last lines, so only those are kept.
        if (m_loadLog.size() >= MaxLoadLogLines)
            m_loadLog.removeFirst();
        m_loadLog.append(line);
        emit logged(line);
    });

    m_connectWatchdog.setSingleShot(true);
    m_connectWatchdog.setInterval(m_player->settings().connectTimeoutMs);
    connect(&m_connectWatchdog, &QTimer::timeout, this, &PlaybackSession::onConnectTimeout);
    m_stallWatchdog.setSingleShot(true);
    m_stallWatchdog.setInterval(m_player->settings().stallTimeoutMs);
    connect(&m_stallWatchdog, &QTimer::timeout, this, &PlaybackSession::onStalled);
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &PlaybackSession::openCandidate);
}

PlaybackSession::~PlaybackSession() = default;

void PlaybackSession::setSource(const QString &address, bool startWhenResolved)
{
    m_sourceAddress = address;
    m_resolving = true;
    m_startWhenResolved = startWhenResolved;
    if (startWhenResolved)
        setState(PlaybackState::Resolving);
    m_resolver->resolve(address); // may answer at once
}

void PlaybackSession::onResolved(const ResolvedSource &source)
{
    if (!m_resolving || source.address != m_sourceAddress)
        return;
    m_resolving = false;
    m_source = source;
    ++m_sourceGeneration;
    m_status.clipIndex = source.clips.empty() ? -1 : 0;
    m_status.clipCount = int(source.clips.size());
    m_status.refused = source.refused;
    emit sourceResolved(source);
    publish();
    if (std::exchange(m_startWhenResolved, false))
        play();
}

void PlaybackSession::play()
{
    if (m_sourceAddress.isEmpty())
        return;
    if (m_resolving) {
        m_startWhenResolved = true;
        setState(PlaybackState::Resolving);
        return;
    }
    if (m_source.clips.empty()) {
        abortLoad();
        m_status.reason =
            m_source.error.isEmpty() ? QStringLiteral("没有可播放的节目") : m_source.error;
        emit problem(m_status.reason);
        setState(PlaybackState::Failed);
        return;
    }
    const bool selected =
        m_openGeneration == m_sourceGeneration && m_openIndex == m_status.clipIndex;
    if (selected && m_status.state == PlaybackState::Paused) {
        m_paused = false;
        m_player->setPaused(false);
        m_stallWatchdog.start();
        setState(PlaybackState::Playing);
        return;
    }
    if (selected && m_load != 0)
        return; // already opening or playing it
    startClip(m_status.clipIndex);
}

void PlaybackSession::pause()
{
    if (m_resolving && m_startWhenResolved) { // not started yet: it need not start at all
        m_startWhenResolved = false;
        setState(PlaybackState::Stopped);
        return;
    }
    if (m_load == 0 && m_reconnectTimer.isActive()) {
        stop();
        return;
    }
    if (m_load == 0 || m_paused)
        return;
    if (isLive() || !m_opened) {
        stop();
        return;
    }
    m_paused = true;
    m_player->setPaused(true);
    m_stallWatchdog.stop();
    setState(PlaybackState::Paused);
}

void PlaybackSession::stop()
{
    const bool active = m_load != 0 || m_reconnectTimer.isActive();
    abortLoad();
    m_paused = false;
    if (active || m_status.state == PlaybackState::Paused)
        setState(PlaybackState::Stopped);
}

bool PlaybackSession::skip(int delta)
{
    if (m_resolving || m_source.clips.empty())
        return false;
    const int index = m_status.clipIndex + delta;
    if (index < 0 || index >= int(m_source.clips.size()))
        return false;
    m_status.clipIndex = index;
    const bool busy = m_load != 0 || m_reconnectTimer.isActive();
    if (busy && m_openGeneration == m_sourceGeneration)
        startClip(index);
    else
        publish();
    return true;
}

void PlaybackSession::seek(double seconds)
{
    if (m_load != 0 && m_opened && m_status.seekable)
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

void PlaybackSession::startClip(int index)
{
    const Clip &clip = m_source.clips.at(size_t(index));
    m_openGeneration = m_sourceGeneration;
    m_openIndex = index;
    m_status.clipIndex = index;
    m_candidates.clear();
    QStringList listed{clip.address};
    listed += clip.fallbacks;
    for (const QString &address : listed)
        for (const QString &url : openCandidates(address))
            m_candidates.push_back({url, address});
    m_candidate = 0;
    m_status.attempt = 0;
    m_status.reason.clear();
    m_clipTitle = clip.title;
    m_streamTitle.clear();
    m_status.title = clip.title;
    m_heardThisClip = false;
    m_decoded = 0;
    m_status.elapsed = 0;
    emit clipStarted(index, clip.address);
    openCandidate();
}

void PlaybackSession::openCandidate()
{
    abortLoad();
    // Skip what must never reach mpv: a local path or one of FFmpeg's pseudo-protocols.
    while (m_candidate < m_candidates.size() &&
           !isNetworkScheme(QUrl(m_candidates[m_candidate].url).scheme())) {
        m_status.refused.append(m_candidates[m_candidate].url);
        emit problem(QStringLiteral("已拒绝 %1").arg(m_candidates[m_candidate].url));
        ++m_candidate;
    }
    if (m_candidate >= m_candidates.size()) {
        loadFailed(QStringLiteral("已拒绝不安全的地址"));
        return;
    }
    const Candidate &candidate = m_candidates[m_candidate];
    // A finite clip reopened after a drop carries on where it broke off.
    const double resumeAt =
        m_status.attempt > 0 && !isLive() && m_status.seekable ? m_status.elapsed : 0;
    m_openedAs = candidate.listed;
    m_opened = false;
    m_heardThisLoad = false;
    m_lastPts = -1;
    m_loadLog.clear();
    m_decodedAtOpen = m_decoded;
    m_status.duration = -1;
    m_status.seekable = false;
    m_sizeBytes = -1;
    m_status.bufferPercent = 0;
    m_waiting = false;
    m_paused = false;
    m_player->setPaused(false);
    emit opening(candidate.url);
    m_load = m_player->load(candidate.url, resumeAt);
    m_loadClock.start();
    m_connectWatchdog.start();
    setState(m_status.attempt > 0 ? PlaybackState::Reconnecting : PlaybackState::Connecting);
}

void PlaybackSession::onOpened(quint64 load)
{
    if (load != m_load)
        return;
    m_opened = true;
    m_connectWatchdog.stop();
    m_stallWatchdog.start();
    setState(PlaybackState::Buffering);
}

void PlaybackSession::onAudioTime(quint64 load, double seconds)
{
    if (load != m_load)
        return;
    if (m_lastPts >= 0) {
        const double step = seconds - m_lastPts;
        if (step > 0 && step < 1.5)
            m_decoded += step;
    }
    m_lastPts = seconds;
    m_stallWatchdog.start();
    m_heardThisLoad = m_heardThisClip = true;
    if (m_status.attempt > 0 && m_decoded - m_decodedAtOpen >= RecoveredAfterSeconds)
        m_status.attempt = 0;
    // Whole seconds, as the display shows them: the status is published once a second, not on
    // every one of mpv's audio time updates.
    const double elapsed = isLive() ? m_decoded : seconds;
    m_status.elapsed = std::floor(elapsed);
    if (m_paused)
        publish();
    else
        setState(m_waiting ? PlaybackState::Buffering : PlaybackState::Playing);
}

void PlaybackSession::onEnded(quint64 load, int reason, int error)
{
    if (load != m_load)
        return;
    m_load = 0;
    m_connectWatchdog.stop();
    m_stallWatchdog.stop();
    if (reason == MPV_END_FILE_REASON_STOP || reason == MPV_END_FILE_REASON_QUIT) {
        setState(PlaybackState::Stopped);
        return;
    }
    // Written to a file, a short clip can be decoded whole before mpv reports any time.
    const bool endedUnheard = reason == MPV_END_FILE_REASON_EOF && m_opened && error == 0;
    if (!m_heardThisLoad && !endedUnheard) {
        // FFmpeg gives up on a server that never answers with no more than a generic error,
        // once its own timeout has run: an open that failed that late timed out.
        const bool late = !m_opened && m_loadClock.elapsed() >=
                                           networkTimeoutMs(m_player->settings()) - 50;
        const QString reason = late ? QStringLiteral("连接超时")
                                    : failureReason(error, m_loadLog.join(QLatin1Char('\n')));
        const QUrl url(m_candidate < m_candidates.size() ? m_candidates[m_candidate].url
                                                         : QString());
        const QString scheme = url.scheme().toLower();
        if (reason == unexplainedFailure() && (scheme == u"http" || scheme == u"https"))
            diagnoseThenFail(url);
        else
            loadFailed(reason);
        return;
    }
    // A finite clip that stops well short of its end was cut off, not finished. Written to a
    // file, sound is decoded far faster than it plays, and mpv may end the clip before it has
    // told its length or time: there the end of the stream is the end of the clip.
    const bool untimed = !m_player->settings().wavFile.isEmpty();
    const bool atEnd =
        !m_heardThisLoad || m_status.elapsed >= m_status.duration - EndToleranceSeconds;
    // A song over RTSP or MMS cannot seek, so it counts as live; yet there its length is the
    // server's own word (a broadcast tells none), and stopping at that length it has ended.
    // Over HTTP a looped file's header may tell a length the stream plays on past.
    const bool endedAtItsLength = m_heardThisLoad && m_status.duration > 0 && serverToldLength() &&
                                  std::abs(m_lastPts - m_status.duration) <= EndToleranceSeconds;
    if (reason == MPV_END_FILE_REASON_EOF && (untimed || (!isLive() && atEnd) || endedAtItsLength))
        clipFinished();
    else
        loadDropped();
}

bool PlaybackSession::serverToldLength() const
{
    if (m_candidate >= m_candidates.size())
        return false;
    const QString scheme = QUrl(m_candidates[m_candidate].url).scheme().toLower();
    return scheme.startsWith(u"rtsp") || scheme.startsWith(u"mms");
}

void PlaybackSession::onConnectTimeout()
{
    if (m_load == 0 || m_opened)
        return;
    abortLoad(); // FFmpeg's MMS ignores every timeout; mpv's stop aborts the open
    loadFailed(QStringLiteral("连接超时"));
}

void PlaybackSession::onStalled()
{
    if (m_load == 0 || m_paused)
        return;
    abortLoad();
    if (m_heardThisLoad)
        loadDropped();
    else
        loadFailed(QStringLiteral("连接超时"));
}

// FFmpeg names few failures of an http open, a redirect loop among those it does not, and
// with two opens under way its lines cannot be told apart: the server is asked once more, by a
// fetch that follows redirects and reads the status, before the failure is shown.
void PlaybackSession::diagnoseThenFail(const QUrl &url)
{
    FetchLimits limits;
    limits.transferTimeout = std::chrono::milliseconds(3000);
    limits.deadline = std::chrono::milliseconds(5000);
    const int generation = m_sourceGeneration;
    const size_t candidate = m_candidate;
    delete m_diagnosis;
    m_diagnosis = new MetafileFetch(
        m_network, url, limits,
        [this, generation, candidate](const FetchOutcome &outcome) {
            std::exchange(m_diagnosis, nullptr)->deleteLater();
            // Meanwhile another source or clip may have been chosen: this failure is moot.
            if (m_resolving || m_load != 0 || generation != m_sourceGeneration ||
                candidate != m_candidate)
                return;
            const bool told = outcome.result == FetchOutcome::Result::Failed;
            loadFailed(told ? outcome.error : unexplainedFailure());
        },
        this);
}

void PlaybackSession::loadFailed(const QString &reason)
{
    emit problem(reason);
    if (m_heardThisClip) { // a reopen after a drop failed: keep trying, later
        scheduleReconnect();
        return;
    }
    if (++m_candidate < m_candidates.size()) {
        openCandidate();
        return;
    }
    m_status.reason = reason;
    setState(PlaybackState::Failed);
    // One broken clip does not end a list: the next one follows.
    if (m_openGeneration == m_sourceGeneration && m_openIndex + 1 < int(m_source.clips.size()))
        startClip(m_openIndex + 1);
}

void PlaybackSession::loadDropped()
{
    emit problem(QStringLiteral("连接中断"));
    scheduleReconnect();
}

void PlaybackSession::clipFinished()
{
    if (m_openGeneration == m_sourceGeneration && m_openIndex + 1 < int(m_source.clips.size())) {
        startClip(m_openIndex + 1);
        return;
    }
    setState(PlaybackState::Stopped);
}

void PlaybackSession::scheduleReconnect()
{
    if (++m_status.attempt > MaxReconnectAttempts) {
        m_status.attempt = 0;
        m_status.reason = QStringLiteral("连接中断");
        setState(PlaybackState::Failed);
        return;
    }
    m_reconnectTimer.start(reconnectDelayMs(m_status.attempt));
    setState(PlaybackState::Reconnecting);
}

void PlaybackSession::abortLoad()
{
    delete std::exchange(m_diagnosis, nullptr);
    m_connectWatchdog.stop();
    m_stallWatchdog.stop();
    m_reconnectTimer.stop();
    if (m_load != 0) {
        m_load = 0;
        m_player->stop();
    }
}

void PlaybackSession::setState(PlaybackState state)
{
    m_status.state = state;
    publish();
}

void PlaybackSession::publish()
{
    if (m_status == m_published)
        return;
    m_published = m_status;
    emit statusChanged(m_status);
}
