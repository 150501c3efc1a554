#include "engine_settings.h"

#include "mpv_library.h"
#include "output_buffer.h"
#include "stream_options.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

using Options = std::vector<std::pair<const char *, QString>>;

// Nothing from the user's mpv set-up, and nothing that can run code or read local files.
Options safetyOptions(const EngineSettings &settings)
{
    return {
        {"config", "no"},
        {"load-scripts", "no"},
        // load-scripts covers the user's scripts only; mpv's built-in ones would still run
        // (measured: 8.8 MiB per handle).
        {"osc", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"ytdl", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"terminal", "no"},
        {"tls-verify", "yes"},
        {"load-unsafe-playlists", "no"},
        {"network-timeout", QString::number(networkTimeoutMs(settings) / 1000)},
        {"user-agent", "Sonfel/1.0"},
    };
}

// The stored initial state: half volume, not muted, one play at normal speed, no source.
Options playbackOptions()
{
    return {
        {"idle", "yes"},
        {"volume", "50"},
        {"mute", "no"},
        {"speed", "1"},
        {"keep-open", "no"},
        {"loop-playlist", "no"},
        {"loop-file", "no"},
        {"sid", "no"},
        {"audio-display", "no"},
        {"force-window", "no"},
        // Each load is a station of its own: what one left in the output never opens the next.
        {"gapless-audio", "no"},
    };
}

// How much each load probes is its scheme's (streamOptionsFor). RTSP ignores network-timeout
// and takes its socket timeout (in microseconds) from the lavf options.
Options latencyOptions(const EngineSettings &settings)
{
    return {
        // Each load sets what its scheme may open (MpvPlayer::load); until then, nothing.
        {"stream-lavf-o", streamOptionsFor(QString(), networkTimeoutMs(settings)).stream},
        {"demuxer-lavf-o", streamOptionsFor(QString(), networkTimeoutMs(settings)).demuxer},
    };
}

// mpv's defaults keep up to 150 MiB ahead and 50 MiB behind per stream, and an endless stream
// fills both; a radio of four engines needs a few seconds ahead and little behind (with no
// back buffer at all, mpv loses ICY stream titles). mpv lends the back buffer whatever the
// forward one does not use, and a live stream never fills that: without donate-buffer=no an
// endless stream keeps everything it has played up to 17 MiB (measured: +40 MiB in ten minutes
// with four engines).
Options cacheOptions()
{
    return {{"demuxer-max-bytes", "16MiB"},
            {"demuxer-max-back-bytes", "1MiB"},
            {"demuxer-donate-buffer", "no"}};
}

Options roleOptions(EngineRole role)
{
    if (role == EngineRole::Audio)
        return {{"vid", "no"}, {"vo", "null"}};
    // Picture drawn through the render API; kept in proportion, never stretched, only shrunk.
    return {{"vo", "libmpv"},
            {"hwdec", "no"},
            {"keepaspect", "yes"},
            {"video-unscaled", "downscale-big"}};
}

// The sound server lists each stream under Sonfel's name, named after what the display shows
// (the engine sets the title as the display's changes). mpv 0.35 hands PulseAudio only the
// client name (as application.name and media.icon_name, which mixers prefer: it is the name of
// the installed icon too) and the title (media.name); the role comes from PULSE_PROP_*.
Options soundServerOptions()
{
    return {{"audio-client-name", "Sonfel"}, {"title", "Sonfel"}};
}

// libpulse reads these when mpv's sound output connects. They are set once at program load,
// before any thread exists, because the environment may not change while threads read it; a
// value the desktop already set is kept. They are the process's: mpv 0.35 passes no per-stream
// properties to PulseAudio, so both engines' streams carry the radio's role.
[[maybe_unused]] const bool soundServerPropertiesSet = [] {
    setenv("PULSE_PROP_application.icon_name", "Sonfel", 0);
    setenv("PULSE_PROP_media.role", "music", 0);
    return true;
}();

Options outputOptions(const EngineSettings &settings)
{
    if (!settings.wavFile.isEmpty())
        return {{"ao", "pcm"}, {"ao-pcm-file", settings.wavFile}, {"ao-pcm-waveheader", "yes"}};
    if (!settings.audioOutput.isEmpty())
        return {{"ao", settings.audioOutput}};
    // PulseAudio first (PipeWire serves it too), then mpv's own order: mpv's PipeWire output
    // names a stream with a picture "Movie" and ignores the role and icon set above.
    return {{"ao", "pulse,"}};
}

