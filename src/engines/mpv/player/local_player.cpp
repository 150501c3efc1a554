#include "local_player.h"

#include "failure_classifier.h"
#include "mpv_library.h"
#include "mpv_reaper.h"
#include "rtsp_redirect_notice.h"
#include "server_text.h"
#include "stream_options.h"

#include <mpv/client.h>

#include <QByteArray>
#include <QMetaObject>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

enum Observed : quint64 {
    Seekable = 1,
    FileSize,
    PausedForCache,
    CacheBuffering,
    IcyTitle, // the titles in the order they are preferred
    TagTitle,
    IcyName,
    IdleActive
};

// What a clock reading asks for, in the lowest two bits of its reply id; the bits above are the
// load's.
enum ClockReading : quint64 {
    TimeReading = 0,
    DurationReading = 1,
    SoundReading = 2, // the samples the sound output has been handed
    RateReading = 3,  // their sample rate
};
constexpr int ClockReadingBits = 2;
// The hook in which the facts of a load's open are read, tagged apart from any load or reading.
constexpr quint64 OpenFactsHook = quint64(0x4f46) << 48;

// The output's sample count in a reading of the sound counter filter's metadata, or -1.
double samplesIn(const mpv_node &metadata)
{
    if (metadata.format != MPV_FORMAT_NODE_MAP)
        return -1;
    const mpv_node_list *list = metadata.u.list;
    for (int i = 0; i < list->num; ++i)
        if (qstrcmp(list->keys[i], soundCounterKey) == 0 &&
            list->values[i].format == MPV_FORMAT_STRING)
            return QByteArray(list->values[i].u.string).toDouble();
    return -1;
}

// What the player keeps of the lines logged about a load: the reason of a failure is in the last.
constexpr qsizetype MaxLoadLogLines = 64;

PlayerEndReason endReason(int mpvReason)
{
    switch (mpvReason) {
    case MPV_END_FILE_REASON_EOF:
        return PlayerEndReason::EndOfFile;
    case MPV_END_FILE_REASON_STOP:
    case MPV_END_FILE_REASON_QUIT:
        return PlayerEndReason::Stopped;
    case MPV_END_FILE_REASON_ERROR:
        return PlayerEndReason::Error;
    default:
        return PlayerEndReason::Other;
    }
}

// Events handled in one turn of the GUI thread's loop: a stream that makes mpv talk without end
// (its log, a flood of metadata) cannot hold the window up; the rest follow in the next turn.
constexpr int MaxEventsPerDrain = 64;

// Hands the events queued on handle to take, MaxEventsPerDrain at most; false when some are
// left for another turn.
template <typename Take> bool takeQueuedEvents(mpv_handle *handle, Take take)
{
    for (int handled = 0; handled < MaxEventsPerDrain; ++handled) {
        const mpv_event *event = libmpv().wait_event(handle, 0);
        if (event->event_id == MPV_EVENT_NONE)
            return true;
        take(*event);
    }
    return false;
}

// A title longer than this is cut here already; the session cuts it shorter for the display.
constexpr qsizetype LongestTitle = 1000;

// The stream's own title: an ICY StreamTitle first, then a title tag (ASF, RealMedia, ID3),
// then the ICY station name, each observed on its own: the whole metadata map (every tag, a
// megabyte-long one among them) would be copied into every change. mpv hands the bytes on as
// the server sent them: an undeclared GBK title is read as metafiles are.
constexpr const char *TitleKeys[] = {"metadata/by-key/icy-title", "metadata/by-key/title",
                                     "metadata/by-key/icy-name"};

} // namespace

