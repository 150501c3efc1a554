// A real RTSP server in a process of its own, so that a test can stop it (SIGTERM, SIGKILL,
// SIGSTOP) and start it again: GStreamer's RTSP server library with one mount per argument.
// Usage: conformance-rtsp-peer PORT [--clip] /path=LAUNCH...  (LAUNCH: a gst-launch bin whose
// payloader is named pay0; --clip: the next mount is a clip, played for each listener from its
// start, where the others are one broadcast shared by every listener)

#include <glib-unix.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

GMainLoop *loop = nullptr;

gboolean quit(gpointer)
{
    g_main_loop_quit(loop);
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: conformance-rtsp-peer PORT [--clip] /path=LAUNCH...\n");
        return 2;
    }
    GstRTSPServer *server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server, "127.0.0.1");
    gst_rtsp_server_set_service(server, argv[1]);
    GstRTSPMountPoints *mounts = gst_rtsp_server_get_mount_points(server);
    bool shared = true;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--clip") == 0) {
            shared = false;
            continue;
        }
        const char *equals = std::strchr(argv[i], '=');
        if (!equals)
            return 2;
        gchar *path = g_strndup(argv[i], gsize(equals - argv[i]));
        GstRTSPMediaFactory *factory = gst_rtsp_media_factory_new();
        gst_rtsp_media_factory_set_launch(factory, equals + 1);
        // One broadcast for every listener; a clip is played for each from its start.
        gst_rtsp_media_factory_set_shared(factory, shared ? TRUE : FALSE);
        shared = true;
        gst_rtsp_mount_points_add_factory(mounts, path, factory);
        g_free(path);
    }
    g_object_unref(mounts);
    if (gst_rtsp_server_attach(server, nullptr) == 0) {
        std::fprintf(stderr, "conformance-rtsp-peer: cannot listen on %s\n", argv[1]);
        return 1;
    }
    loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, quit, nullptr);
    g_main_loop_run(loop);
    g_object_unref(server);
    return 0;
}
