#include "output_buffer_choice.h"

#include "mpv_library.h"
#include "sound_server_output.h"

#include <QByteArray>
#include <QUrl>

#include <utility>

namespace {

// Reply ids of this choice's own requests: a tag no load id or clock reading reaches.
constexpr std::uint64_t Tag = std::uint64_t(0x4f42) << 48;
enum Request : std::uint64_t { Reloaded = 1 };

} // namespace

void OutputBufferChoice::attach(mpv_handle *handle)
{
    if (!playsToSoundServer(handle))
        return;
    m_handle = handle;
    libmpv().hook_add(handle, Tag, "on_preloaded", 0);
}

bool OutputBufferChoice::take(const mpv_event &event)
{
    if (!m_handle)
        return false;
    if (event.event_id == MPV_EVENT_START_FILE) {
        m_opening.start();
        return false; // the player's too
    }
    if (event.event_id == MPV_EVENT_HOOK && event.reply_userdata == Tag) {
        m_hook = static_cast<const mpv_event_hook *>(event.data)->id;
        OpenedStream stream;
        stream.openMs = m_opening.isValid() ? int(m_opening.elapsed()) : QuickOpenMs + 1;
        stream.scheme = QUrl(property("path")).scheme().toLower();
        stream.hasLength = property("file-size").toLongLong() > 0;
        decide(stream);
        return true;
    }
    if (event.event_id == MPV_EVENT_COMMAND_REPLY && event.reply_userdata == (Tag | Reloaded)) {
        carryOn();
        return true;
    }
    return false;
}

QString OutputBufferChoice::property(const char *name) const
{
    // mpv is parked in the hook and answers at once: no wait on a stream.
    char *value = libmpv().get_property_string(m_handle, name);
    const QString text = QString::fromUtf8(value);
    libmpv().free(value);
    return text;
}

void OutputBufferChoice::decide(const OpenedStream &stream)
{
    const int wanted = outputBufferMs(arrivalOf(stream));
    if (wanted == m_bufferMs) {
        carryOn();
        return;
    }
    m_bufferMs = wanted;
    libmpv().set_option_string(m_handle, "pulse-buffer", QByteArray::number(wanted).constData());
    if (property("current-ao").isEmpty()) {
        carryOn(); // the load's output is still to be made, and reads the new buffer
        return;
    }
    // The output left from the load before is made again with the new buffer.
    const char *reload[] = {"ao-reload", nullptr};
    libmpv().command_async(m_handle, Tag | Reloaded, reload);
}

void OutputBufferChoice::carryOn()
{
    if (const std::optional<std::uint64_t> hook = std::exchange(m_hook, std::nullopt))
        libmpv().hook_continue(m_handle, *hook);
}