std::variant<mpv_handle *, QString> LocalPlayer::makeHandle(EngineRole role,
                                                            const EngineSettings &settings)
{
    if (const QString failure = openMpvLibrary(); !failure.isEmpty())
        return failure;
    mpv_handle *handle = libmpv().create();
    if (!handle)
        return QStringLiteral("mpv_create");
    if (const QString refused = applyEngineSettings(handle, role, settings); !refused.isEmpty()) {
        libmpv().terminate_destroy(handle);
        return refused;
    }
    if (const int status = libmpv().initialize(handle); status < 0) {
        libmpv().terminate_destroy(handle);
        return QString::fromUtf8(libmpv().error_string(status));
    }
    return handle;
}

LocalPlayerCreation LocalPlayer::create(EngineRole role, const EngineSettings &settings,
                                        PlayerStart start)
{
    MpvLibraryOpener &opener = MpvLibraryOpener::instance();
    std::unique_ptr<LocalPlayer> player(new LocalPlayer(role, settings));
    if (start == PlayerStart::WhenLibraryOpens && !opener.isSettled()) {
        connect(&opener, &MpvLibraryOpener::settled, player.get(), &LocalPlayer::attachWhenOpen);
        return player;
    }
    std::variant<mpv_handle *, QString> handle = makeHandle(role, settings);
    if (auto *failure = std::get_if<QString>(&handle))
        return *failure;
    player->attach(std::get<mpv_handle *>(handle));
    return player;
}

LocalPlayer::LocalPlayer(EngineRole role, EngineSettings settings)
    : m_role(role), m_settings(std::move(settings)),
      m_volume([this](std::function<void(mpv_handle *)> call) { send(std::move(call)); },
               50) // as playbackOptions() makes the handle
{
    connect(&m_volume, &MixerVolume::changed, this, &LocalPlayer::mixerVolumeChanged);
    connect(this, &LocalPlayer::soundStarted, &m_volume, [this] { m_volume.setPlaying(true); });
    connect(this, &LocalPlayer::ended, &m_volume, [this] { m_volume.setPlaying(false); });
    m_clock.setInterval(ClockIntervalMs);
    connect(&m_clock, &QTimer::timeout, this, &LocalPlayer::readClock);
}

LocalPlayer::~LocalPlayer()
{
    if (!m_handle)
        return;
    libmpv().set_wakeup_callback(m_handle, nullptr, nullptr);
    const char *stop[] = {"stop", nullptr}; // abort an open that hangs, then let mpv go
    libmpv().command_async(m_handle, 0, stop);
    destroyInBackground(m_handle);
}

void LocalPlayer::attachWhenOpen(const QString &libraryFailure)
{
    disconnect(&MpvLibraryOpener::instance(), nullptr, this, nullptr);
    if (!libraryFailure.isEmpty()) {
        emit unavailable(libraryFailure);
        return;
    }
    std::variant<mpv_handle *, QString> handle = makeHandle(m_role, m_settings);
    if (auto *failure = std::get_if<QString>(&handle)) {
        emit unavailable(*failure);
        return;
    }
    attach(std::get<mpv_handle *>(handle));
    emit attached();
}

void LocalPlayer::attach(mpv_handle *handle)
{
    m_handle = handle;
    m_outputBuffer.attach(handle);
    m_volume.attach(handle);
    libmpv().hook_add(handle, OpenFactsHook, "on_preloaded", 0);
    observeProperties();
    libmpv().request_log_messages(m_handle, m_opening ? "v" : "warn");
    libmpv().set_wakeup_callback(m_handle, &LocalPlayer::wakeup, this);
    for (const auto &call : std::exchange(m_unsent, {}))
        call(m_handle);
}

void LocalPlayer::send(std::function<void(mpv_handle *)> call)
{
    if (m_handle)
        call(m_handle);
    else
        m_unsent.push_back(std::move(call));
}

