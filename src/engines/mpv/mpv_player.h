#pragma once
// One libmpv handle. mpv's threads fetch and decode; its wakeup arrives on a foreign thread and
// posts a single queued call here, which drains the event queue on the GUI thread. Every load
// carries an id, and events of a superseded load are dropped before they become signals.

#include "engine_settings.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <variant>

struct mpv_event;
struct mpv_handle;
class MpvPlayer;

using PlayerCreation = std::variant<std::unique_ptr<MpvPlayer>, QString>;

class MpvPlayer : public QObject {
    Q_OBJECT
public:
    // A ready handle, or mpv's reason why none could be made.
    static PlayerCreation create(EngineRole role, const EngineSettings &settings);
    ~MpvPlayer() override;

    mpv_handle *handle() const { return m_handle; }
    const EngineSettings &settings() const { return m_settings; }

    // Opens url in place of whatever plays (asynchronously), from startSeconds when positive;
    // returns the new load's id.
    quint64 load(const QString &url, double startSeconds = 0);
    // Ends the current load; aborts an open that hangs, too.
    void stop();
    void setPaused(bool paused);
    void setVolume(int percent);
    void setMuted(bool muted);
    void seekTo(double seconds);
    // Without a picture to draw in, vo=libmpv would stall the open: play the sound alone.
    void setVideoEnabled(bool enabled);

signals:
    void opened(quint64 load); // headers read, decoding starts
    // reason is an mpv_end_file_reason; error an mpv error code when the load failed.
    void ended(quint64 load, int reason, int error);
    void audioTimeChanged(quint64 load, double seconds);
    void durationChanged(quint64 load, double seconds); // negative: unknown (a live stream)
    void seekableChanged(quint64 load, bool seekable);
    void sizeChanged(quint64 load, qint64 bytes); // negative: unknown (no Content-Length)
    void bufferingChanged(quint64 load, bool waiting, int percent);
    void titleChanged(quint64 load, const QString &title);
    void errorLogged(quint64 load, const QString &line);

private:
    MpvPlayer(mpv_handle *handle, EngineSettings settings);
    static void wakeup(void *context);
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void handleProperty(const mpv_event &event);
    void observeProperties();

    mpv_handle *m_handle;
    EngineSettings m_settings;
    std::atomic_bool m_drainPosted = false;
    quint64 m_nextLoad = 1;
    quint64 m_load = 0;           // the load the signals speak for, 0 when none
    qint64 m_entry = -1;          // mpv's playlist entry of that load, once known
    qint64 m_unclaimedStart = -1; // an entry that started before its load's reply came
    bool m_active = false;        // the entry has started and not yet ended
    int m_cachePercent = 0;
    bool m_waitingForCache = false;
    // A load's end, told once the drain is over: mpv hands out log messages only after every
    // other queued event, and the reason a load failed is read from them.
    struct PendingEnd {
        quint64 load;
        int reason;
        int error;
    };
    std::optional<PendingEnd> m_pendingEnd;
};
