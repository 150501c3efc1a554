#pragma once
// One libmpv handle, the one of its process (sonfel-player; see MpvPlayer for the engine's
// side): FFmpeg's log, which libmpv hands to the first core of a process, is then this player's.
// mpv's threads fetch and decode; its wakeup arrives on a foreign thread and posts a single
// queued call here, which drains the event queue on the main thread. Every load carries an id,
// and events of a superseded load are dropped before they become signals. mpv would tell
// audio-pts and a live stream's cached duration many times a second, each an event that wakes
// both sides: from the output's start they are read by a timer, with the count of samples the
// output has been handed, which says whether it plays.

#include "engine_settings.h"
#include "mixer_volume.h"
#include "output_buffer_choice.h"
#include "player_facts.h"
#include "player_start.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

struct mpv_event;
struct mpv_event_log_message;
struct mpv_handle;
class LocalPlayer;

using LocalPlayerCreation = std::variant<std::unique_ptr<LocalPlayer>, QString>;

class LocalPlayer : public QObject {
    Q_OBJECT
public:
    // A player, or the reason why none can be made. WhenLibraryOpens gives a waiting player
    // while libmpv is still being opened; it tells later whether it got its handle.
    static LocalPlayerCreation create(EngineRole role, const EngineSettings &settings,
                                      PlayerStart start = PlayerStart::Now);
    ~LocalPlayer() override;

    mpv_handle *handle() const { return m_handle; } // null while waiting for libmpv
    bool hasHandle() const { return m_handle != nullptr; }
    const EngineSettings &settings() const { return m_settings; }

    // Opens url in place of whatever plays (asynchronously), from startSeconds when positive;
    // returns the new load's id.
    quint64 load(const QString &url, double startSeconds = 0);
    // Ends the current load; aborts an open that hangs, too.
    void stop();
    void setPaused(bool paused);
    void setVolume(int percent);
    void setMuted(bool muted);
    // The name the sound server lists the stream under (mpv's title), taken as it is.
    void setStreamName(const QString &name);
    void seekTo(double seconds);
    // Without a picture to draw in, vo=libmpv would stall the open: play the sound alone.
    void setVideoEnabled(bool enabled);
    // Whether the picture is on the screen. Off it, a load whose picture can come back is
    // played without one: a broadcast (its next keyframe is still to come) or a clip that can
    // seek (mpv reads it again from there). A download that can do neither keeps its frames
    // taken undrawn: mpv would wait for ever for pictures of a stream it has read to the end.
    void setPictureSeen(bool seen);
    // Nothing loaded, nothing sounding: as mpv itself last said.
    bool isIdle() const { return m_idle; }
    // Whether the current load has opened: frames drawn now are of it.
    bool showsLoad() const { return m_current && m_current->active && m_current->opened; }

signals:
    void attached();                         // a waiting player has its handle
    void unavailable(const QString &reason); // a waiting player will never have one
    void opened(quint64 load);               // headers read, decoding starts
    // The load's first sound reached the output; later, where a seek or a resume made it start
    // again.
    void soundStarted(quint64 load);
    void ended(quint64 load, const PlayerEnd &end);
    // Told once the output has started and has been handed sound, then at most every
    // ClockIntervalMs while it is handed more: sound flows while it keeps being told.
    void audioTimeChanged(quint64 load, double seconds);
    void durationChanged(quint64 load, double seconds); // negative: unknown (a live stream)
    // The duration (negative: none) and seekability mpv gave as the load opened.
    void lengthAtOpen(quint64 load, double seconds, bool seekable);
    void seekableChanged(quint64 load, bool seekable);
    void sizeChanged(quint64 load, qint64 bytes); // negative: unknown (no Content-Length)
    void bufferingChanged(quint64 load, bool waiting, int percent);
    void titleChanged(quint64 load, const QString &title);
    void errorLogged(quint64 load, const QString &line);
    // mpv read the load as a playlist of its own; the load is over and nothing of it plays.
    void expanded(quint64 load);
    // False when a load begins, ends or is stopped: no frame drawn from then on may be shown
    // until it is true again, once the new load has opened.
    void pictureCurrent(bool current);
    // The sound server's volume of the stream was changed there (a mixer) to percent.
    void mixerVolumeChanged(int percent);
    void idleChanged(bool idle); // as mpv tells it: nothing loaded, nothing sounding

private:
    LocalPlayer(EngineRole role, EngineSettings settings);
    static std::variant<mpv_handle *, QString> makeHandle(EngineRole role,
                                                          const EngineSettings &settings);
    void attach(mpv_handle *handle);
    void attachWhenOpen(const QString &libraryFailure);
    // Runs call on the handle, or keeps it for when the handle comes.
    void send(std::function<void(mpv_handle *)> call);
    static void wakeup(void *context);
    void drainEvents();
    void tellPendingEnd();
    // A log line of this handle: FFmpeg's too, as the process's one core (see sonfel-player).
    void takeLogMessage(const mpv_event_log_message &message);
    void setOpening(bool opening);
    // The load lines are about now: the current one, or one whose end is still to be told.
    struct LoadState;
    LoadState *loggedLoad();
    void logLine(const QString &line, bool redirect);
    void endCurrent(PlayerEndReason reason, int mpvError);
    void handleEvent(const mpv_event &event);
    void handleProperty(const mpv_event &event);
    void observeProperties();
    void readClock();
    void tellOpenFacts(quint64 hook); // in mpv's on_preloaded hook
    // Written to a WAV file or beside a picture, the sound handed to the output is counted in
    // samples; otherwise it is told by the output's own time (soundFilterOptions).
    bool countsSamples() const { return soundIsCountedInSamples(m_role, m_settings); }
    void updateClock();
    void handleClockReading(const mpv_event &event);
    void notePictureFacts(const mpv_event &event);
    void updatePictureTrack();

