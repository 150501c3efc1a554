/*
 * Asks the X11 window manager over xcb how large a frame it will put around a window.
 * expectedFrame first checks through managerFrames that the manager advertises the request, sends
 * it to the root window, then polls the window's extents property until it holds a frame or the
 * time is up. The property and atom reads block for a round trip to the server. Without a
 * connection or an answer the result is null margins.
 */
#include "x11_frame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// xcb hands out replies allocated with malloc and leaves them to the caller, so they need free
// rather than delete.
struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <typename Type> using Reply = std::unique_ptr<Type, FreeReply>;

xcb_connection_t *connection()
{
    // Null when the application runs on another platform plugin. managerFrames tests for that, and
    // expectedFrame relies on its test.
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    // The 0 lets the server create a name it does not know yet, so NONE is left for a failed
    // request.
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t rootOf(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The 32-bit values of a property, up to 64.
std::vector<uint32_t> values(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property,
                             xcb_atom_t type)
{
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 64), nullptr));
    // A property that is not set comes back with format 0.
    if (!reply || reply->format != 32)
        return {};
    const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    // The length is in bytes, four to a value.
    return std::vector<uint32_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

bool holds(const std::vector<uint32_t> &list, xcb_atom_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

QMargins marginsOf(const std::vector<uint32_t> &frame) // left, right, top, bottom
{
    if (frame.size() != 4)
        return {};
    // QMargins takes left, top, right, bottom, so the middle two swap: 1, 2, 24, 3 becomes (1, 24,
    // 2, 3).
    return QMargins(int(frame[0]), int(frame[2]), int(frame[1]), int(frame[3]));
}

} // namespace

namespace x11frame {

bool managerFrames()
{
    xcb_connection_t *c = connection();
    return c && holds(values(c, rootOf(c), atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM),
                      atom(c, "_NET_REQUEST_FRAME_EXTENTS"));
}

QMargins expectedFrame(QWidget *window, int waitMs)
{
    if (!managerFrames())
        return {};
    xcb_connection_t *c = connection();
    const xcb_window_t root = rootOf(c);
    const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = request;
    // These masks on the root window are the ones a window manager selects, so the event reaches
    // it.
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    // The manager answers within a millisecond or two: each look is a round trip to the server.
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
    QElapsedTimer waited;
    waited.start();
    // Looks at least once, even when waitMs is 0. Margins of all zeros count as no answer yet.
    do {
        const QMargins frame = marginsOf(values(c, message.window, extents, XCB_ATOM_CARDINAL));
        if (!frame.isNull()) {
            // The manager counts device pixels; the window is placed in Qt's logical ones.
            const qreal ratio = window->devicePixelRatioF();
            // At a ratio of 2, a top edge of 48 device pixels becomes 24.
            return QMargins(qRound(frame.left() / ratio), qRound(frame.top() / ratio),
                            qRound(frame.right() / ratio), qRound(frame.bottom() / ratio));
        }
        QThread::usleep(200);
    } while (waited.elapsed() < waitMs);
    return {};
}

} // namespace x11frame
