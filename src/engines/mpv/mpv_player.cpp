/*
 * Drives one mpv handle through asynchronous commands and turns its events into signals that carry
 * the number of the load they belong to. mpv's wakeup, on a foreign thread, only queues
 * drainEvents() on the player's own thread, where the events are handled one by one. A load is
 * followed through two numbers: its own, m_load, and the playlist entry mpv gives it, m_entry.
 * Properties and opening are reported only while that entry is active, and its end is held back
 * until the event queue is empty.
 */
#include "mpv_player.h"

#include "mpv_reaper.h"

#include <mpv/client.h>

#include <QByteArray>
#include <QMetaObject>

#include <utility>

namespace {

// Sent along when a property is observed and returned with each change as reply_userdata, which is
// how handleProperty() tells the properties apart.
enum Observed : quint64 {
    AudioPts = 1,
    Duration,
    Seekable,
    FileSize,
    PausedForCache,
    CacheBuffering,
    Metadata
};

QString nodeString(const mpv_node &node)
{
    return node.format == MPV_FORMAT_STRING ? QString::fromUtf8(node.u.string) : QString();
}

// The stream's own title: an ICY StreamTitle first, then a title tag (ASF, RealMedia, ID3),
// then the ICY station name.
QString titleFrom(const mpv_node &metadata)
{
    if (metadata.format != MPV_FORMAT_NODE_MAP)
        return {};
    // One slot per rank, so the order of the tags does not matter: with "icy-name" before "Title",
    // slot 1 is filled after slot 2 but still wins. A blank value leaves its slot free for a later
    // tag.
    QString found[3];
    const mpv_node_list *list = metadata.u.list;
    for (int i = 0; i < list->num; ++i) {
        const QByteArray key = QByteArray(list->keys[i]).toLower();
        const int rank = key == "icy-title" ? 0 : key == "title" ? 1 : key == "icy-name" ? 2 : -1;
        if (rank >= 0 && found[rank].isEmpty())
            found[rank] = nodeString(list->values[i]).trimmed();
    }
    for (const QString &title : found)
        if (!title.isEmpty())
            return title;
    return {};
}

} // namespace

PlayerCreation MpvPlayer::create(EngineRole role, const EngineSettings &settings)
{
    mpv_handle *handle = mpv_create();
    if (!handle)
        return QStringLiteral("mpv_create");
    // Settings go in before mpv_initialize, since some mpv options take effect only then. Until
    // the player owns the handle, each failure has to destroy it here.
    if (const QString refused = applyEngineSettings(handle, role, settings); !refused.isEmpty()) {
        mpv_terminate_destroy(handle);
        return refused;
    }
    if (const int status = mpv_initialize(handle); status < 0) {
        mpv_terminate_destroy(handle);
        return QString::fromUtf8(mpv_error_string(status));
    }
    std::unique_ptr<MpvPlayer> player(new MpvPlayer(handle, settings));
    return player;
}

MpvPlayer::MpvPlayer(mpv_handle *handle, EngineSettings settings)
    : m_handle(handle), m_settings(std::move(settings))
{
    observeProperties();
    mpv_request_log_messages(m_handle, "warn");
    mpv_set_wakeup_callback(m_handle, &MpvPlayer::wakeup, this);
}

MpvPlayer::~MpvPlayer()
{
    // The callback goes first, so that mpv does not call into an object being destroyed. The
    // handle is then given to destroyInBackground() and not used here again.
    mpv_set_wakeup_callback(m_handle, nullptr, nullptr);
    const char *stop[] = {"stop", nullptr}; // abort an open that hangs, then let mpv go
    mpv_command_async(m_handle, 0, stop);
    destroyInBackground(m_handle);
}

