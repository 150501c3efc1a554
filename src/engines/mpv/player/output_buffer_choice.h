#pragma once
// Chooses PulseAudio's buffer for each load of one handle once mpv has opened it and before its
// sound output is made (mpv's on_preloaded hook), from what the opened stream tells. mpv 0.35
// reads the buffer only when it makes an output and keeps the output from load to load, so a
// changed buffer is followed by ao-reload when an output is open; the hook goes on once mpv has
// made it again. Within the hook mpv answers property reads at once, so they are read directly.

#include "output_buffer.h"

#include <QElapsedTimer>

#include <cstdint>
#include <optional>

struct mpv_event;
struct mpv_handle;

class OutputBufferChoice {
public:
    // Registers the hook; a handle whose sound goes elsewhere (a WAV file, a null output) has
    // no buffer to choose and gets none.
    void attach(mpv_handle *handle);
    // Takes the hook's event and the replies to its own requests; false for any other event.
    bool take(const mpv_event &event);

private:
    QString property(const char *name) const;
    void decide(const OpenedStream &stream);
    void carryOn();

    mpv_handle *m_handle = nullptr;
    std::optional<std::uint64_t> m_hook;                // the hook held, until it goes on
    QElapsedTimer m_opening;                            // since the load started
    int m_bufferMs = outputBufferMs(Arrival::RealTime); // as the handle starts (engine_settings)
};
