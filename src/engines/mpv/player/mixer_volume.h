#pragma once
// One figure for the engine's volume and the sound server's volume of its stream. Where sound
// goes to the sound server the volume is the stream's own (mpv's ao-volume), so the mixer shows
// what the slider says and a change made in the mixer reaches the slider; mpv's own volume is
// then 100. A load may get a new stream, at the server's own volume, and the server applies a
// change of it at once to all it already holds: so each load is held paused from its open (mpv's
// on_preloaded hook) until its output is full and still silent (playback-restart), and the
// stream takes the figure then, before a sample of it is heard. Elsewhere (a file, the null
// output) mpv's own volume carries it. mpv 0.35 tells no change of ao-volume, so it is read
// every MixerReadMs while sound plays.

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

struct mpv_event;
struct mpv_handle;

class MixerVolume final : public QObject {
    Q_OBJECT
public:
    using Send = std::function<void(std::function<void(mpv_handle *)>)>;
    // send runs a call on the player's handle (or once it has one); percent is mpv's volume as
    // the handle was made with.
    MixerVolume(Send send, int percent);

    // Registers the hold where the handle plays to the sound server.
    void attach(mpv_handle *handle);
    void setVolume(int percent);
    // Sound plays from now on, or it stops (pause, stop, a new load, an end).
    void setPlaying(bool playing);
    // The listener's pause or resume; false when mpv is not to be told now: a resume while a
    // load is held comes when the hold ends.
    bool passPause(bool paused);
    // A new load or a stop: a hold of the load before ends with it.
    void outputMayChange();
    // Takes the hook and the replies to its own requests (true), and notes the events that end a
    // hold (false: the player's too).
    bool take(const mpv_event &event);

signals:
    // The mixer set the stream's volume to percent.
    void changed(int percent);

private:
    void hold(std::uint64_t hook);
    void release();
    void read();
    void sendVolume(const char *property, int percent, std::uint64_t reply = 0);
    void sendPause(bool paused, std::uint64_t reply);
    void takeReading(const mpv_event &event);

    Send m_send;
    mpv_handle *m_handle = nullptr;      // once attached, where the hold is registered
    std::optional<std::uint64_t> m_hook; // the hook held until mpv is paused
    int m_percent;
    bool m_holding = false;        // a load paused until its output is full
    bool m_listenerPaused = false; // the listener's own pause, kept over a hold
    bool m_onStream = false;       // the stream's volume carries it, mpv's is 100
    int m_streamPercent = -1;      // the stream's volume as last set or read
    int m_inFlight = 0;            // readings asked for and not answered
    int m_stale = 0;               // of those, the ones asked before the last change
    QTimer m_timer;
};

constexpr int MixerReadMs = 1000;