// The format asked for here fixes the type handleProperty() casts the data to, so the two must be
// changed together.
void MpvPlayer::observeProperties()
{
    mpv_observe_property(m_handle, AudioPts, "audio-pts", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_handle, Duration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_handle, Seekable, "seekable", MPV_FORMAT_FLAG);
    mpv_observe_property(m_handle, FileSize, "file-size", MPV_FORMAT_INT64);
    mpv_observe_property(m_handle, PausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(m_handle, CacheBuffering, "cache-buffering-state", MPV_FORMAT_INT64);
    mpv_observe_property(m_handle, Metadata, "metadata", MPV_FORMAT_NODE);
}

void MpvPlayer::wakeup(void *context)
{
    // A foreign thread: no mpv call here, just one queued drain at a time.
    auto *self = static_cast<MpvPlayer *>(context);
    // Many wakeups before the next drain queue just one call, because only the one that finds the
    // flag unset posts it.
    if (!self->m_drainPosted.exchange(true))
        QMetaObject::invokeMethod(self, &MpvPlayer::drainEvents, Qt::QueuedConnection);
}

void MpvPlayer::drainEvents()
{
    // Cleared before the queue is read: if it were cleared afterwards, a wakeup arriving after the
    // last read would post nothing and its event would lie unread.
    m_drainPosted = false;
    for (;;) {
        // A timeout of 0 never blocks. The event is valid only until the next mpv_wait_event, so
        // handleEvent() must copy what it wants to keep.
        const mpv_event *event = mpv_wait_event(m_handle, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
    // Told last, so that log messages queued behind the end still reach listeners before it. It is
    // cleared before the signal, as a slot may call load() or stop().
    if (const std::optional<PendingEnd> end = std::exchange(m_pendingEnd, std::nullopt))
        emit ended(end->load, end->reason, end->error);
}

quint64 MpvPlayer::load(const QString &url, double startSeconds)
{
    m_pendingEnd.reset(); // a superseded load ends unheard
    m_load = m_nextLoad++;
    // The entry is unknown until mpv replies to the command; -1 marks that in both fields.
    m_entry = -1;
    m_unclaimedStart = -1;
    m_active = false;
    const QByteArray path = url.toUtf8();
    // A start of 90 gives "start=90.0"; at zero or below there is no option, and the null in its
    // place ends the argument list early.
    const QByteArray options =
        startSeconds > 0 ? "start=" + QByteArray::number(startSeconds, 'f', 1) : QByteArray();
    const char *args[] = {"loadfile", path.constData(), "replace",
                          options.isEmpty() ? nullptr : options.constData(), nullptr};
    // The load number travels as the reply id, so the reply to a superseded load can be recognised
    // and dropped.
    mpv_command_async(m_handle, m_load, args);
    return m_load;
}

void MpvPlayer::stop()
{
    m_pendingEnd.reset(); // a superseded load ends unheard
    // With no current load, the end-of-file event this causes is ignored, so a requested stop does
    // not emit ended().
    m_load = 0;
    m_active = false;
    const char *args[] = {"stop", nullptr};
    mpv_command_async(m_handle, 0, args);
}

void MpvPlayer::setPaused(bool paused)
{
    int flag = paused ? 1 : 0;
    mpv_set_property_async(m_handle, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::setVolume(int percent)
{
    double volume = percent;
    mpv_set_property_async(m_handle, 0, "volume", MPV_FORMAT_DOUBLE, &volume);
}

void MpvPlayer::setMuted(bool muted)
{
    int flag = muted ? 1 : 0;
    mpv_set_property_async(m_handle, 0, "mute", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::setVideoEnabled(bool enabled)
{
    const char *track = enabled ? "auto" : "no";
    mpv_set_property_async(m_handle, 0, "vid", MPV_FORMAT_STRING, &track);
    // "auto" only chooses when a clip opens: one that plays already takes its first picture.
    if (enabled && m_active) {
        const char *args[] = {"set", "vid", "1", nullptr};
        mpv_command_async(m_handle, 0, args);
    }
}

void MpvPlayer::seekTo(double seconds)
{
    const QByteArray target = QByteArray::number(seconds, 'f', 1);
    const char *args[] = {"seek", target.constData(), "absolute", nullptr};
    mpv_command_async(m_handle, 0, args);
}

void MpvPlayer::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY: {
        // Commands sent with id 0 want no answer, and another number belongs to a load since
        // replaced.
        if (event.reply_userdata == 0 || event.reply_userdata != m_load)
            return;
        if (event.error < 0) {
            // No file will follow a refused command, so the end is recorded here; clearing m_load
            // makes later events pass unheard.
            m_pendingEnd = PendingEnd{m_load, MPV_END_FILE_REASON_ERROR, event.error};
            m_load = 0;
            return;
        }
        const mpv_node &result = static_cast<const mpv_event_command *>(event.data)->result;
        if (result.format == MPV_FORMAT_NODE_MAP) {
            for (int i = 0; i < result.u.list->num; ++i)
                if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0)
                    m_entry = result.u.list->values[i].u.int64;
        }
        // The start event may come before this reply. If entry 7 started first, m_unclaimedStart
        // is 7 and the reply naming 7 makes the load active now; otherwise the start event does
        // so.
        m_active = m_entry >= 0 && m_entry == m_unclaimedStart;
        return;
    }
    case MPV_EVENT_START_FILE: {
        const qint64 entry =
            static_cast<const mpv_event_start_file *>(event.data)->playlist_entry_id;
        if (m_load != 0 && entry == m_entry)
            m_active = true;
        else if (m_load != 0 && m_entry < 0)
            m_unclaimedStart = entry;
        return;
    }
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        // Replacing a file also ends the old one; its entry differs from the current one, so that
        // end is not taken for this load's.
        if (m_load == 0 || end->playlist_entry_id != m_entry)
            return;
        m_active = false;
        // The load keeps its number while its entry moves on: if entry 7 expands into 8, 9 and 10,
        // m_entry becomes 8 and the load is active again when 8 starts.
        if (end->reason == MPV_END_FILE_REASON_REDIRECT && end->playlist_insert_num_entries > 0) {
            m_entry = end->playlist_insert_id; // mpv expanded a playlist: its first entry follows
            return;
        }
        m_pendingEnd = PendingEnd{m_load, end->reason, end->error};
        return;
    }
    case MPV_EVENT_FILE_LOADED:
        if (m_active)
            emit opened(m_load);
        return;
    case MPV_EVENT_PROPERTY_CHANGE:
        // Changes outside an active file are dropped, so that values left from the previous file
        // are not reported under the new load's number.
        if (m_active)
            handleProperty(event);
        return;
    case MPV_EVENT_LOG_MESSAGE: {
        // A refused load has already cleared m_load, so its messages are credited through the
        // pending end; with neither, the message is dropped.
        const quint64 load = m_load != 0 ? m_load : m_pendingEnd ? m_pendingEnd->load : 0;
        if (load != 0) {
            const auto *message = static_cast<const mpv_event_log_message *>(event.data);
            emit errorLogged(load, QString::fromUtf8(message->prefix) + QStringLiteral(": ") +
                                       QString::fromUtf8(message->text).trimmed());
        }
        return;
    }
    default:
        return;
    }
}

void MpvPlayer::handleProperty(const mpv_event &event)
{
    const auto *property = static_cast<const mpv_event_property *>(event.data);
    // mpv sends MPV_FORMAT_NONE without data when a property has no value, so data is read only
    // when present. Duration and size then become -1 and the title empty, while the audio time is
    // not reported.
    const bool present = property->format != MPV_FORMAT_NONE;
    switch (event.reply_userdata) {
    case AudioPts:
        if (present)
            emit audioTimeChanged(m_load, *static_cast<double *>(property->data));
        break;
    case Duration:
        emit durationChanged(m_load, present ? *static_cast<double *>(property->data) : -1.0);
        break;
    case Seekable:
        emit seekableChanged(m_load, present && *static_cast<int *>(property->data));
        break;
    case FileSize:
        emit sizeChanged(m_load, present ? *static_cast<qint64 *>(property->data) : -1);
        break;
    case PausedForCache:
        // The waiting flag and the percentage arrive as separate changes; each is remembered, so
        // that every signal carries both.
        m_waitingForCache = present && *static_cast<int *>(property->data);
        emit bufferingChanged(m_load, m_waitingForCache, m_cachePercent);
        break;
    case CacheBuffering:
        m_cachePercent = present ? int(*static_cast<qint64 *>(property->data)) : 0;
        emit bufferingChanged(m_load, m_waitingForCache, m_cachePercent);
        break;
    case Metadata:
        emit titleChanged(m_load, present ? titleFrom(*static_cast<mpv_node *>(property->data))
                                          : QString());
        break;
    }
}
