// LD_PRELOAD shim for a program built on libmpv: notes the monotonic time at which the program
// receives mpv's first playback-restart event (sound has started) in $SONFEL_BENCH_MPV_LOG.
// Every call passes through unchanged; the program never knows.
#define _GNU_SOURCE
#include <mpv/client.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static atomic_flag g_noted = ATOMIC_FLAG_INIT;

static void noteSoundStarted(void)
{
    if (atomic_flag_test_and_set(&g_noted))
        return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char *path = getenv("SONFEL_BENCH_MPV_LOG");
    if (!path)
        return;
    char line[96];
    const int length = snprintf(line, sizeof line, "playback-restart %lld.%09ld\n",
                                (long long)now.tv_sec, now.tv_nsec);
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (write(fd, line, (size_t)length) < 0) {
    }
    close(fd);
}

mpv_event *mpv_wait_event(mpv_handle *ctx, double timeout)
{
    static mpv_event *(*real)(mpv_handle *, double);
    if (!real)
        real = (mpv_event * (*)(mpv_handle *, double)) dlsym(RTLD_NEXT, "mpv_wait_event");
    mpv_event *event = real(ctx, timeout);
    if (event && event->event_id == MPV_EVENT_PLAYBACK_RESTART)
        noteSoundStarted();
    return event;
}