void LocalPlayer::observeProperties()
{
    libmpv().observe_property(m_handle, Seekable, "seekable", MPV_FORMAT_FLAG);
    libmpv().observe_property(m_handle, FileSize, "file-size", MPV_FORMAT_INT64);
    libmpv().observe_property(m_handle, PausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    libmpv().observe_property(m_handle, CacheBuffering, "cache-buffering-state", MPV_FORMAT_INT64);
    for (quint64 id = IcyTitle; id <= IcyName; ++id)
        libmpv().observe_property(m_handle, id, TitleKeys[id - IcyTitle], MPV_FORMAT_STRING);
    libmpv().observe_property(m_handle, IdleActive, "idle-active", MPV_FORMAT_FLAG);
}

void LocalPlayer::readClock()
{
    if (!m_current || !m_current->active)
        return;
    // Answered in this order: the time is told once the samples read before it have grown.
    const quint64 id = m_current->id << ClockReadingBits;
    const QByteArray counter = QByteArrayLiteral("af-metadata/") + soundCounterLabel;
    if (m_current->outputOpen) {
        if (countsSamples()) {
            libmpv().get_property_async(m_handle, id | RateReading, "audio-params/samplerate",
                                        MPV_FORMAT_INT64);
            libmpv().get_property_async(m_handle, id | SoundReading, counter.constData(),
                                        MPV_FORMAT_NODE);
        }
        libmpv().get_property_async(m_handle, id | TimeReading, "audio-pts", MPV_FORMAT_DOUBLE);
    }
    libmpv().get_property_async(m_handle, id | DurationReading, "duration", MPV_FORMAT_DOUBLE);
}

void LocalPlayer::tellOpenFacts(quint64 hook)
{
    // mpv is parked in the hook and answers at once: no wait on a stream. Its duration is still
    // the one the demuxer took from the stream's header; once it plays on, what it has cached of
    // a broadcast may stand there instead.
    if (m_current && m_current->active) {
        const auto read = [this](const char *name) {
            char *value = libmpv().get_property_string(m_handle, name);
            const QByteArray text(value);
            libmpv().free(value);
            return text;
        };
        bool told = false;
        const double seconds = read("duration").toDouble(&told);
        emit lengthAtOpen(m_current->id, told ? seconds : -1, read("seekable") == "yes");
    }
    libmpv().hook_continue(m_handle, hook);
}

void LocalPlayer::updateClock()
{
    // Until the first sound, often: the moment sound starts is told within FirstSoundPollMs.
    const bool heard = m_current && m_current->heard;
    m_clock.setInterval(heard ? ClockIntervalMs : FirstSoundPollMs);
    if (!m_current || !m_current->active || !m_current->outputOpen || m_paused)
        m_clock.stop();
    else if (!m_clock.isActive())
        m_clock.start();
}

void LocalPlayer::handleClockReading(const mpv_event &event)
{
    if (!m_current || !m_current->active ||
        event.reply_userdata >> ClockReadingBits != m_current->id)
        return; // a reading of an earlier load
    LoadState &load = *m_current;
    const auto *property = static_cast<const mpv_event_property *>(event.data);
    const quint64 kind = event.reply_userdata & ((1 << ClockReadingBits) - 1);
    if (kind == RateReading) {
        if (event.error >= 0 && property->format == MPV_FORMAT_INT64)
            load.sampleRate = *static_cast<qint64 *>(property->data);
        return;
    }
    if (kind == SoundReading) {
        const double samples = event.error >= 0 && property->format == MPV_FORMAT_NODE
                                   ? samplesIn(*static_cast<mpv_node *>(property->data))
                                   : -1;
        // mpv rebuilds its filters (a seek, a new format), and the count starts again.
        const double grown = samples < load.outputSamples ? samples : samples - load.outputSamples;
        load.soundGrew = grown > 0 && load.sampleRate > 0;
        if (load.soundGrew)
            load.outputSeconds += grown / double(load.sampleRate);
        if (samples >= 0)
            load.outputSamples = samples;
        return;
    }
    const bool present = event.error >= 0 && property->format == MPV_FORMAT_DOUBLE;
    const double value = present ? *static_cast<double *>(property->data) : -1.0;
    if (kind == DurationReading) {
        if (load.lastDuration != value) {
            load.lastDuration = value;
            emit durationChanged(load.id, value);
        }
        return;
    }
    // Otherwise the output's time is counted from the samples it has played
    // (soundFilterOptions): it is there once the output has been handed sound, and each move of
    // it is sound (forward as it plays, back when mpv rebuilds its filters).
    if (!countsSamples()) {
        load.soundGrew = present && (!load.outputTime || *load.outputTime != value);
        if (present)
            load.outputTime = value;
    }
    // Only sound handed to the output is sound: a time that moves while nothing is decoded
    // (an RTP stream of garbage, say) is not. Without timestamps (raw ADTS read unprobed) the
    // time is what the output has played.
    if (!std::exchange(load.soundGrew, false))
        return;
    load.lastTime = present ? value : load.outputSeconds;
    const quint64 id = load.id;
    if (!std::exchange(load.heard, true)) {
        updateClock();
        emit soundStarted(id);
        if (!m_current || m_current->id != id)
            return; // a listener chose anew
    }
    emit audioTimeChanged(id, m_current->lastTime);
}

void LocalPlayer::wakeup(void *context)
{
    // A foreign thread: no mpv call here, just one queued drain at a time.
    auto *self = static_cast<LocalPlayer *>(context);
    if (!self->m_drainPosted.exchange(true))
        QMetaObject::invokeMethod(self, &LocalPlayer::drainEvents, Qt::QueuedConnection);
}

void LocalPlayer::drainEvents()
{
    m_drainPosted = false;
    if (!takeQueuedEvents(m_handle, [this](const mpv_event &event) { handleEvent(event); })) {
        m_drainPosted = true;
        QMetaObject::invokeMethod(this, &LocalPlayer::drainEvents, Qt::QueuedConnection);
        return;
    }
    // Told from a later turn of the event loop, after the log lines drained with it.
    if (m_pendingEnd)
        QMetaObject::invokeMethod(this, &LocalPlayer::tellPendingEnd, Qt::QueuedConnection);
}

void LocalPlayer::tellPendingEnd()
{
    const std::optional<PendingEnd> pending = std::exchange(m_pendingEnd, std::nullopt);
    if (!pending)
        return;
    setOpening(false);
    const LoadState &load = pending->load;
    PlayerEnd end;
    end.reason = pending->reason;
    end.failedWithError = pending->error < 0;
    end.cause = classifyFailure(pending->error, load.log);
    end.afterNetworkTimeout =
        !load.opened && load.clock.elapsed() >= networkTimeoutMs(m_settings) - 50;
    emit ended(load.id, end);
}

void LocalPlayer::endCurrent(PlayerEndReason reason, int mpvError)
{
    LoadState load = std::move(*m_current);
    m_current.reset();
    load.active = false;
    updateClock();
    emit pictureCurrent(false);
    m_pendingEnd = PendingEnd{std::move(load), reason, mpvError};
}

LocalPlayer::LoadState *LocalPlayer::loggedLoad()
{
    return m_current ? &*m_current : m_pendingEnd ? &m_pendingEnd->load : nullptr;
}

void LocalPlayer::logLine(const QString &line, bool redirect)
{
    LoadState *load = loggedLoad();
    if (!load)
        return;
    if (load->log.size() >= MaxLoadLogLines)
        load->log.removeFirst();
    load->log.append(line);
    const quint64 id = load->id;
    emit errorLogged(id, line);
    // FFmpeg follows RTSP redirects without end: the open is given up after a few.
    if (redirect && m_current && m_current->id == id && ++m_current->redirects > MaxRtspRedirects) {
        send([](mpv_handle *handle) {
            const char *args[] = {"stop", nullptr};
            libmpv().command_async(handle, 0, args);
        });
        endCurrent(PlayerEndReason::RedirectedTooOften, 0);
        QMetaObject::invokeMethod(this, &LocalPlayer::tellPendingEnd, Qt::QueuedConnection);
    }
}

void LocalPlayer::setOpening(bool opening)
{
    if (std::exchange(m_opening, opening) == opening || !m_handle)
        return;
    // FFmpeg's RTSP redirects are told at mpv's verbose level: heard only while a load opens.
    libmpv().request_log_messages(m_handle, opening ? "v" : "warn");
}

quint64 LocalPlayer::load(const QString &url, double startSeconds)
{
    m_pendingEnd.reset(); // a superseded load ends unheard
    setOpening(true);
    m_current = LoadState{};
    m_current->id = m_nextLoad++;
    m_current->clock.start();
    for (QString &title : m_titles)
        title.clear();
    m_seekable = false;
    m_size = -1;
    m_volume.outputMayChange();
    if (std::exchange(m_pictureDropped, false))
        setVideoEnabled(true); // each load opens with its picture; it is dropped once known
    updateClock();
    emit pictureCurrent(false);
    const QByteArray path = url.toUtf8();
    const QByteArray options =
        startSeconds > 0 ? "start=" + QByteArray::number(startSeconds, 'f', 1) : QByteArray();
    const StreamOptions allowed = streamOptionsFor(url, networkTimeoutMs(m_settings));
    send([load = m_current->id, path, options, stream = allowed.stream.toUtf8(),
          demuxer = allowed.demuxer.toUtf8(), probeInfo = allowed.probeInfo.toUtf8(),
          analyze = allowed.analyzeSeconds.toUtf8()](mpv_handle *handle) {
        // Set before the load: mpv takes its requests in order, and options of a file are read
        // when it opens.
        const std::pair<const char *, const char *> set[] = {
            {"stream-lavf-o", stream.constData()},
            {"demuxer-lavf-o", demuxer.constData()},
            {"demuxer-lavf-probe-info", probeInfo.constData()},
            {"demuxer-lavf-analyzeduration", analyze.constData()},
        };
        for (auto [name, value] : set)
            libmpv().set_property_async(handle, 0, name, MPV_FORMAT_STRING, &value);
        const char *args[] = {"loadfile", path.constData(), "replace",
                              options.isEmpty() ? nullptr : options.constData(), nullptr};
        libmpv().command_async(handle, load, args);
    });
    return m_current->id;
}

void LocalPlayer::stop()
{
    m_pendingEnd.reset(); // a superseded load ends unheard
    setOpening(false);
    m_current.reset();
    updateClock();
    m_volume.outputMayChange();
    emit pictureCurrent(false);
    send([](mpv_handle *handle) {
        const char *args[] = {"stop", nullptr};
        libmpv().command_async(handle, 0, args);
    });
}

void LocalPlayer::setPaused(bool paused)
{
    m_paused = paused;
    updateClock();
    if (paused)
        m_volume.setPlaying(false); // a resume is a new start of sound
    if (!m_volume.passPause(paused))
        return;
    send([paused](mpv_handle *handle) {
        int flag = paused ? 1 : 0;
        libmpv().set_property_async(handle, 0, "pause", MPV_FORMAT_FLAG, &flag);
    });
}

void LocalPlayer::setVolume(int percent)
{
    m_volume.setVolume(percent);
}

void LocalPlayer::setMuted(bool muted)
{
    send([muted](mpv_handle *handle) {
        int flag = muted ? 1 : 0;
        libmpv().set_property_async(handle, 0, "mute", MPV_FORMAT_FLAG, &flag);
    });
}

void LocalPlayer::setStreamName(const QString &name)
{
    // mpv expands properties in its title: "$$" is a literal "$".
    QByteArray title = name.toUtf8();
    title.replace('$', "$$");
    send([title](mpv_handle *handle) {
        const char *value = title.constData();
        libmpv().set_property_async(handle, 0, "title", MPV_FORMAT_STRING, &value);
    });
}

void LocalPlayer::setVideoEnabled(bool enabled)
{
    // "auto" only chooses when a clip opens: one that plays already takes its first picture, and
    // one whose start is not yet heard takes it once it has loaded (mpv may have chosen its
    // tracks already).
    m_videoEnabled = enabled;
    const bool choosePicture = enabled && m_current && m_current->active;
    if (m_current && !m_current->active)
        m_current->choosePicture = enabled;
    send([enabled, choosePicture](mpv_handle *handle) {
        const char *track = enabled ? "auto" : "no";
        libmpv().set_property_async(handle, 0, "vid", MPV_FORMAT_STRING, &track);
        if (choosePicture) {
            const char *args[] = {"set", "vid", "1", nullptr};
            libmpv().command_async(handle, 0, args);
        }
    });
}

void LocalPlayer::notePictureFacts(const mpv_event &event)
{
    // Heard even before the load is claimed (its command's reply may come after its start):
    // whether its picture could come back must not depend on that order.
    const auto *property = static_cast<const mpv_event_property *>(event.data);
    const bool present = property->format != MPV_FORMAT_NONE;
    if (event.reply_userdata == Seekable)
        m_seekable = present && *static_cast<int *>(property->data);
    else if (event.reply_userdata == FileSize)
        m_size = present ? *static_cast<qint64 *>(property->data) : -1;
    else
        return;
    updatePictureTrack();
}

void LocalPlayer::setPictureSeen(bool seen)
{
    m_pictureSeen = seen;
    updatePictureTrack();
}

void LocalPlayer::updatePictureTrack()
{
    const bool active = m_current && m_current->active;
    const bool drop = !m_pictureSeen && active && (m_seekable || m_size < 0);
    if (drop == m_pictureDropped)
        return;
    m_pictureDropped = drop;
    setVideoEnabled(!drop);
}

void LocalPlayer::seekTo(double seconds)
{
    const QByteArray target = QByteArray::number(seconds, 'f', 1);
    send([target](mpv_handle *handle) {
        const char *args[] = {"seek", target.constData(), "absolute", nullptr};
        libmpv().command_async(handle, 0, args);
    });
}

void LocalPlayer::handleEvent(const mpv_event &event)
{
    if (m_outputBuffer.take(event) || m_volume.take(event))
        return;
    if (event.event_id == MPV_EVENT_HOOK && event.reply_userdata == OpenFactsHook) {
        tellOpenFacts(static_cast<const mpv_event_hook *>(event.data)->id);
        return;
    }
    switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY: {
        if (!m_current || event.reply_userdata == 0 || event.reply_userdata != m_current->id)
            return;
        if (event.error < 0) {
            endCurrent(PlayerEndReason::Error, event.error);
            return;
        }
        const mpv_node &result = static_cast<const mpv_event_command *>(event.data)->result;
        if (result.format == MPV_FORMAT_NODE_MAP) {
            for (int i = 0; i < result.u.list->num; ++i)
                if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0)
                    m_current->entry = result.u.list->values[i].u.int64;
        }
        m_current->active = m_current->entry >= 0 && m_current->entry == m_current->unclaimedStart;
        return;
    }
    case MPV_EVENT_START_FILE: {
        const qint64 entry =
            static_cast<const mpv_event_start_file *>(event.data)->playlist_entry_id;
        if (m_current && entry == m_current->entry)
            m_current->active = true;
        else if (m_current && m_current->entry < 0)
            m_current->unclaimedStart = entry;
        return;
    }
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        if (!m_current || end->playlist_entry_id != m_current->entry)
            return;
        if (end->reason == MPV_END_FILE_REASON_REDIRECT) {
            // mpv read the clip as a playlist of its own and would go on to play its entries,
            // unseen: none of them is played, the session decides what the list means.
            const char *args[] = {"stop", nullptr};
            libmpv().command_async(m_handle, 0, args);
            setOpening(false);
            const quint64 id = m_current->id;
            m_current.reset();
            updateClock();
            emit pictureCurrent(false);
            emit expanded(id);
            return;
        }
        endCurrent(endReason(end->reason), end->error);
        return;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        if (m_current && m_current->active) {
            // The output has started (after filling its buffer): from now on the clock tells
            // whether sound goes on reaching it; read at once for the first sound, or for
            // where a seek or a resume has landed.
            m_current->outputOpen = true;
            updateClock();
            readClock();
            if (std::exchange(m_current->restartSeen, true) && m_current->heard)
                emit soundStarted(m_current->id);
        }
        return;
    case MPV_EVENT_FILE_LOADED:
        if (m_current && m_current->active) {
            // A WAV file takes sound as fast as it comes, and the pacer in front of it lets it
            // pass as a listener hears it: what passes is heard, though mpv fills the file's
            // large buffer (65,536 samples) before it counts the output as started.
            if (!m_settings.wavFile.isEmpty()) {
                m_current->outputOpen = true;
                updateClock();
            }
            setOpening(false);
            m_current->opened = true;
            if (std::exchange(m_current->choosePicture, false) && m_videoEnabled) {
                const char *args[] = {"set", "vid", "1", nullptr};
                libmpv().command_async(m_handle, 0, args);
            }
            readClock(); // the length, before the first sound
            emit opened(m_current->id);
            emit pictureCurrent(true);
        }
        return;
    case MPV_EVENT_GET_PROPERTY_REPLY:
        handleClockReading(event);
        return;
    case MPV_EVENT_PROPERTY_CHANGE:
        notePictureFacts(event);
        if ((m_current && m_current->active) || event.reply_userdata == IdleActive)
            handleProperty(event);
        return;
    case MPV_EVENT_LOG_MESSAGE: {
        takeLogMessage(*static_cast<const mpv_event_log_message *>(event.data));
        return;
    }
    default:
        return;
    }
}

