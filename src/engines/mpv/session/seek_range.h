#pragma once
// Whether the clip playing can be moved within, and over what length. mpv calls a stream that
// it caches seekable and tells as its length what it has cached so far, which keeps growing:
// such a clip is not offered a seek bar, nor is one whose length has not yet held still.

#include "playback_status.h"

class SeekRange {
public:
    void update(const PlaybackStatus &status);
    bool canSeek() const { return m_canSeek; }
    double length() const { return m_length; }

private:
    int m_clipIndex = -1;
    double m_length = -1;
    double m_stableSince = -1; // the elapsed time first heard since the length changed
    int m_increases = 0;       // how often the length grew
    bool m_settled = false;
    bool m_canSeek = false;
};
