#include "seek_range.h"

#include <cmath>

namespace {

// A length told again within this is the same length (mpv's figures wobble a little).
constexpr double SameLengthSeconds = 0.01;
// A length that has grown this many times grows with the cache: an early estimate from the
// first bytes is corrected once, a broadcast's cached length grows on and on.
constexpr int GrowingAfterIncreases = 3;
// A length holds still once the clip has played more than a second without it changing. The
// elapsed time comes in whole seconds, so one step may follow a change by a moment: two steps
// are more than a second heard.
constexpr double SettledAfterSeconds = 2.0;
// What mpv has cached of a broadcast runs just ahead of what is heard, and holds still while the
// cache stalls: a length counts as the clip's own only once it lies this far beyond.
constexpr double LeadSeconds = 4.0;

bool opensAnew(PlaybackState state)
{
    return state == PlaybackState::Resolving || state == PlaybackState::Connecting ||
           state == PlaybackState::Reconnecting;
}

} // namespace

void SeekRange::update(const PlaybackStatus &status)
{
    if (opensAnew(status.state) || status.clipIndex != m_clipIndex) {
        m_clipIndex = status.clipIndex;
        m_length = -1;
        m_increases = 0;
        m_settled = false;
    }
    if (status.duration > 0 && std::abs(status.duration - m_length) > SameLengthSeconds) {
        if (m_length > 0 && status.duration > m_length)
            ++m_increases;
        m_length = status.duration;
        m_stableSince = -1;
        m_settled = false;
    }
    // Measured from the first time heard with this length: what was buffered before it counts
    // for nothing.
    if (status.state == PlaybackState::Playing) {
        if (m_stableSince < 0 || status.elapsed < m_stableSince) // or moved back by a seek
            m_stableSince = status.elapsed;
        if (m_length > 0 && status.elapsed - m_stableSince >= SettledAfterSeconds &&
            m_length - status.elapsed >= LeadSeconds)
            m_settled = true;
    }
    const bool atStream = status.state == PlaybackState::Buffering ||
                          status.state == PlaybackState::Playing ||
                          status.state == PlaybackState::Paused;
    m_canSeek = atStream && status.seekable && m_length > 0 &&
                m_increases < GrowingAfterIncreases && m_settled;
}
