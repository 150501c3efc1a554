#include "mpv_player.h"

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
    AudioPts = 1,
    Seekable,
    FileSize,
    PausedForCache,
    CacheBuffering,
    IcyTitle, // the titles in the order they are preferred
    TagTitle,
    IcyName,
    IdleActive
};

// What a clock reading asks for, in the lowest bit of its reply id; the bits above are the load's.
enum ClockReading : quint64 { TimeReading = 0, DurationReading = 1 };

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

// libmpv hands FFmpeg's log to the first mpv core of the process, and to nobody once that core
// is gone: a core of no engine's own, made before any engine's and kept, hears it for all.
class MpvPlayer::FfmpegLog : public QObject {
public:
    static FfmpegLog *existing() { return made(); }
    static void make()
    {
        if (made())
            return;
        mpv_handle *handle = libmpv().create();
        if (!handle)
            return;
        for (const char *off : {"config", "terminal", "load-scripts", "osc", "ytdl", "video",
                                "audio", "input-default-bindings"})
            libmpv().set_option_string(handle, off, "no");
        libmpv().set_option_string(handle, "idle", "yes");
        if (libmpv().initialize(handle) < 0) {
            libmpv().terminate_destroy(handle);
            return;
        }
        made() = new FfmpegLog(handle);
    }
    void setLevel(const char *level) { libmpv().request_log_messages(m_handle, level); }

private:
    static FfmpegLog *&made()
    {
        static FfmpegLog *log = nullptr; // for the life of the process
        return log;
    }
    explicit FfmpegLog(mpv_handle *handle) : m_handle(handle)
    {
        setLevel(openLogLevel());
        libmpv().set_wakeup_callback(m_handle, &FfmpegLog::wakeup, this);
    }
    static void wakeup(void *context)
    {
        auto *self = static_cast<FfmpegLog *>(context);
        if (!self->m_drainPosted.exchange(true))
            QMetaObject::invokeMethod(self, &FfmpegLog::drain, Qt::QueuedConnection);
    }
    void drain()
    {
        m_drainPosted = false;
        const bool all = takeQueuedEvents(m_handle, [](const mpv_event &event) {
            if (event.event_id == MPV_EVENT_LOG_MESSAGE)
                takeLogMessage(nullptr, *static_cast<const mpv_event_log_message *>(event.data));
        });
        if (!all) {
            m_drainPosted = true;
            QMetaObject::invokeMethod(this, &FfmpegLog::drain, Qt::QueuedConnection);
        }
    }

    mpv_handle *m_handle;
    std::atomic_bool m_drainPosted = false;
};

