#include "mixer_volume.h"

#include "mpv_library.h"
#include "sound_server_output.h"

#include <cmath>
#include <utility>

namespace {

// Reply ids of this volume's own requests: a tag no load id, clock reading or other tag reaches.
constexpr std::uint64_t Tag = std::uint64_t(0x4d56) << 48;
enum Request : std::uint64_t { Reading = 1, Paused, StreamSet };

} // namespace

MixerVolume::MixerVolume(Send send, int percent) : m_send(std::move(send)), m_percent(percent)
{
    m_timer.setInterval(MixerReadMs);
    connect(&m_timer, &QTimer::timeout, this, &MixerVolume::read);
}

void MixerVolume::attach(mpv_handle *handle)
{
    if (!playsToSoundServer(handle))
        return;
    m_handle = handle;
    libmpv().hook_add(handle, Tag, "on_preloaded", 0);
}

void MixerVolume::sendVolume(const char *property, int percent, std::uint64_t reply)
{
    m_send([property, percent, reply](mpv_handle *handle) {
        double volume = percent;
        libmpv().set_property_async(handle, reply, property, MPV_FORMAT_DOUBLE, &volume);
    });
}

void MixerVolume::sendPause(bool paused, std::uint64_t reply)
{
    m_send([paused, reply](mpv_handle *handle) {
        int flag = paused ? 1 : 0;
        libmpv().set_property_async(handle, reply, "pause", MPV_FORMAT_FLAG, &flag);
    });
}

void MixerVolume::setVolume(int percent)
{
    m_percent = percent;
    if (m_holding)
        return; // the stream takes it when the hold ends
    if (!m_onStream) {
        sendVolume("volume", percent);
        return;
    }
    m_stale = m_inFlight; // they may tell the volume from before this
    m_streamPercent = percent;
    sendVolume("ao-volume", percent);
}

void MixerVolume::setPlaying(bool playing)
{
    if (!playing)
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
}

bool MixerVolume::passPause(bool paused)
{
    m_listenerPaused = paused;
    return paused || !m_holding;
}

void MixerVolume::outputMayChange()
{
    m_timer.stop();
    m_holding = false; // the next load's hook holds it again
}

void MixerVolume::hold(std::uint64_t hook)
{
    // Whatever the output holds from now on is softened by the stream's volume alone.
    m_hook = hook;
    m_holding = true;
    m_stale = m_inFlight; // a reading may tell a stream about to close, or one not yet set
    sendVolume("volume", 100);
    sendPause(true, Tag | Paused);
}

void MixerVolume::release()
{
    // mpv takes requests in order: the stream has its volume before mpv starts it.
    m_holding = false;
    m_onStream = true;
    m_streamPercent = m_percent;
    m_stale = m_inFlight;
    sendVolume("ao-volume", m_percent, Tag | StreamSet);
    if (!m_listenerPaused)
        sendPause(false, 0);
}

bool MixerVolume::take(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_HOOK:
        if (event.reply_userdata != Tag)
            return false;
        hold(static_cast<const mpv_event_hook *>(event.data)->id);
        return true;
    case MPV_EVENT_PLAYBACK_RESTART:
        if (m_holding)
            release();
        return false;
    case MPV_EVENT_END_FILE:
        m_holding = false; // it ended unheard; mpv stays paused until the next load's hold ends
        return false;
    case MPV_EVENT_SET_PROPERTY_REPLY:
        if (event.reply_userdata == (Tag | Paused)) {
            if (const std::optional<std::uint64_t> hook = std::exchange(m_hook, std::nullopt))
                libmpv().hook_continue(m_handle, *hook);
            return true;
        }
        if (event.reply_userdata == (Tag | StreamSet)) {
            // An output without a volume of its own (or none: a picture without sound) leaves
            // it to mpv's.
            if (event.error < 0) {
                m_onStream = false;
                sendVolume("volume", m_percent);
            }
            return true;
        }
        return false;
    case MPV_EVENT_GET_PROPERTY_REPLY:
        if (event.reply_userdata != (Tag | Reading))
            return false;
        takeReading(event);
        return true;
    default:
        return false;
    }
}

void MixerVolume::read()
{
    ++m_inFlight;
    m_send([](mpv_handle *handle) {
        libmpv().get_property_async(handle, Tag | Reading, "ao-volume", MPV_FORMAT_DOUBLE);
    });
}

void MixerVolume::takeReading(const mpv_event &event)
{
    m_inFlight = std::max(m_inFlight - 1, 0);
    if (m_stale > 0) {
        --m_stale;
        return;
    }
    const auto *property = static_cast<const mpv_event_property *>(event.data);
    // No output, or one without a volume of its own: mpv's carries it.
    if (m_holding || !m_onStream || event.error < 0 || !property ||
        property->format != MPV_FORMAT_DOUBLE)
        return;
    const int percent = int(std::lround(*static_cast<double *>(property->data)));
    if (percent == m_streamPercent)
        return;
    m_streamPercent = percent;
    m_percent = percent;
    emit changed(percent);
}
