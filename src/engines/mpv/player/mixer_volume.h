#pragma once
// One figure for the engine's volume and the sound server's volume of its stream. While the
// output is open the volume is the stream's own (mpv's ao-volume), so the mixer shows what the
// slider says and a change made in the mixer reaches the slider; mpv's own volume is then 100.
// Before, mpv's own volume carries it: a new stream starts at the server's 100 %, never louder
// than asked. mpv 0.35 tells no change of ao-volume (not even when the output opens: measured),
// so it is read every MixerReadMs while sound plays.

#include <QObject>
#include <QTimer>

#include <functional>

struct mpv_event;
struct mpv_handle;

class MixerVolume final : public QObject {
    Q_OBJECT
public:
    using Send = std::function<void(std::function<void(mpv_handle *)>)>;
    // send runs a call on the player's handle (or once it has one); percent is mpv's volume as
    // the handle was made with.
    MixerVolume(Send send, int percent);

    void setVolume(int percent);
    // Sound plays from now on, or it stops (pause, stop, a new load, an end).
    void setPlaying(bool playing);
    // A new load may open a new stream, at the server's own volume.
    void outputMayChange();
    // The reply to a reading, whose reply id is ReadingId.
    void take(const mpv_event &event);

    static constexpr quint64 ReadingId = ~quint64(0);

signals:
    // The mixer set the stream's volume to percent.
    void changed(int percent);

private:
    void read();
    void sendVolume(const char *property, int percent);

    Send m_send;
    int m_percent;
    bool m_onStream = false;  // the stream's volume carries it, mpv's is 100
    int m_streamPercent = -1; // the stream's volume as last set or read
    int m_inFlight = 0;       // readings asked for and not answered
    int m_stale = 0;          // of those, the ones asked before the last change
    QTimer m_timer;
};

constexpr int MixerReadMs = 1000;