std::variant<mpv_handle *, QString> MpvPlayer::makeHandle(EngineRole role,
                                                          const EngineSettings &settings)
{
    if (const QString failure = openMpvLibrary(); !failure.isEmpty())
        return failure;
    FfmpegLog::make();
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

PlayerCreation MpvPlayer::create(EngineRole role, const EngineSettings &settings, PlayerStart start)
{
    MpvLibraryOpener &opener = MpvLibraryOpener::instance();
    std::unique_ptr<MpvPlayer> player(new MpvPlayer(role, settings));
    if (start == PlayerStart::WhenLibraryOpens && !opener.isSettled()) {
        connect(&opener, &MpvLibraryOpener::settled, player.get(), &MpvPlayer::attachWhenOpen);
        return player;
    }
    std::variant<mpv_handle *, QString> handle = makeHandle(role, settings);
    if (auto *failure = std::get_if<QString>(&handle))
        return *failure;
    player->attach(std::get<mpv_handle *>(handle));
    return player;
}

MpvPlayer::MpvPlayer(EngineRole role, EngineSettings settings)
    : m_role(role), m_settings(std::move(settings))
{
    players().push_back(this);
    m_clock.setInterval(ClockIntervalMs);
    connect(&m_clock, &QTimer::timeout, this, &MpvPlayer::readClock);
}

MpvPlayer::~MpvPlayer()
{
    setOpening(false);
    std::erase(players(), this);
    if (!m_handle)
        return;
    libmpv().set_wakeup_callback(m_handle, nullptr, nullptr);
    const char *stop[] = {"stop", nullptr}; // abort an open that hangs, then let mpv go
    libmpv().command_async(m_handle, 0, stop);
    destroyInBackground(m_handle);
}

void MpvPlayer::attachWhenOpen(const QString &libraryFailure)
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

void MpvPlayer::attach(mpv_handle *handle)
{
    m_handle = handle;
    observeProperties();
    libmpv().request_log_messages(m_handle, openLogLevel());
    libmpv().set_wakeup_callback(m_handle, &MpvPlayer::wakeup, this);
    for (const auto &call : std::exchange(m_unsent, {}))
        call(m_handle);
}

void MpvPlayer::send(std::function<void(mpv_handle *)> call)
{
    if (m_handle)
        call(m_handle);
    else
        m_unsent.push_back(std::move(call));
}

void MpvPlayer::observeProperties()
{
    libmpv().observe_property(m_handle, Seekable, "seekable", MPV_FORMAT_FLAG);
    libmpv().observe_property(m_handle, FileSize, "file-size", MPV_FORMAT_INT64);
    libmpv().observe_property(m_handle, PausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    libmpv().observe_property(m_handle, CacheBuffering, "cache-buffering-state", MPV_FORMAT_INT64);
    for (quint64 id = IcyTitle; id <= IcyName; ++id)
        libmpv().observe_property(m_handle, id, TitleKeys[id - IcyTitle], MPV_FORMAT_STRING);
    libmpv().observe_property(m_handle, IdleActive, "idle-active", MPV_FORMAT_FLAG);
}

void MpvPlayer::watchFirstAudioTime()
{
    if (std::exchange(m_watchingFirstTime, true))
        return;
    send([](mpv_handle *handle) {
        libmpv().observe_property(handle, AudioPts, "audio-pts", MPV_FORMAT_DOUBLE);
    });
}

void MpvPlayer::readClock()
{
    if (!m_current || !m_current->active)
        return;
    const quint64 id = m_current->id;
    libmpv().get_property_async(m_handle, id << 1 | TimeReading, "audio-pts", MPV_FORMAT_DOUBLE);
    libmpv().get_property_async(m_handle, id << 1 | DurationReading, "duration", MPV_FORMAT_DOUBLE);
}

void MpvPlayer::updateClock()
{
    if (!m_current || !m_current->active || !m_current->heard || m_paused)
        m_clock.stop();
    else if (!m_clock.isActive())
        m_clock.start();
}

void MpvPlayer::handleClockReading(const mpv_event &event)
{
    if (!m_current || !m_current->active || event.reply_userdata >> 1 != m_current->id)
        return; // a reading of an earlier load
    LoadState &load = *m_current;
    const auto *property = static_cast<const mpv_event_property *>(event.data);
    const bool present = event.error >= 0 && property->format == MPV_FORMAT_DOUBLE;
    const double value = present ? *static_cast<double *>(property->data) : -1.0;
    if ((event.reply_userdata & 1) == DurationReading) {
        if (load.lastDuration != value) {
            load.lastDuration = value;
            emit durationChanged(load.id, value);
        }
    } else if (present && value != load.lastTime) {
        load.lastTime = value;
        emit audioTimeChanged(load.id, value);
    }
}

void MpvPlayer::wakeup(void *context)
{
    // A foreign thread: no mpv call here, just one queued drain at a time.
    auto *self = static_cast<MpvPlayer *>(context);
    if (!self->m_drainPosted.exchange(true))
        QMetaObject::invokeMethod(self, &MpvPlayer::drainEvents, Qt::QueuedConnection);
}

void MpvPlayer::drainEvents()
{
    m_drainPosted = false;
    if (!takeQueuedEvents(m_handle, [this](const mpv_event &event) { handleEvent(event); })) {
        m_drainPosted = true;
        QMetaObject::invokeMethod(this, &MpvPlayer::drainEvents, Qt::QueuedConnection);
        return;
    }
    // Told from a later turn of the event loop: log lines about this end that another player's
    // handle received (see FfmpegLog) were queued before it and are heard first.
    if (m_pendingEnd)
        QMetaObject::invokeMethod(this, &MpvPlayer::tellPendingEnd, Qt::QueuedConnection);
}

void MpvPlayer::tellPendingEnd()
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

void MpvPlayer::endCurrent(PlayerEndReason reason, int mpvError)
{
    LoadState load = std::move(*m_current);
    m_current.reset();
    load.active = false;
    updateClock();
    emit pictureCurrent(false);
    m_pendingEnd = PendingEnd{std::move(load), reason, mpvError};
}

std::vector<MpvPlayer *> &MpvPlayer::players()
{
    static std::vector<MpvPlayer *> all; // GUI thread only
    return all;
}

MpvPlayer *MpvPlayer::soleOpeningPlayer()
{
    MpvPlayer *opening = nullptr;
    for (MpvPlayer *player : players()) {
        if (!player->m_opening)
            continue;
        if (opening)
            return nullptr; // two opens under way: whose line this is cannot be told
        opening = player;
    }
    return opening;
}

MpvPlayer::LoadState *MpvPlayer::loggedLoad()
{
    return m_current ? &*m_current : m_pendingEnd ? &m_pendingEnd->load : nullptr;
}

void MpvPlayer::logLine(const QString &line, bool redirect)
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
        QMetaObject::invokeMethod(this, &MpvPlayer::tellPendingEnd, Qt::QueuedConnection);
    }
}

