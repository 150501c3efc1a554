#include "playback_session.h"

#include "connect_probe.h"
#include "hls_relay.h"
#include "load_end_log.h"
#include "metafile_fetch.h"

#include <QUrl>

#include <algorithm>
#include <type_traits>
#include <utility>

namespace Ev = SessionEvent;
namespace Fx = SessionEffect;

PlaybackSession::PlaybackSession(std::unique_ptr<MpvPlayer> player, QObject *parent)
    : QObject(parent), m_player(std::move(player)), m_resolver(new SourceResolver(this)),
      m_expander(new SourceResolver(this)), m_relay(new HlsRelay(this))
{
    m_config.untimed = !m_player->settings().wavFile.isEmpty();
    // The relay reads a reload while FFmpeg waits for its answer: it has the list, or has
    // given up on it, before FFmpeg's own network timeout ends the wait.
    const std::chrono::milliseconds network(networkTimeoutMs(m_player->settings()));
    FetchLimits relayLimits;
    relayLimits.transferTimeout = network / 2;
    relayLimits.deadline = network * 3 / 4;
    m_relay->setFetchLimits(relayLimits);
    m_clock.start();
    connect(m_resolver, &SourceResolver::resolved, this,
            [this](const ResolvedSource &source) { dispatch(Ev::SourceResolved{source}); });
    connect(m_expander, &SourceResolver::resolved, this,
            [this](const ResolvedSource &source) { dispatch(Ev::ClipListResolved{source}); });
    connectPlayer();

    m_connectWatchdog.setSingleShot(true);
    m_connectWatchdog.setInterval(m_player->settings().connectTimeoutMs);
    connect(&m_connectWatchdog, &QTimer::timeout, this,
            [this] { dispatch(Ev::ConnectTimedOut{}); });
    m_stallWatchdog.setSingleShot(true);
    m_stallWatchdog.setInterval(m_player->settings().stallTimeoutMs);
    connect(&m_stallWatchdog, &QTimer::timeout, this, [this] { dispatch(Ev::StallTimedOut{}); });
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] { dispatch(Ev::ReconnectDue{}); });
}

PlaybackSession::~PlaybackSession() = default;

void PlaybackSession::connectPlayer()
{
    MpvPlayer *p = m_player.get();
    connect(p, &MpvPlayer::opened, this, [this](quint64 id) { dispatch(Ev::Opened{loadOf(id)}); });
    connect(p, &MpvPlayer::ended, this, [this](quint64 id, const PlayerEnd &end) {
        dispatch(Ev::Ended{loadOf(id), end});
    });
    connect(p, &MpvPlayer::audioTimeChanged, this, [this](quint64 id, double seconds) {
        dispatch(Ev::AudioTime{loadOf(id), seconds, now()});
    });
    connect(p, &MpvPlayer::bufferingChanged, this, [this](quint64 id, bool waiting, int percent) {
        dispatch(Ev::Buffering{loadOf(id), waiting, percent});
    });
    connect(p, &MpvPlayer::titleChanged, this, [this](quint64 id, const QString &title) {
        dispatch(Ev::Title{loadOf(id), title});
    });
    connect(p, &MpvPlayer::errorLogged, this, [this](quint64 id, const QString &line) {
        dispatch(Ev::Logged{loadOf(id), line});
    });
    connect(p, &MpvPlayer::unavailable, this, &PlaybackSession::playerUnavailable);
    connect(p, &MpvPlayer::expanded, this,
            [this](quint64 id) { dispatch(Ev::Expanded{loadOf(id)}); });
    connect(p, &MpvPlayer::soundStarted, this,
            [this](quint64 id) { dispatch(Ev::SoundStarted{loadOf(id)}); });
    connect(p, &MpvPlayer::durationChanged, this, [this](quint64 id, double seconds) {
        dispatch(Ev::Duration{loadOf(id), seconds});
    });
    connect(p, &MpvPlayer::lengthAtOpen, this, [this](quint64 id, double seconds, bool seekable) {
        dispatch(Ev::LengthAtOpen{loadOf(id), seconds, seekable});
    });
    connect(p, &MpvPlayer::seekableChanged, this, [this](quint64 id, bool seekable) {
        dispatch(Ev::Seekable{loadOf(id), seekable});
    });
    connect(p, &MpvPlayer::sizeChanged, this, [this](quint64 id, qint64 bytes) {
        dispatch(Ev::Size{loadOf(id), bytes});
    });
}

