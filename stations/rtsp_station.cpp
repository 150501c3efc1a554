#include "rtsp_station.h"

#include "voice_signal.h"

#include <QRegularExpression>
#include <QUrl>

#include <gst/app/gstappsrc.h>
#include <gst/rtsp-server/rtsp-server.h>

namespace {

constexpr int RepeatSeconds = 6;
constexpr int ChunkMilliseconds = 100;

const char *const Pipeline = "( appsrc name=voice ! audioconvert ! audioresample"
                             " ! opusenc bitrate=48000 ! rtpopuspay name=pay0 pt=96 )";

// One client's playback: the voice and how far it has got.
struct Playback {
    std::shared_ptr<const RtspVoice> voice;
    VoiceSignal signal;
    qint64 total; // samples to play, or -1 for ever
};

void needData(GstAppSrc *src, guint, gpointer data)
{
    auto *playback = static_cast<Playback *>(data);
    const int rate = playback->signal.rate();
    qint64 count = qint64(rate) * ChunkMilliseconds / 1000;
    if (playback->total >= 0)
        count = qMin(count, playback->total - playback->signal.position());
    if (count <= 0) {
        gst_app_src_end_of_stream(src);
        return;
    }
    const qint64 start = playback->signal.position();
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, gsize(count * 2), nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    playback->signal.render(reinterpret_cast<int16_t *>(map.data), int(count));
    gst_buffer_unmap(buffer, &map);
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(guint64(start), GST_SECOND, guint64(rate));
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(guint64(count), GST_SECOND, guint64(rate));
    gst_app_src_push_buffer(src, buffer);
}

void deletePlayback(gpointer data)
{
    delete static_cast<Playback *>(data);
}

void configureMedia(GstRTSPMediaFactory *, GstRTSPMedia *media, gpointer data)
{
    const auto &voice = *static_cast<std::shared_ptr<const RtspVoice> *>(data);
    GstElement *pipeline = gst_rtsp_media_get_element(media);
    GstElement *src = gst_bin_get_by_name_recurse_up(GST_BIN(pipeline), "voice");
    const qint64 total = voice->endless ? -1 : qint64(voice->seconds) * voice->speech.rate;
    auto *playback =
        new Playback{voice, VoiceSignal(voice->speech, voice->toneHz, RepeatSeconds), total};
    GstCaps *caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate",
                                        G_TYPE_INT, voice->speech.rate, "channels", G_TYPE_INT, 1,
                                        "layout", G_TYPE_STRING, "interleaved", nullptr);
    g_object_set(src, "format", GST_FORMAT_TIME, "caps", caps, nullptr);
    gst_caps_unref(caps);
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = needData;
    // The playback lives as long as its source element, whose thread is the only reader.
    gst_app_src_set_callbacks(GST_APP_SRC(src), &callbacks, playback, deletePlayback);
    gst_object_unref(src);
    gst_object_unref(pipeline);
}

void deleteVoice(gpointer data, GClosure *)
{
    delete static_cast<std::shared_ptr<const RtspVoice> *>(data);
}

const QByteArray DefaultSessionName = "s=Session streamed with GStreamer\r\n";

using Descriptions = std::shared_ptr<const QHash<QByteArray, RtspDescription>>;

void deleteDescriptions(gpointer data, GClosure *)
{
    delete static_cast<Descriptions *>(data);
}

// The server names every session alike; players show that name as the stream's title, so
// each description gets its station's own. A song tells its length as real servers do, in the
// description's range: a player then knows it for a clip with an end, where a broadcast tells
// none and what a player has cached of it grows while it plays.
void describeSession(GstRTSPClient *, GstRTSPContext *context, GstRTSPMessage *response,
                     gpointer descriptions)
{
    if (!context || !context->uri || !context->uri->abspath)
        return;
    const auto &byPath = **static_cast<const Descriptions *>(descriptions);
    const auto found = byPath.constFind(QByteArray(context->uri->abspath));
    guint8 *data = nullptr;
    guint size = 0;
    if (found == byPath.cend() ||
        gst_rtsp_message_get_body(response, &data, &size) != GST_RTSP_OK || !data)
        return;
    QByteArray body(reinterpret_cast<const char *>(data), int(size));
    if (!body.contains(DefaultSessionName))
        return;
    QByteArray session = "s=" + found->title + "\r\n";
    if (found->seconds > 0)
        session += "a=range:npt=0-" + QByteArray::number(found->seconds) + "\r\n";
    // The server's own range, at session and media level, would say what it knows: nothing.
    static const QRegularExpression range(QStringLiteral("a=range:[^\r\n]*\r\n"));
    body = QString::fromLatin1(body).remove(range).toLatin1();
    body.replace(DefaultSessionName, session);
    gst_rtsp_message_set_body(response, reinterpret_cast<const guint8 *>(body.constData()),
                              guint(body.size()));
    gst_rtsp_message_remove_header(response, GST_RTSP_HDR_CONTENT_LENGTH, -1);
    gst_rtsp_message_add_header(response, GST_RTSP_HDR_CONTENT_LENGTH,
                                QByteArray::number(body.size()).constData());
}