int &MpvPlayer::openingCount()
{
    static int opening = 0; // GUI thread only
    return opening;
}

const char *MpvPlayer::openLogLevel()
{
    // FFmpeg's RTSP redirects are told at mpv's verbose level: heard only while something opens.
    return openingCount() > 0 ? "v" : "warn";
}

void MpvPlayer::setOpening(bool opening)
{
    if (m_opening == opening)
        return;
    m_opening = opening;
    const bool wasQuiet = openingCount() == 0;
    openingCount() += opening ? 1 : -1;
    if (wasQuiet == (openingCount() == 0))
        return;
    for (MpvPlayer *player : players())
        if (player->m_handle)
            libmpv().request_log_messages(player->m_handle, openLogLevel());
    if (FfmpegLog *log = FfmpegLog::existing())
        log->setLevel(openLogLevel());
}

quint64 MpvPlayer::load(const QString &url, double startSeconds)
{
    m_pendingEnd.reset(); // a superseded load ends unheard
    setOpening(true);
    m_current = LoadState{};
    m_current->id = m_nextLoad++;
    m_current->clock.start();
    for (QString &title : m_titles)
        title.clear();
    updateClock();
    emit pictureCurrent(false);
    watchFirstAudioTime();
    const QByteArray path = url.toUtf8();
    const QByteArray options =
        startSeconds > 0 ? "start=" + QByteArray::number(startSeconds, 'f', 1) : QByteArray();
    const StreamOptions allowed = streamOptionsFor(url, networkTimeoutMs(m_settings));
    send([load = m_current->id, path, options, stream = allowed.stream.toUtf8(),
          demuxer = allowed.demuxer.toUtf8()](mpv_handle *handle) {
        // Set before the load: mpv takes its requests in order, and options of a file are read
        // when it opens.
        const char *streamValue = stream.constData();
        const char *demuxerValue = demuxer.constData();
        libmpv().set_property_async(handle, 0, "stream-lavf-o", MPV_FORMAT_STRING, &streamValue);
        libmpv().set_property_async(handle, 0, "demuxer-lavf-o", MPV_FORMAT_STRING, &demuxerValue);
        const char *args[] = {"loadfile", path.constData(), "replace",
                              options.isEmpty() ? nullptr : options.constData(), nullptr};
        libmpv().command_async(handle, load, args);
    });
    return m_current->id;
}

void MpvPlayer::stop()
{
    m_pendingEnd.reset(); // a superseded load ends unheard
    setOpening(false);
    m_current.reset();
    updateClock();
    emit pictureCurrent(false);
    send([](mpv_handle *handle) {
        const char *args[] = {"stop", nullptr};
        libmpv().command_async(handle, 0, args);
    });
}

void MpvPlayer::setPaused(bool paused)
{
    m_paused = paused;
    updateClock();
    send([paused](mpv_handle *handle) {
        int flag = paused ? 1 : 0;
        libmpv().set_property_async(handle, 0, "pause", MPV_FORMAT_FLAG, &flag);
    });
}

void MpvPlayer::setVolume(int percent)
{
    send([percent](mpv_handle *handle) {
        double volume = percent;
        libmpv().set_property_async(handle, 0, "volume", MPV_FORMAT_DOUBLE, &volume);
    });
}

