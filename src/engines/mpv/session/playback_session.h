#pragma once
// An engine's stream, whatever its element looks like: resolves the source into its clips,
// opens the current clip (rolling over schemes and fallbacks), watches the connection, reconnects
// a live stream that drops and moves on when a finite clip ends. Everything happens on the GUI
// thread in response to mpv's events and timers; nothing here ever waits.
//
// The session is the shell of a state machine (session_machine.h): it turns the player's
// signals, the answers of its resolvers and fetches, its timers and the listener's requests into
// events, stores the state each step gives and then runs the step's effects.

#include "mpv_player.h"
#include "playback_status.h"
#include "seek_range.h"
#include "session_machine.h"
#include "source_resolver.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

class HlsRelay;
class MetafileFetch;
struct SessionTestAccess;

class PlaybackSession : public QObject {
    Q_OBJECT
public:
    explicit PlaybackSession(std::unique_ptr<MpvPlayer> player, QObject *parent = nullptr);
    ~PlaybackSession() override;

    // Replaces the source and silences the old one at once. With startWhenResolved the first
    // clip opens as soon as the source is resolved.
    void setSource(const QString &address, bool startWhenResolved);
    // Starts the selected clip, resumes a paused one; nothing when it already plays or there is
    // no source.
    void play();
    // Pauses a clip that can be paused; a live stream is stopped and play() rejoins it live.
    void pause();
    // Pauses (or, live, stops) what is underway, else plays.
    void togglePlay();
    // Silences everything of the source, whatever state it is in.
    void stop();
    // Selects the clip delta places away; nothing (false) past either end or before a source.
    bool skip(int delta);
    void seek(double seconds);
    void setVolume(int percent);
    void setMuted(bool muted);
    int volume() const { return m_volume; }
    bool muted() const { return m_muted; }
    // Without a picture to draw in, the video engine plays the sound alone.
    void setPictureEnabled(bool enabled);

    const PlaybackStatus &status() const { return m_status; }
    bool isLive() const { return ::isLive(m_state); }
    // The clip being played as its list names it (a fallback's address when that one opened).
    QString currentClip() const;
    // Seconds of sound decoded from the current clip since it was started.
    double decodedSeconds() const { return m_state.clip ? m_state.clip->decoded : 0; }
    // While libmpv is still being opened the player has no handle; it tells when it gets one.
    bool awaitsPlayer() const { return !m_player->hasHandle(); }

signals:
    void statusChanged(const PlaybackStatus &status);
    void sourceResolved(const ResolvedSource &source);
    void clipStarted(int index, const QString &address);
    // Every address handed to mpv, as handed (an HLS list: its own, which mpv reads through the
    // relay).
    void opening(const QString &url);
    void soundStarted(); // the sound output has started (after an open, a seek or a resume)
    void problem(const Problem &problem); // every failure shown or refusal made
    void logged(const QString &line);     // mpv's warnings and errors about the load
    void audioControlsChanged(int volume, bool muted);
    void playerUnavailable(const QString &reason); // libmpv could not be opened after all

private:
    friend struct SessionTestAccess; // tests reach the player through it
    void connectPlayer();
    // Takes the machine one step and runs what it asks for; then the status is published.
    void dispatch(const SessionEventValue &event);
    void run(const SessionEffectValue &effect);
    // The session's id of a load the player tells of (0: not the load the session asked for).
    quint64 loadOf(quint64 playerLoad) const
    {
        return playerLoad == m_playerLoad ? m_sessionLoad : 0;
    }
    double now() const { return m_clock.elapsed() / 1000.0; }
    void silence();
    void publish(const PlaybackStatus &status);
    QTimer &timer(SessionTimer which);

    std::unique_ptr<MpvPlayer> m_player;
    SourceResolver *m_resolver;             // the source
    SourceResolver *m_expander;             // a clip read as a list of clips
    QObject *m_asking = nullptr;            // asks the server or the network why an open failed
    MetafileFetch *m_examination = nullptr; // reads an http clip's first bytes before mpv does
    HlsRelay *m_relay;                      // every read mpv makes of an HLS list
    // What resolving the source and expanding its clips may still cost, in all.
    std::shared_ptr<ResolutionBudget> m_budget;

    SessionState m_state;
    SessionConfig m_config;
    quint64 m_steps = 0; // steps taken: an effect that led to another step ends its own run
    quint64 m_playerLoad = 0;
    quint64 m_sessionLoad = 0;
    QElapsedTimer m_clock;

    QTimer m_connectWatchdog;
    QTimer m_stallWatchdog;
    QTimer m_reconnectTimer;

    SeekRange m_seekRange; // whether the clip can seek, over what length
    int m_volume = 50;
    bool m_muted = false;
    PlaybackStatus m_status;
};
