#include "output_buffer_choice.h"

#include "mpv_library.h"

#include <QByteArray>
#include <QUrl>

#include <utility>

namespace {

// Reply ids of this choice's own requests: a tag no load id or clock reading reaches.
constexpr std::uint64_t Tag = std::uint64_t(0x4f42) << 48;
enum Request : std::uint64_t { PathReading, SizeReading, Reloaded };

} // namespace

void OutputBufferChoice::attach(mpv_handle *handle)
{
    char *output = libmpv().get_property_string(handle, "options/ao");
    const bool systemOutput = output && (*output == '\0' || qstrcmp(output, "pulse") == 0);
    libmpv().free(output);
    if (!systemOutput)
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
        m_stream = {};
        m_stream.openMs = m_opening.isValid() ? int(m_opening.elapsed()) : QuickOpenMs + 1;
        libmpv().get_property_async(m_handle, Tag | PathReading, "path", MPV_FORMAT_STRING);
        libmpv().get_property_async(m_handle, Tag | SizeReading, "file-size", MPV_FORMAT_INT64);
        return true;
    }
    const bool ours = (event.reply_userdata & ~std::uint64_t(0xff)) == Tag;
    if (event.event_id == MPV_EVENT_GET_PROPERTY_REPLY && ours) {
        read(event);
        return true;
    }
    if (event.event_id == MPV_EVENT_COMMAND_REPLY && ours) {
        carryOn();
        return true;
    }
    return false;
}

void OutputBufferChoice::read(const mpv_event &event)
{
    const auto *property = static_cast<const mpv_event_property *>(event.data);
    const bool present = event.error >= 0 && property->format != MPV_FORMAT_NONE;
    switch (event.reply_userdata & 0xff) {
    case PathReading:
        if (present && property->format == MPV_FORMAT_STRING)
            m_stream.scheme =
                QUrl(QString::fromUtf8(*static_cast<char **>(property->data))).scheme().toLower();
        return;
    case SizeReading:
        m_stream.hasLength = present && *static_cast<std::int64_t *>(property->data) > 0;
        decide();
        return;
    }
}

void OutputBufferChoice::decide()
{
    const int wanted = outputBufferMs(arrivalOf(m_stream));
    if (wanted == m_bufferMs) {
        carryOn();
        return;
    }
    m_bufferMs = wanted;
    // The output left from the load before is made again with the new buffer; with none,
    // ao-reload does nothing and the new output reads the option.
    const QByteArray value = QByteArray::number(wanted);
    const char *set[] = {"set", "pulse-buffer", value.constData(), nullptr};
    libmpv().command_async(m_handle, 0, set);
    const char *reload[] = {"ao-reload", nullptr};
    libmpv().command_async(m_handle, Tag | Reloaded, reload);
}

void OutputBufferChoice::carryOn()
{
    if (const std::optional<std::uint64_t> hook = std::exchange(m_hook, std::nullopt))
        libmpv().hook_continue(m_handle, *hook);
}
