#pragma once
// An engine's player: a LocalPlayer in a process of its own (sonfel-player, forked by the player
// zygote so that libmpv's relocated libraries are shared by all the players), driven over a
// socket in the player's own words, its messages turned back into the same signals here. What
// FFmpeg logs there is that load's alone, whatever other engines open; a list or tag that makes
// mpv allocate without end takes that process's memory, which is watched and bounded; a player
// that crashes, runs away or hangs in a parser Stop cannot interrupt is killed, shown as a
// failure of its own engine only, and replaced. Nothing here waits for the player.

#include "engine_settings.h"
#include "player_facts.h"
#include "player_start.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>

class MpvPlayer;
class PlayerFrame;
class PlayerProcess;
class PlayerFrameReader;

using PlayerCreation = std::variant<std::unique_ptr<MpvPlayer>, QString>;

class MpvPlayer : public QObject {
    Q_OBJECT
public:
    // A player; its process starts now, or with WhenLibraryOpens once startWaitingPlayers() is
    // called (after the first paint). It tells later whether it got its handle.
    static PlayerCreation create(EngineRole role, const EngineSettings &settings,
                                 PlayerStart start = PlayerStart::Now);
    // Starts the processes of the players made with WhenLibraryOpens, and of those made later.
    static void startWaitingPlayers();
    ~MpvPlayer() override;

    // Whether the player process is up with its libmpv handle.
    bool hasHandle() const { return m_ready; }
    const EngineSettings &settings() const { return m_settings; }

    // Opens url in place of whatever plays (asynchronously), from startSeconds when positive;
    // returns the new load's id.
    quint64 load(const QString &url, double startSeconds = 0);
    // Ends the current load; a player still busy with it after that is killed and replaced.
    void stop();
    void setPaused(bool paused);
    void setVolume(int percent);
    void setMuted(bool muted);
    // The name the sound server lists the stream under (mpv's title), taken as it is.
    void setStreamName(const QString &name);
    void seekTo(double seconds);
    // Without a picture to draw in, vo=libmpv would stall the open: play the sound alone.
    void setVideoEnabled(bool enabled);
    // Whether the picture is on the screen (see LocalPlayer::setPictureSeen).
    void setPictureSeen(bool seen);
    // Nothing loaded, nothing sounding: as the player last said.
    bool isIdle() const { return m_idle; }
    // Whether the current load has opened: frames drawn now are of it.
    bool showsLoad() const { return m_current && m_opened; }

    // The picture: the player starts drawing once asked, into a target of this size.
    void startPicture();
    void setPictureTarget(bool shown, QSize pixels, qreal pixelRatio);

    // The player process, while there is one (0 otherwise).
    qint64 processId() const;
    // mpv's property as text, or nothing when mpv has none; for tests and diagnostics.
    void readProperty(const QString &name, std::function<void(std::optional<QString>)> answer);

signals:
    void attached();                         // a waiting player has its handle
    void unavailable(const QString &reason); // a waiting player will never have one
    void opened(quint64 load);
    void soundStarted(quint64 load);
    void ended(quint64 load, const PlayerEnd &end);
    void audioTimeChanged(quint64 load, double seconds);
    void durationChanged(quint64 load, double seconds); // negative: unknown (a live stream)
    // The duration (negative: none) and seekability mpv gave as the load opened.
    void lengthAtOpen(quint64 load, double seconds, bool seekable);
    void seekableChanged(quint64 load, bool seekable);
    void sizeChanged(quint64 load, qint64 bytes); // negative: unknown (no Content-Length)
    void bufferingChanged(quint64 load, bool waiting, int percent);
    void titleChanged(quint64 load, const QString &title);
    void errorLogged(quint64 load, const QString &line);
    void expanded(quint64 load);
    // False when a load begins, ends or is stopped: no frame drawn from then on may be shown
    // until it is true again, once the new load has opened.
    void pictureCurrent(bool current);
    // The sound server's volume of the stream was changed there (a mixer) to percent.
    void mixerVolumeChanged(int percent);
    void pictureReady();                    // the player can draw: mpv can open its video output
    void frameArrived(const QImage &frame); // of the current load, to be shown now

private:
    MpvPlayer(EngineRole role, EngineSettings settings);
    // Why a player process was ended here, if it was.
    enum class Kill { None, Memory, Stuck, Closing };
    void startProcess();
    void killProcess(Kill why);
    void processEnded(int exitCode);
    void readMessages();
    void handle(const QByteArray &body);
    void send(PlayerFrame &frame);
    void sendState(); // what was asked before this process: volume, mute, name, picture
    void endLoadUnheard();
    void watch(); // the player's memory, and whether it works after a Stop
    void checkStopped();
    void showFrame(quint64 generation, int buffer, QSize size, int bytesPerLine, double ratio);

    EngineRole m_role;
    EngineSettings m_settings;
    bool m_waiting = false; // for startWaitingPlayers
    QByteArray m_queued;    // what was asked while waiting
    PlayerProcess *m_process = nullptr;
    std::unique_ptr<PlayerFrameReader> m_reader;
    Kill m_kill = Kill::None;
    bool m_ready = false;
    bool m_everReady = false;
    QString m_unavailable; // why the player cannot start, once it said so
    bool m_idle = true;
    quint64 m_nextLoad = 1;
    std::optional<quint64> m_current;
    bool m_opened = false;
    bool m_unopenedLoad = false; // the process's last load never opened (it may be parsing)
    qint64 m_cpuAtLoad = 0;      // the process's CPU time when that load was sent, in ticks
    // What was last asked, told again to a process that replaces one.
    std::optional<int> m_volume;
    std::optional<bool> m_muted, m_paused, m_videoEnabled, m_pictureSeen;
    std::optional<QString> m_streamName;
    bool m_pictureStarted = false;
    std::optional<std::tuple<bool, QSize, qreal>> m_pictureTarget;
    // The picture buffers, shared with the player process.
    int m_pictureFd = -1;
    const uchar *m_pictures = nullptr;
    std::optional<quint64> m_pictureGeneration; // of the frames that may be shown
    QTimer m_watch;
    qint64 m_cpuAtStop = -1; // the process's CPU time when Stop was asked, in clock ticks
    QTimer m_stopCheck;
    int m_stopWindows = 0; // measured since the Stop
    std::map<quint32, std::function<void(std::optional<QString>)>> m_propertyAnswers;
    quint32 m_nextToken = 1;
};

// How much memory of its own (not mapped from files) a player process may hold: what one holds
// while playing a stream with a picture (29 MiB measured; 16 MiB with sound alone), and the
// 64 MiB no stream may take beyond that. Watched while it has a load; a process beyond is killed.
#ifndef __SANITIZE_ADDRESS__
constexpr qint64 PlayerMemoryLimitBytes = qint64(96) << 20;
#else
// Built with AddressSanitizer, a player holds more than what it uses: the shadow and red zones
// of every block, and the freed blocks kept back to catch a use after the free (its quarantine,
// 256 MiB by default). Measured over four songs played: 42 MiB at the most without the
// quarantine, 104 MiB with it, where the plain build holds 16. Its bound is that player's,
// three times over, beside a full quarantine.
constexpr qint64 PlayerMemoryLimitBytes = 3 * (qint64(96) << 20) + (qint64(256) << 20);
#endif
// The address space it may allocate at all (RLIMIT_DATA, thread stacks included: 381 MiB
// measured playing a picture), should it grow faster than it is watched.
constexpr qint64 PlayerDataLimitBytes = qint64(512) << 20;
