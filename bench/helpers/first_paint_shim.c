// LD_PRELOAD shim: notes the monotonic time of a program's first picture sent to the X server
// (Qt's raster backing store flush, or a GL buffer swap) in $SONFEL_BENCH_PAINT_LOG, then
// passes every call on unchanged. The same shim times the radio and the minimal Qt window.
// With SONFEL_BENCH_EXIT_AT_PAINT set the program ends there, so a profile covers start-up only.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef struct {
    unsigned int sequence;
} Cookie; // xcb_void_cookie_t

static atomic_flag g_noted = ATOMIC_FLAG_INIT;

static void noteFirstPaint(const char *how)
{
    if (atomic_flag_test_and_set(&g_noted))
        return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char *path = getenv("SONFEL_BENCH_PAINT_LOG");
    if (!path)
        return;
    char line[128];
    const int length =
        snprintf(line, sizeof line, "%s %lld.%09ld\n", how, (long long)now.tv_sec, now.tv_nsec);
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (write(fd, line, (size_t)length) < 0) {
    }
    close(fd);
    if (getenv("SONFEL_BENCH_EXIT_AT_PAINT"))
        _exit(0);
}

// The real function; a library that Qt loaded with a plugin is outside RTLD_NEXT's reach.
static void *next(const char *name, const char *library)
{
    void *function = dlsym(RTLD_NEXT, name);
    if (!function) {
        void *handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
        if (!handle)
            handle = dlopen(library, RTLD_LAZY);
        if (handle)
            function = dlsym(handle, name);
    }
    if (!function) {
        fprintf(stderr, "first_paint_shim: no %s\n", name);
        abort();
    }
    return function;
}

// The shim never changes an argument, so each wrapper takes the real call's arguments as they are.
#define FORWARD_XCB(name, library, params, args)                                                   \
    Cookie name params                                                                             \
    {                                                                                              \
        static Cookie(*real) params;                                                               \
        if (!real)                                                                                 \
            real = (Cookie(*) params)next(#name, library);                                         \
        noteFirstPaint(#name);                                                                     \
        return real args;                                                                          \
    }

#define PUT_IMAGE_PARAMS                                                                           \
    (void *c, uint8_t format, uint32_t drawable, uint32_t gc, uint16_t width, uint16_t height,     \
     int16_t x, int16_t y, uint8_t pad, uint8_t depth, uint32_t length, const uint8_t *data)
#define PUT_IMAGE_ARGS (c, format, drawable, gc, width, height, x, y, pad, depth, length, data)
FORWARD_XCB(xcb_put_image, "libxcb.so.1", PUT_IMAGE_PARAMS, PUT_IMAGE_ARGS)
FORWARD_XCB(xcb_put_image_checked, "libxcb.so.1", PUT_IMAGE_PARAMS, PUT_IMAGE_ARGS)

#define SHM_PUT_PARAMS                                                                             \
    (void *c, uint32_t drawable, uint32_t gc, uint16_t totalWidth, uint16_t totalHeight,           \
     uint16_t srcX, uint16_t srcY, uint16_t srcWidth, uint16_t srcHeight, int16_t dstX,            \
     int16_t dstY, uint8_t depth, uint8_t format, uint8_t sendEvent, uint32_t shmseg,              \
     uint32_t offset)
#define SHM_PUT_ARGS                                                                               \
    (c, drawable, gc, totalWidth, totalHeight, srcX, srcY, srcWidth, srcHeight, dstX, dstY, depth, \
     format, sendEvent, shmseg, offset)
FORWARD_XCB(xcb_shm_put_image, "libxcb-shm.so.0", SHM_PUT_PARAMS, SHM_PUT_ARGS)
FORWARD_XCB(xcb_shm_put_image_checked, "libxcb-shm.so.0", SHM_PUT_PARAMS, SHM_PUT_ARGS)

// A window composed through OpenGL shows its first picture with a buffer swap.
void glXSwapBuffers(void *display, unsigned long drawable)
{
    static void (*real)(void *, unsigned long);
    if (!real)
        real = (void (*)(void *, unsigned long))next("glXSwapBuffers", "libGLX.so.0");
    noteFirstPaint("glXSwapBuffers");
    real(display, drawable);
}

unsigned int eglSwapBuffers(void *display, void *surface)
{
    static unsigned int (*real)(void *, void *);
    if (!real)
        real = (unsigned int (*)(void *, void *))next("eglSwapBuffers", "libEGL.so.1");
    noteFirstPaint("eglSwapBuffers");
    return real(display, surface);
}
