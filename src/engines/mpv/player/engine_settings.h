#pragma once
// How a libmpv handle is configured for one of Sonfel's engines: safe defaults, the start-up
// latency settings, and where its sound goes.

#include <QString>

struct mpv_handle;

enum class EngineRole { Audio, Video };

struct EngineSettings {
    QString audioOutput; // mpv's ao name; empty means the system's own sound output
    QString wavFile;     // when set, sound is written to this WAV file instead
    // How long an open may go without reaching the stream before the engine gives it up.
    int connectTimeoutMs = 10000;
    // How long a playing stream may deliver no sound before it counts as dropped.
    int stallTimeoutMs = 15000;
};

// How long FFmpeg waits for a server that sends nothing before it gives up the open (HTTP, and
// RTSP through its own socket timeout), a little less than the engine's own connect watchdog.
int networkTimeoutMs(const EngineSettings &settings);

// The label of the last audio filter. Where the sound handed to the output is counted in samples
// (soundIsCountedInSamples), its metadata counts the samples output so far, per channel
// (af-metadata/<label>, key soundCounterKey); elsewhere it times each frame by the samples
// before it, and the output's time tells what it played. Both start again when mpv rebuilds its
// filters.
inline constexpr char soundCounterLabel[] = "sound";
inline constexpr char soundCounterKey[] = "lavfi.astats.Overall.Number_of_samples";

// Written to a WAV file, or in the video engine, whose picture is timed by the sound's own
// timestamps.
inline bool soundIsCountedInSamples(EngineRole role, const EngineSettings &settings)
{
    return !settings.wavFile.isEmpty() || role == EngineRole::Video;
}

// mpv starts its WAV output only once 65,536 samples wait for it (8 s at 8 kHz). Written to a WAV
// file by the audio engine, every chain of filters begins with this many samples of digital
// silence, which fill that buffer at once, so each sample reaches the file as it passes the
// pacer; readers of the file take them out again (wav_sound.h).
inline constexpr int wavPrefillFrames = 65536;

// Sets every option before mpv_initialize(); returns what was refused, empty on success.
QString applyEngineSettings(mpv_handle *handle, EngineRole role, const EngineSettings &settings);

// The same safety settings for a core that only hears FFmpeg's log: no scripts, no output.
QString applyLogCoreSettings(mpv_handle *handle);
