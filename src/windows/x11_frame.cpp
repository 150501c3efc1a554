#include "x11_frame.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <typename Type> using Reply = std::unique_ptr<Type, FreeReply>;

xcb_connection_t *connection()
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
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
    if (!reply || reply->format != 32)
        return {};
    const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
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
    return QMargins(int(frame[0]), int(frame[2]), int(frame[1]), int(frame[3]));
}

class FrameWatch final : public QAbstractNativeEventFilter {
public:
    FrameWatch()
    {
        xcb_connection_t *c = connection();
        m_allowedActions = atom(c, "_NET_WM_ALLOWED_ACTIONS");
        m_frameExtents = atom(c, "_NET_FRAME_EXTENTS");
        m_maximiseActions = {atom(c, "_NET_WM_ACTION_MAXIMIZE_HORZ"),
                             atom(c, "_NET_WM_ACTION_MAXIMIZE_VERT")};
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if (type != "xcb_generic_event_t" || (event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (change->atom != m_allowedActions && change->atom != m_frameExtents)
            return false;
        x11frame::Listener *listener = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->internalWinId() == change->window)
                listener = dynamic_cast<x11frame::Listener *>(window);
        if (!listener)
            return false;
        const std::vector<uint32_t> value =
            values(connection(), change->window, change->atom,
                   change->atom == m_frameExtents ? xcb_atom_t(XCB_ATOM_CARDINAL)
                                                  : xcb_atom_t(XCB_ATOM_ATOM));
        if (change->atom == m_frameExtents)
            listener->frameChanged(marginsOf(value));
        else if (holds(value, m_maximiseActions[0]) || holds(value, m_maximiseActions[1]))
            listener->maximiseOffered();
        return false;
    }

private:
    xcb_atom_t m_allowedActions;
    xcb_atom_t m_frameExtents;
    std::array<xcb_atom_t, 2> m_maximiseActions;
};

} // namespace

namespace x11frame {

QMargins expectedFrame(QWidget *window, int waitMs)
{
    xcb_connection_t *c = connection();
    if (!c)
        return {};
    const xcb_window_t root = rootOf(c);
    const xcb_atom_t request = atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    if (!holds(values(c, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM), request))
        return {};
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = request;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    // The manager answers within a millisecond or two: each look is a round trip to the server.
    const xcb_atom_t extents = atom(c, "_NET_FRAME_EXTENTS");
    QElapsedTimer waited;
    waited.start();
    do {
        const QMargins frame = marginsOf(values(c, message.window, extents, XCB_ATOM_CARDINAL));
        if (!frame.isNull())
            return frame;
        QThread::usleep(200);
    } while (waited.elapsed() < waitMs);
    return {};
}

void listen()
{
    static FrameWatch *watch = nullptr;
    if (watch || !connection())
        return;
    watch = new FrameWatch;
    qApp->installNativeEventFilter(watch);
}

} // namespace x11frame
