#include "mixer_volume.h"

#include "mpv_library.h"

#include <cmath>

MixerVolume::MixerVolume(Send send, int percent) : m_send(std::move(send)), m_percent(percent)
{
    m_timer.setInterval(MixerReadMs);
    connect(&m_timer, &QTimer::timeout, this, &MixerVolume::read);
}

void MixerVolume::sendVolume(const char *property, int percent)
{
    m_send([property, percent](mpv_handle *handle) {
        double volume = percent;
        libmpv().set_property_async(handle, 0, property, MPV_FORMAT_DOUBLE, &volume);
    });
}

void MixerVolume::setVolume(int percent)
{
    m_percent = percent;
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
    if (!playing) {
        m_timer.stop();
    } else if (!m_timer.isActive()) {
        m_timer.start();
        read(); // the stream takes the volume as soon as it plays
    }
}

void MixerVolume::outputMayChange()
{
    m_timer.stop();
    if (!std::exchange(m_onStream, false))
        return;
    m_stale = m_inFlight;
    sendVolume("volume", m_percent);
}

void MixerVolume::read()
{
    ++m_inFlight;
    m_send([](mpv_handle *handle) {
        libmpv().get_property_async(handle, ReadingId, "ao-volume", MPV_FORMAT_DOUBLE);
    });
}

void MixerVolume::take(const mpv_event &event)
{
    m_inFlight = std::max(m_inFlight - 1, 0);
    if (m_stale > 0) {
        --m_stale;
        return;
    }
    const auto *property = static_cast<const mpv_event_property *>(event.data);
    // No output, or one without a volume of its own (a file, the null output): mpv's stays.
    if (event.error < 0 || !property || property->format != MPV_FORMAT_DOUBLE)
        return;
    const int percent = int(std::lround(*static_cast<double *>(property->data)));
    if (!m_onStream) {
        // The stream first, then mpv's own: for a moment the sound is softer, never louder.
        m_onStream = true;
        m_streamPercent = m_percent;
        sendVolume("ao-volume", m_percent);
        sendVolume("volume", 100);
        return;
    }
    if (percent == m_streamPercent)
        return;
    m_streamPercent = percent;
    m_percent = percent;
    emit changed(percent);
}
