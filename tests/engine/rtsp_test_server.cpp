// GLib before Qt: GLib's headers use "signals" as a name, which Qt defines as a keyword.
#include <gst/rtsp-server/rtsp-server.h>

#include "rtsp_test_server.h"

RtspTestServer::RtspTestServer()
{
    gst_init(nullptr, nullptr);
    m_server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(m_server, "127.0.0.1");
}

RtspTestServer::~RtspTestServer()
{
    // An attached source stays in GLib's main context until it is removed; 0 means that none was
    // attached.
    if (m_source)
        g_source_remove(m_source);
    g_object_unref(m_server);
}

void RtspTestServer::mountTone(const QByteArray &path, int hz)
{
    mountPipeline(path,
                  QByteArrayLiteral("audiotestsrc is-live=true wave=sine freq=") +
                      QByteArray::number(hz) +
                      " ! audioconvert ! audioresample ! opusenc ! rtpopuspay name=pay0 pt=96");
}

void RtspTestServer::mountPipeline(const QByteArray &path, const QByteArray &launch)
{
    GstRTSPMediaFactory *factory = gst_rtsp_media_factory_new();
    // The parentheses make the description a bin, the form the factory expects.
    gst_rtsp_media_factory_set_launch(factory, ("( " + launch + " )").constData());
    // This call returns a reference of its own, released below. Adding the factory hands over its
    // ownership, so it is not released here.
    GstRTSPMountPoints *mounts = gst_rtsp_server_get_mount_points(m_server);
    gst_rtsp_mount_points_add_factory(mounts, path.constData(), factory);
    g_object_unref(mounts);
}

bool RtspTestServer::listen(quint16 port)
{
    // The port must be set before attaching, which binds it; attaching returns 0 on failure.
    gst_rtsp_server_set_service(m_server, QByteArray::number(port).constData());
    m_source = gst_rtsp_server_attach(m_server, nullptr);
    return m_source != 0;
}

quint16 RtspTestServer::port() const
{
    // Asks for the port really bound, since listen(0) leaves the choice to the system.
    return quint16(gst_rtsp_server_get_bound_port(m_server));
}