void clientConnected(GstRTSPServer *, GstRTSPClient *client, gpointer descriptions)
{
    // The handler keeps its own share of the names: it is called on the client's streaming
    // threads too, and a client can still be sending while the station goes away.
    g_signal_connect_data(client, "send-message", G_CALLBACK(describeSession),
                          new Descriptions(*static_cast<const Descriptions *>(descriptions)),
                          deleteDescriptions, GConnectFlags(0));
}

GstRTSPFilterResult closeClient(GstRTSPServer *, GstRTSPClient *, gpointer)
{
    return GST_RTSP_FILTER_REMOVE;
}

} // namespace

RtspStation::RtspStation(const QString &host, int port)
    : m_host(host), m_port(port), m_server(gst_rtsp_server_new())
{
    gst_rtsp_server_set_address(m_server, host.toUtf8().constData());
    gst_rtsp_server_set_service(m_server, QByteArray::number(port).constData());
    // Clients connect on the main context only, while this station exists.
    g_signal_connect_data(m_server, "client-connected", G_CALLBACK(clientConnected),
                          new Descriptions(m_descriptions), deleteDescriptions, GConnectFlags(0));
}

RtspStation::~RtspStation()
{
    if (m_source)
        g_source_remove(m_source);
    // No new clients from here; the connected ones are closed before the server goes.
    g_list_free_full(gst_rtsp_server_client_filter(m_server, closeClient, nullptr), g_object_unref);
    GstRTSPSessionPool *pool = gst_rtsp_server_get_session_pool(m_server);
    gst_rtsp_session_pool_cleanup(pool);
    g_object_unref(pool);
    g_object_unref(m_server);
}

void RtspStation::mount(const QByteArray &path, std::shared_ptr<const RtspVoice> voice)
{
    GstRTSPMountPoints *mounts = gst_rtsp_server_get_mount_points(m_server);
    // FFmpeg asks for the raw UTF-8 path; other clients percent-encode it.
    QList<QByteArray> paths{path};
    const QByteArray encoded = QUrl::toPercentEncoding(QString::fromUtf8(path), "/:");
    if (encoded != path)
        paths << encoded;
    for (const QByteArray &p : paths) {
        GstRTSPMediaFactory *factory = gst_rtsp_media_factory_new();
        gst_rtsp_media_factory_set_launch(factory, Pipeline);
        QByteArray title = voice->title.toUtf8();
        m_descriptions->insert(
            p, {title.replace('\r', ' ').replace('\n', ' '), voice->endless ? 0 : voice->seconds});
        g_signal_connect_data(factory, "media-configure", G_CALLBACK(configureMedia),
                              new std::shared_ptr<const RtspVoice>(voice), deleteVoice,
                              GConnectFlags(0));
        gst_rtsp_mount_points_add_factory(mounts, p.constData(), factory);
    }
    g_object_unref(mounts);
}

bool RtspStation::listen(QString *error)
{
    GError *gerror = nullptr;
    GSource *source = gst_rtsp_server_create_source(m_server, nullptr, &gerror);
    if (!source) {
        *error = QStringLiteral("cannot listen on rtsp://%1:%2: %3")
                     .arg(m_host)
                     .arg(m_port)
                     .arg(QString::fromUtf8(gerror ? gerror->message : "unknown error"));
        g_clear_error(&gerror);
        return false;
    }
    m_source = g_source_attach(source, nullptr);
    g_source_unref(source);
    return true;
}
