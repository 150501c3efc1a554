#pragma once
// An engine's stream, whatever its element looks like: resolves the source into its clips,
// opens the current clip (rolling over schemes and fallbacks), watches the connection, reconnects
// a live stream that drops and moves on when a finite clip ends. Everything happens on the GUI
// thread in response to mpv's events and timers; nothing here ever waits.
//
// Its state is the source, the clip being played (ClipRun) and the load open in mpv (Load),
// each a value made and dropped whole; how a load ended is decided by decideLoadEnd().

#include "load_end.h"
#include "mpv_player.h"
#include "playback_status.h"
#include "playback_values.h"
#include "seek_range.h"
#include "source_resolver.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

class MetafileFetch;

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
    bool isLive() const;
    // The clip being played as its list names it (a fallback's address when that one opened).
    QString currentClip() const;
    // Seconds of sound decoded from the current clip since it was started.
    double decodedSeconds() const { return m_clip ? m_clip->decoded : 0; }
    // While libmpv is still being opened the player has no handle; it tells when it gets one.
    bool awaitsPlayer() const { return !m_player->hasHandle(); }
    // The player itself, for tests.
    MpvPlayer *player() const { return m_player.get(); }

signals:
    void statusChanged(const PlaybackStatus &status);
    void sourceResolved(const ResolvedSource &source);
    void clipStarted(int index, const QString &address);
    void opening(const QString &url); // every address handed to mpv, as handed
    void soundStarted(); // the sound output has started (after an open, a seek or a resume)
    void problem(const Problem &problem); // every failure shown or refusal made
    void logged(const QString &line);     // mpv's warnings and errors about the load
    void audioControlsChanged(int volume, bool muted);
    void playerUnavailable(const QString &reason); // libmpv could not be opened after all

private:
    void connectPlayer();
    // The current load, when the event is about it.
    Load *loadFor(quint64 id);
    void onResolved(const ResolvedSource &source);
    void onExpansionResolved(const ResolvedSource &source);
    void startClip(int index);
    void openCandidate();
    void onOpened(quint64 id);
    void onAudioTime(quint64 id, double seconds);
    void onBuffering(quint64 id, bool waiting, int percent);
    void onTitle(quint64 id, const QString &title);
    void onPlayerEnded(quint64 id, const PlayerEnd &end);
    // The load ends for this reason: the facts are gathered, the verdict decided and followed.
    void endLoad(LoadEvent event, const PlayerEnd &end = {});
    void follow(const LoadVerdict &verdict);
    // byPlayer: mpv read the clip as a list; else the session's examination found one.
    void expandClip(bool byPlayer);
    // Reads the first bytes of the current candidate: media goes to mpv, a list is the
    // session's to read, a failure is shown as the server's.
    void examineCandidate();
    // Neither mpv nor FFmpeg said why the open failed: the server is asked (http) or the
    // network is (a connect to the server's port), and the answer is the failure shown.
    void diagnoseThenFail(const QString &url);
    void probeThenFail(const QString &url);
    // A stream that ended cleanly without a length: finished if its server still answers.
    void probeThenEnd(const QString &url);
    void candidateFailed(const Problem &problem);
    void showFailure(const Problem &problem);
    void noteRefused(const QString &address);
    void loadDropped();
    void clipFinished();
    void scheduleReconnect();
    // Ends whatever mpv plays or opens and every timer of it; mpv is told to stop even when
    // no load is known, so nothing it may have gone on to can sound.
    void silence();
    // Signals may make a listener choose anew: after one, the run it spoke of may be over.
    bool isCurrentRun(quint64 serial) const { return m_clip && m_clip->serial == serial; }
    // Opening, playing, resolving a clip's list, asking the server, or about to reopen.
    bool isEngaged() const
    {
        return m_load || m_reconnectTimer.isActive() || m_asking || m_examination ||
               m_state == PlaybackState::Resolving;
    }
    // A pause that had to stop: live tells that the stream was live, so it could not pause.
    void stopForPause(bool live);
    void setState(PlaybackState state);
    void publish();

    std::unique_ptr<MpvPlayer> m_player;
    SourceResolver *m_resolver;             // the source
    SourceResolver *m_expander;             // a clip mpv read as a playlist
    QObject *m_asking = nullptr;            // asks the server or the network why an open failed
    MetafileFetch *m_examination = nullptr; // reads an http clip's first bytes before mpv does

    QString m_address;
    std::optional<ResolvedSource> m_source; // none while resolving or before a source
    bool m_startWhenResolved = false;
    int m_expansions = 0;            // clips of this source expanded into clip lists
    bool m_expandedByPlayer = false; // the expansion under way is of a list mpv found
    // What resolving the source and expanding its clips may still cost, in all.
    std::shared_ptr<ResolutionBudget> m_budget;
    int m_failedInARow = 0; // opens failed, none heard, since the listener last chose
    QStringList m_refused;  // the first few addresses left out for their scheme
    int m_refusedCount = 0;
    int m_selected = -1;
    std::optional<ClipRun> m_clip;
    quint64 m_runs = 0;
    std::optional<Load> m_load;

    PlaybackState m_state = PlaybackState::Idle;
    bool m_stoppedLive = false; // the last pause had to stop a live stream
    Problem m_problem;          // shown while Failed

    QTimer m_connectWatchdog;
    QTimer m_stallWatchdog;
    QTimer m_reconnectTimer;

    SeekRange m_seekRange; // whether the clip can seek, over what length
    int m_volume = 50;
    bool m_muted = false;
    PlaybackStatus m_status;
};