    mpv_handle *m_handle = nullptr;
    EngineRole m_role;
    EngineSettings m_settings;
    std::vector<std::function<void(mpv_handle *)>> m_unsent; // requests made before the handle
    std::atomic_bool m_drainPosted = false;
    quint64 m_nextLoad = 1;
    bool m_opening = false; // a load asked for, neither loaded nor ended yet
    bool m_idle = true;
    // One load, from load() until it ends or another replaces it: made whole and dropped whole.
    struct LoadState {
        quint64 id = 0;             // the load the signals speak for
        qint64 entry = -1;          // mpv's playlist entry of it, once known
        qint64 unclaimedStart = -1; // an entry that started before its load's reply came
        bool active = false;        // the entry has started and not yet ended
        bool opened = false;        // mpv loaded the file
        bool outputOpen = false;    // the output takes its sound (see FILE_LOADED)
        bool heard = false;         // its sound has reached the output
        bool restartSeen = false;   // the output has started once for it
        bool soundGrew = false;     // the last reading found more samples handed to the output
        qint64 sampleRate = 0;      // of the output's sound, as last read
        double outputSamples = 0;   // the counter's last reading
        double outputSeconds = 0;   // of its sound handed to the output
        std::optional<double> outputTime;   // the output's time as last read, played live
        double lastTime = -1;               // the audio time last told
        std::optional<double> lastDuration; // the duration last told
        int cachePercent = 0;
        bool waitingForCache = false;
        int redirects = 0;          // RTSP redirects FFmpeg followed
        bool choosePicture = false; // its picture was asked for before it was heard to start
        QStringList log;            // the last lines logged that are surely about it
        QElapsedTimer clock;
    };
    std::optional<LoadState> m_current;
    // A load's end, told once the drain is over: mpv hands out log messages only after every
    // other queued event, and the reason a load failed is read from them.
    struct PendingEnd {
        LoadState load;
        PlayerEndReason reason;
        int error;
    };
    std::optional<PendingEnd> m_pendingEnd;
    OutputBufferChoice m_outputBuffer;
    bool m_pictureSeen = true;
    bool m_videoEnabled = true;    // as last asked
    bool m_pictureDropped = false; // played without its picture while off the screen
    bool m_seekable = false;       // the load's, as mpv last said
    qint64 m_size = -1;            // the load's length in bytes, negative when unknown
    QTimer m_clock;                // reads the time while a load's output plays
    bool m_paused = false;         // as last asked
    QString m_titles[3];           // the ICY title, the title tag, the ICY name of the current load
    MixerVolume m_volume;          // the stream's, or mpv's own off the sound server
};

// How often the clock reads a playing load's time: under a second, so every whole second shown
// is seen, and well within the stall watchdog.
constexpr int ClockIntervalMs = 500;
// How often it reads, from the output's start until the first sound.
constexpr int FirstSoundPollMs = 20;