QString PlaybackSession::currentClip() const
{
    const OpenCandidate *candidate = m_state.clip ? m_state.clip->current() : nullptr;
    return candidate ? candidate->listed : QString();
}

void PlaybackSession::setSource(const QString &address, bool startWhenResolved)
{
    dispatch(Ev::SetSource{address, startWhenResolved});
}

void PlaybackSession::play()
{
    dispatch(Ev::Play{});
}

void PlaybackSession::pause()
{
    dispatch(Ev::Pause{});
}

void PlaybackSession::togglePlay()
{
    dispatch(Ev::TogglePlay{});
}

void PlaybackSession::stop()
{
    dispatch(Ev::Stop{});
}

bool PlaybackSession::skip(int delta)
{
    if (!canSkip(m_state, delta))
        return false;
    dispatch(Ev::Skip{delta});
    return true;
}

void PlaybackSession::seek(double seconds)
{
    dispatch(Ev::Seek{seconds});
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

void PlaybackSession::dispatch(const SessionEventValue &event)
{
    SessionStep next = step(std::move(m_state), event, m_config);
    m_state = std::move(next.state);
    if (next.superseded)
        return; // nothing of it changed
    const quint64 mine = ++m_steps;
    for (const SessionEffectValue &effect : next.effects) {
        run(effect);
        // A listener that heard a signal may have chosen anew: what is left of this step's
        // effects was about a state that has gone, and the later step ran its own.
        if (m_steps != mine)
            return;
    }
    publish(statusOf(m_state));
}

void PlaybackSession::run(const SessionEffectValue &effect)
{
    std::visit(
        [this](const auto &fx) {
            using E = std::decay_t<decltype(fx)>;
            if constexpr (std::is_same_v<E, Fx::Silence>) {
                silence();
            } else if constexpr (std::is_same_v<E, Fx::CancelClipList>) {
                m_expander->cancel();
            } else if constexpr (std::is_same_v<E, Fx::ResolveSource>) {
                m_budget = std::make_shared<ResolutionBudget>();
                m_resolver->resolve(fx.address, Examination::UnlessMediaName, m_budget);
            } else if constexpr (std::is_same_v<E, Fx::ResolveClipList>) {
                m_expander->resolve(fx.url, Examination::Always, m_budget, fx.level);
            } else if constexpr (std::is_same_v<E, Fx::Examine>) {
                FetchLimits limits;
                limits.transferTimeout =
                    std::chrono::milliseconds(m_player->settings().connectTimeoutMs);
                limits.deadline = limits.transferTimeout * 3;
                m_examination = new MetafileFetch(
                    QUrl(fx.url), limits,
                    [this](const FetchOutcome &outcome) {
                        // Anything chosen meanwhile deletes the fetch first: this is about now.
                        std::exchange(m_examination, nullptr)->deleteLater();
                        dispatch(Ev::Examined{outcome.result, outcome.problem});
                    },
                    this);
            } else if constexpr (std::is_same_v<E, Fx::AskServer>) {
                // FFmpeg names few failures of an http open, a redirect loop among those it
                // does not: the server is asked once more, by a fetch that follows redirects
                // and reads the status, before the failure is shown.
                FetchLimits limits;
                limits.transferTimeout = std::chrono::milliseconds(3000);
                limits.deadline = std::chrono::milliseconds(5000);
                m_asking = new MetafileFetch(
                    QUrl(fx.url), limits,
                    [this](const FetchOutcome &outcome) {
                        std::exchange(m_asking, nullptr)->deleteLater();
                        const bool told = outcome.result == FetchOutcome::Result::Failed;
                        dispatch(Ev::Diagnosed{told ? outcome.problem : Problem{}});
                    },
                    this);
            } else if constexpr (std::is_same_v<E, Fx::ProbeNetwork>) {
                // FFmpeg's lines about RTSP and MMS opens name their cause only while no other
                // load is under way in the process: the engine connects to the server's port
                // itself to tell a refusal, an unknown name, no route and a timeout apart.
                m_asking = new ConnectProbe(
                    QUrl(fx.url), std::chrono::milliseconds(3000),
                    [this](FailureCause cause) {
                        std::exchange(m_asking, nullptr)->deleteLater();
                        dispatch(Ev::Diagnosed{{cause, {}}});
                    },
                    this);
            } else if constexpr (std::is_same_v<E, Fx::OpenInPlayer>) {
                QString url = fx.url;
                if (fx.relayed)
                    url = m_relay
                              ->serve(QUrl(fx.url),
                                      [this, load = fx.load](const Problem &problem) {
                                          dispatch(Ev::ListRefused{load, problem});
                                      })
                              .toString(QUrl::FullyEncoded);
                m_sessionLoad = fx.load;
                // Without a relay to read it through, the list is not opened: its refusal follows.
                if (!url.isEmpty())
                    m_playerLoad = m_player->load(url, fx.resumeAt);
            } else if constexpr (std::is_same_v<E, Fx::SetPaused>) {
                m_player->setPaused(fx.paused);
            } else if constexpr (std::is_same_v<E, Fx::SeekTo>) {
                m_player->seekTo(fx.seconds);
            } else if constexpr (std::is_same_v<E, Fx::StartTimer>) {
                if (fx.ms > 0)
                    timer(fx.timer).start(fx.ms);
                else
                    timer(fx.timer).start();
            } else if constexpr (std::is_same_v<E, Fx::StopTimer>) {
                timer(fx.timer).stop();
            } else if constexpr (std::is_same_v<E, Fx::EmitSourceResolved>) {
                emit sourceResolved(fx.source);
            } else if constexpr (std::is_same_v<E, Fx::EmitClipStarted>) {
                emit clipStarted(fx.index, fx.address);
            } else if constexpr (std::is_same_v<E, Fx::EmitOpening>) {
                emit opening(fx.url);
            } else if constexpr (std::is_same_v<E, Fx::EmitSoundStarted>) {
                emit soundStarted();
            } else if constexpr (std::is_same_v<E, Fx::EmitProblem>) {
                emit problem(fx.problem);
            } else if constexpr (std::is_same_v<E, Fx::EmitLogged>) {
                emit logged(fx.line);
            } else if constexpr (std::is_same_v<E, Fx::EmitStatus>) {
                publish(fx.status);
            } else if constexpr (std::is_same_v<E, Fx::Note>) {
                qCDebug(lcSession).noquote() << fx.text;
            }
        },
        effect);
}

QTimer &PlaybackSession::timer(SessionTimer which)
{
    switch (which) {
    case SessionTimer::Connect:
        return m_connectWatchdog;
    case SessionTimer::Stall:
        return m_stallWatchdog;
    case SessionTimer::Reconnect:
        break;
    }
    return m_reconnectTimer;
}

// Ends whatever mpv plays or opens and every timer of it; mpv is told to stop even when no load
// is known, so nothing it may have gone on to can sound.
void PlaybackSession::silence()
{
    delete std::exchange(m_asking, nullptr);
    delete std::exchange(m_examination, nullptr);
    m_connectWatchdog.stop();
    m_stallWatchdog.stop();
    m_reconnectTimer.stop();
    m_playerLoad = m_sessionLoad = 0;
    m_relay->stop();
    m_player->stop();
}

void PlaybackSession::publish(const PlaybackStatus &made)
{
    PlaybackStatus status = made;
    // Decided from the sequence of what mpv tells: a length that holds while the clip plays.
    m_seekRange.update(status);
    status.canSeek = m_seekRange.canSeek();
    status.length = status.canSeek ? m_seekRange.length() : -1;
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(m_status);
}
