#include "seek_range.h"

#include <cmath>

namespace {

// A length told again within this is the same length.
constexpr double SameLengthSeconds = 0.5;
// A length holds still once the clip has played this long without it changing.
constexpr double SettledAfterSeconds = 1.0;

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
        m_changes = 0;
        m_settled = false;
    }
    if (status.duration > 0 && std::abs(status.duration - m_length) > SameLengthSeconds) {
        if (m_length > 0)
            ++m_changes;
        m_length = status.duration;
        m_stableSince = status.elapsed;
        m_settled = false;
    }
    if (status.elapsed < m_stableSince) // moved back by a seek
        m_stableSince = status.elapsed;
    if (m_length > 0 && status.elapsed - m_stableSince >= SettledAfterSeconds)
        m_settled = true;
    // A length that changed twice grows with the cache: the stream has no end to seek to.
    const bool atStream = status.state == PlaybackState::Buffering ||
                          status.state == PlaybackState::Playing ||
                          status.state == PlaybackState::Paused;
    m_canSeek = atStream && status.seekable && m_length > 0 && m_changes < 2 && m_settled;
}
