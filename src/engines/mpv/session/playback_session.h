#pragma once
// An engine's stream, whatever its element looks like: resolves the source into its clips,
// opens the current clip (rolling over schemes and fallbacks), watches the connection, reconnects
// a live stream that drops and moves on when a finite clip ends. Everything happens on the GUI
// thread in response to mpv's events and timers; nothing here ever waits.

#include "mpv_player.h"
#include "playback_status.h"
#include "source_resolver.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

class MetafileFetch;
class QNetworkAccessManager;
class QUrl;

class PlaybackSession : public QObject {
    Q_OBJECT
public:
    explicit PlaybackSession(std::unique_ptr<MpvPlayer> player, QObject *parent = nullptr);
    ~PlaybackSession() override;

    // Replaces the source; what plays goes on until the new one starts. With startWhenResolved
    // the first clip opens as soon as the source is resolved.
    void setSource(const QString &address, bool startWhenResolved);
    // Starts the selected clip, resumes a paused one; nothing when it already plays or there is
    // no source.
    void play();
    // Pauses a clip that can be paused; a live stream is stopped and play() rejoins it live.
    void pause();
    void stop();
    // Selects the clip delta places away; nothing (false) past either end or before a source.
    bool skip(int delta);
    void seek(double seconds);
    void setVolume(int percent);
    void setMuted(bool muted);
    int volume() const { return m_volume; }
    bool muted() const { return m_muted; }

    const PlaybackStatus &status() const { return m_status; }
    // A stream with no known end: pausing stops it, and a drop is reconnected. mpv reports a
    // growing "duration" for what it has cached of an endless stream, so a clip counts as
    // finite only when it can seek or its size is known.
    bool isLive() const
    {
        return m_status.duration <= 0 || (!m_status.seekable && m_sizeBytes < 0);
    }
    // The clip being played as its list names it (a fallback's address when that one opened).
    QString currentClip() const { return m_openedAs; }
    // Seconds of sound decoded from the current clip since it was started.
    double decodedSeconds() const { return m_decoded; }
    MpvPlayer *player() const { return m_player.get(); }

signals:
    void statusChanged(const PlaybackStatus &status);
    void sourceResolved(const ResolvedSource &source);
    void clipStarted(int index, const QString &address);
    void opening(const QString &url);         // every address handed to mpv, as handed
    void soundStarted(); // the sound output has started (after an open, a seek or a resume)
    void problem(const QString &description); // every reason shown or refusal made
    void logged(const QString &line);         // mpv's warnings and errors about the load
    void audioControlsChanged(int volume, bool muted);

private:
    struct Candidate {
        QString url;    // what mpv opens
        QString listed; // the clip or fallback address it stands for
    };

    void onResolved(const ResolvedSource &source);
    void startClip(int index);
    void openCandidate();
    void onOpened(quint64 load);
    void onEnded(quint64 load, int reason, int error);
    // The stream being played is of a protocol whose server announces a clip's length.
    bool serverToldLength() const;
    void onAudioTime(quint64 load, double seconds);
    void onConnectTimeout();
    void onStalled();
    void loadFailed(const QString &reason);
    void diagnoseThenFail(const QUrl &url);
    void loadDropped();
    void clipFinished();
    void scheduleReconnect();
    void abortLoad();
    // A pause that had to stop: live tells that the stream was live, so it could not pause.
    void stopForPause(bool live);
    void setState(PlaybackState state);
    void publish();

    std::unique_ptr<MpvPlayer> m_player;
    QNetworkAccessManager *m_network;
    SourceResolver *m_resolver;
    MetafileFetch *m_diagnosis = nullptr; // asks the server why an open failed unexplained

    QString m_sourceAddress;
    ResolvedSource m_source;
    bool m_resolving = false;
    bool m_startWhenResolved = false;
    int m_sourceGeneration = 0;

    int m_openGeneration = -1; // the source and clip that the current load belongs to
    int m_openIndex = -1;
    QString m_openedAs;
    QString m_clipTitle;
    QString m_streamTitle;
    std::vector<Candidate> m_candidates;
    size_t m_candidate = 0;

    quint64 m_load = 0; // 0: nothing open or opening
    bool m_opened = false;
    bool m_heardThisLoad = false;
    bool m_heardThisClip = false;
    bool m_paused = false;
    bool m_waiting = false;
    qint64 m_sizeBytes = -1; // mpv paused itself to fill its cache
    double m_lastPts = -1;
    double m_decoded = 0;
    double m_decodedAtOpen = 0;
    QStringList m_loadLog; // what mpv logged about the current load
    QElapsedTimer m_loadClock;

    QTimer m_connectWatchdog;
    QTimer m_stallWatchdog;
    QTimer m_reconnectTimer;

    int m_volume = 50;
    bool m_muted = false;
    PlaybackStatus m_status;
    PlaybackStatus m_published;
};