void MpvPlayer::setMuted(bool muted)
{
    send([muted](mpv_handle *handle) {
        int flag = muted ? 1 : 0;
        libmpv().set_property_async(handle, 0, "mute", MPV_FORMAT_FLAG, &flag);
    });
}

void MpvPlayer::setStreamName(const QString &name)
{
    // mpv expands properties in its title: "$$" is a literal "$".
    QByteArray title = name.toUtf8();
    title.replace('$', "$$");
    send([title](mpv_handle *handle) {
        const char *value = title.constData();
        libmpv().set_property_async(handle, 0, "title", MPV_FORMAT_STRING, &value);
    });
}

void MpvPlayer::setVideoEnabled(bool enabled)
{
    // "auto" only chooses when a clip opens: one that plays already takes its first picture.
    const bool choosePicture = enabled && m_current && m_current->active;
    send([enabled, choosePicture](mpv_handle *handle) {
        const char *track = enabled ? "auto" : "no";
        libmpv().set_property_async(handle, 0, "vid", MPV_FORMAT_STRING, &track);
        if (choosePicture) {
            const char *args[] = {"set", "vid", "1", nullptr};
            libmpv().command_async(handle, 0, args);
        }
    });
}

void MpvPlayer::seekTo(double seconds)
{
    const QByteArray target = QByteArray::number(seconds, 'f', 1);
    send([target](mpv_handle *handle) {
        const char *args[] = {"seek", target.constData(), "absolute", nullptr};
        libmpv().command_async(handle, 0, args);
    });
}

void MpvPlayer::handleEvent(const mpv_event &event)
{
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
            if (m_current->heard)
                readClock(); // where a seek or a resume has landed, without waiting for the clock
            emit soundStarted(m_current->id);
        }
        return;
    case MPV_EVENT_FILE_LOADED:
        if (m_current && m_current->active) {
            setOpening(false);
            m_current->opened = true;
            readClock(); // the length, before the first sound
            emit opened(m_current->id);
            emit pictureCurrent(true);
        }
        return;
    case MPV_EVENT_GET_PROPERTY_REPLY:
        handleClockReading(event);
        return;
    case MPV_EVENT_PROPERTY_CHANGE:
        if ((m_current && m_current->active) || event.reply_userdata == IdleActive)
            handleProperty(event);
        return;
    case MPV_EVENT_LOG_MESSAGE: {
        takeLogMessage(this, *static_cast<const mpv_event_log_message *>(event.data));
        return;
    }
    default:
        return;
    }
}

void MpvPlayer::takeLogMessage(MpvPlayer *own, const mpv_event_log_message &message)
{
    const bool fromFfmpeg = qstrncmp(message.prefix, "ffmpeg", 6) == 0;
    MpvPlayer *whose = fromFfmpeg ? soleOpeningPlayer() : own;
    if (!whose || !whose->loggedLoad())
        return;
    const QByteArrayView text(message.text, qsizetype(qstrnlen(message.text, 1024)));
    const bool redirect = !rtspRedirectTarget(message.prefix, text).isEmpty();
    if (message.log_level > MPV_LOG_LEVEL_WARN && !redirect)
        return;
    whose->logLine(QString::fromUtf8(message.prefix) + QStringLiteral(": ") +
                       QString::fromUtf8(text).trimmed(),
                   redirect);
}

void MpvPlayer::handleProperty(const mpv_event &event)
{
    const auto *property = static_cast<const mpv_event_property *>(event.data);
    const bool present = property->format != MPV_FORMAT_NONE;
    if (event.reply_userdata == IdleActive) {
        m_idle = present && *static_cast<int *>(property->data);
        return;
    }
    LoadState &load = *m_current; // an active load: see handleEvent
    switch (event.reply_userdata) {
    case AudioPts: {
        if (!present)
            break;
        const double seconds = *static_cast<double *>(property->data);
        if (!std::exchange(load.heard, true)) {
            // The first sound is told at once; the clock reads the rest.
            libmpv().unobserve_property(m_handle, AudioPts);
            m_watchingFirstTime = false;
            updateClock();
            readClock();
        }
        if (seconds != load.lastTime) {
            load.lastTime = seconds;
            emit audioTimeChanged(load.id, seconds);
        }
        break;
    }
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
