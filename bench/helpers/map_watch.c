/* Prints "seconds window" (CLOCK_MONOTONIC) for every top-level window mapped on the display,
 * so the benchmark can time a program from exec to its window appearing. Prints "ready" first. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <xcb/xcb.h>

int main(void)
{
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "map-watch: cannot reach the display\n");
        return 1;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    printf("ready\n");
    fflush(stdout);
    xcb_generic_event_t *event;
    while ((event = xcb_wait_for_event(c))) {
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const xcb_map_notify_event_t *map = (const xcb_map_notify_event_t *)event;
            if (!map->override_redirect) {
                struct timespec now;
                clock_gettime(CLOCK_MONOTONIC, &now);
                printf("%.6f %u\n", now.tv_sec + now.tv_nsec / 1e9, map->window);
                fflush(stdout);
            }
        }
        free(event);
    }
    return 0;
}