// A radio needs no low latency: PulseAudio asking for sound every few milliseconds woke mpv's core
// and output threads ~250 times a second (200 ms: about half the CPU of mpv's 100 ms). Each load
// then gets the buffer its kind of stream allows (output_buffer.h).
Options soundOutputCostOptions()
{
    return {{"pulse-buffer", QString::number(outputBufferMs(Arrival::RealTime))}};
}

// The last audio filter tells how much sound the output has been handed, so that sound is judged
// from what plays, whatever a demuxer's timestamps say. Played live without a picture, the frames
// leave the chain timed by their samples alone (from the first frame's time, or 0 without one):
// the output's audio-pts then moves only as samples reach it, also where a stream has no
// timestamps or repeats them (raw ADTS read unprobed, every RealAudio packet at 0). asetpts does
// this once per frame; a statistic such as astats reads every sample (half as much CPU again as
// mpv's own). Beside a picture the sound keeps its own timestamps, which mpv times the picture
// by: counted from the samples, a stream that loses packets or starts its timestamps again would
// show its picture ever later. There, and written to a WAV file (where mpv counts its output as
// started only once its large buffer is full, and audio-pts waits as long), astats counts the
// samples handed instead (soundCounterKey).
// ao=pcm takes sound as fast as it is decoded; FFmpeg's arealtime filter holds it to the clock
// first, so a WAV file holds what a listener would have heard by then and no more. Without a
// picture, silence behind the counter fills mpv's WAV buffer at once (wavPrefillFrames), timed
// just before the sound it follows; beside a picture mpv would hold the sound back by as long,
// to keep it from running ahead.
Options soundFilterOptions(EngineRole role, const EngineSettings &settings)
{
    const QString timedBySamples =
        QStringLiteral("asetpts='if(isnan(STARTPTS),0,STARTPTS)+N/SR/TB'");
    const QString counter = QStringLiteral("astats=metadata=1:reset=0:measure_perchannel=none:"
                                           "measure_overall=Number_of_samples");
    const QString label = QLatin1String(soundCounterLabel);
    if (!soundIsCountedInSamples(role, settings))
        return {{"af", QStringLiteral("@%1:lavfi=[%2]").arg(label, timedBySamples)}};
    if (settings.wavFile.isEmpty())
        return {{"af", QStringLiteral("@%1:lavfi=[%2]").arg(label, counter)}};
    QString filters =
        QStringLiteral("@%1:lavfi=[%2,arealtime,%3]").arg(label, timedBySamples, counter);
    if (role == EngineRole::Audio)
        filters += QStringLiteral(",lavfi=[adelay=delays=%1S:all=1,asetpts=PTS-%1/SR/TB]")
                       .arg(wavPrefillFrames);
    return {{"af", filters}};
}

// FFmpeg's log core plays nothing: no tracks, no output, nothing of mpv's own loaded.
Options logCoreOptions()
{
    return {{"idle", "yes"}, {"vid", "no"},  {"aid", "no"},          {"sid", "no"},
            {"vo", "null"},  {"ao", "null"}, {"audio-display", "no"}};
}

QString applyOptions(mpv_handle *handle, std::initializer_list<Options> groups)
{
    for (const Options &options : groups) {
        for (const auto &[name, value] : options) {
            const int status = libmpv().set_option_string(handle, name, value.toUtf8().constData());
            if (status < 0)
                return QStringLiteral("%1=%2: %3")
                    .arg(QString::fromLatin1(name), value,
                         QString::fromUtf8(libmpv().error_string(status)));
        }
    }
    return {};
}

} // namespace

int networkTimeoutMs(const EngineSettings &settings)
{
    return std::max(1, settings.connectTimeoutMs / 1000 - 2) * 1000;
}

QString applyEngineSettings(mpv_handle *handle, EngineRole role, const EngineSettings &settings)
{
    return applyOptions(handle, {safetyOptions(settings), playbackOptions(),
                                 latencyOptions(settings), cacheOptions(), roleOptions(role),
                                 soundServerOptions(), outputOptions(settings),
                                 soundFilterOptions(role, settings), soundOutputCostOptions()});
}

QString applyLogCoreSettings(mpv_handle *handle)
{
    return applyOptions(handle, {safetyOptions(EngineSettings()), logCoreOptions()});
}