void LocalPlayer::takeLogMessage(const mpv_event_log_message &message)
{
    if (!loggedLoad())
        return;
    const QByteArrayView text(message.text, qsizetype(qstrnlen(message.text, 1024)));
    const bool redirect = !rtspRedirectTarget(message.prefix, text).isEmpty();
    if (message.log_level > MPV_LOG_LEVEL_WARN && !redirect)
        return;
    logLine(QString::fromUtf8(message.prefix) + QStringLiteral(": ") +
                QString::fromUtf8(text).trimmed(),
            redirect);
}

void LocalPlayer::handleProperty(const mpv_event &event)
{
    const auto *property = static_cast<const mpv_event_property *>(event.data);
    const bool present = property->format != MPV_FORMAT_NONE;
    if (event.reply_userdata == IdleActive) {
        m_idle = present && *static_cast<int *>(property->data);
        emit idleChanged(m_idle);
        return;
    }
    LoadState &load = *m_current; // an active load: see handleEvent
    switch (event.reply_userdata) {
    case Seekable:
        emit seekableChanged(load.id, present && *static_cast<int *>(property->data));
        break;
    case FileSize:
        emit sizeChanged(load.id, present ? *static_cast<qint64 *>(property->data) : -1);
        break;
    case PausedForCache:
        load.waitingForCache = present && *static_cast<int *>(property->data);
        emit bufferingChanged(load.id, load.waitingForCache, load.cachePercent);
        break;
    case CacheBuffering:
        load.cachePercent = present ? int(*static_cast<qint64 *>(property->data)) : 0;
        emit bufferingChanged(load.id, load.waitingForCache, load.cachePercent);
        break;
    case IcyTitle:
    case TagTitle:
    case IcyName: {
        const char *text = present ? *static_cast<char **>(property->data) : nullptr;
        m_titles[event.reply_userdata - IcyTitle] =
            text ? inertText(QByteArray(text, qstrnlen(text, 16384)), LongestTitle) : QString();
        const auto shown = std::find_if(std::begin(m_titles), std::end(m_titles),
                                        [](const QString &title) { return !title.isEmpty(); });
        emit titleChanged(load.id, shown != std::end(m_titles) ? *shown : QString());
        break;
    }
    }
}
