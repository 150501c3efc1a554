/*
 * Observes and drives windows through an X connection separate from the toolkit's. The constructor
 * subscribes to events about the root's children; they queue up until history() drains them into a
 * log and a list of mapped windows, which mappedWindow() then searches. Property and geometry
 * queries block for the server's reply and turn a failed one into an empty or zero result.
 * Requests go out as client messages whose effect is not awaited, so a caller has to poll for it.
 * The queries and requests need an open connection, so isOpen() comes first.
 */
#include "x11_display.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb allocates replies and events with malloc, so they must be released with free, not delete. A
// null reply is held as an empty pointer, which callers test for.
template <typename Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> Owned<Reply> own(Reply *reply)
{
    return Owned<Reply>(reply, &std::free);
}

} // namespace

X11Display::X11Display()
{
    // xcb_connect returns an object even on failure, and that too must be disconnected. The member
    // stays null then, which is what isOpen() reports.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    // Points into the connection's own setup data, so it is valid only until the disconnect and is
    // not freed separately.
    m_screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, m_screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
}

X11Display::~X11Display()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

QSize X11Display::screenSize() const
{
    return QSize(m_screen->width_in_pixels, m_screen->height_in_pixels);
}

const QStringList &X11Display::history()
{
    // title() makes round trips inside this loop; events that arrive meanwhile are queued and
    // picked up by a later pass.
    while (auto event = own(xcb_poll_for_event(m_connection))) {
        // The top bit marks events sent by another client; masking it treats those like the
        // server's own.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY) {
            const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event.get());
            if (map->event != m_screen->root || map->override_redirect)
                continue;
            // The title is kept from this moment because the window may be gone by the time its
            // unmap is logged.
            const QString name = title(map->window);
            m_mapped.append({map->window, name});
            m_history << QStringLiteral("map ") + name;
        } else if (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) {
            const xcb_window_t window =
                type == XCB_UNMAP_NOTIFY
                    ? reinterpret_cast<xcb_unmap_notify_event_t *>(event.get())->window
                    : reinterpret_cast<xcb_destroy_notify_event_t *>(event.get())->window;
            // An unmap followed by a destroy is logged once: the first removes the entry, so the
            // second finds none. Windows skipped at mapping are passed over here too.
            for (qsizetype i = 0; i < m_mapped.size(); ++i)
                if (m_mapped[i].first == window) {
                    m_history << QStringLiteral("unmap ") + m_mapped[i].second;
                    m_mapped.removeAt(i);
                    break;
                }
        }
    }
    return m_history;
}

xcb_window_t X11Display::mappedWindow(const QString &title)
{
    // Takes in pending events first, otherwise the list could be out of date.
    history();
    for (const auto &[window, name] : m_mapped)
        if (name == title)
            return window;
    return 0;
}

xcb_atom_t X11Display::atom(const char *name)
{
    auto reply = own(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QString X11Display::title(xcb_window_t window)
{
    // The length limit counts 32-bit units, so up to 4096 bytes are read. A missing property gives
    // an empty title.
    auto reply =
        own(xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, window, atom("_NET_WM_NAME"),
                                                    atom("UTF8_STRING"), 0, 1024),
                                   nullptr));
    if (!reply)
        return {};
    return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
}

QStringList X11Display::atoms(xcb_window_t window, const char *property)
{
    auto reply = own(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, window, atom(property), XCB_ATOM_ATOM, 0, 64), nullptr));
    QStringList names;
    // A property that does not exist comes back with format 0.
    if (!reply || reply->format != 32)
        return names;
    const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes hold 3 atoms.
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i) {
        auto name = own(xcb_get_atom_name_reply(
            m_connection, xcb_get_atom_name(m_connection, values[i]), nullptr));
        if (name)
            names << QString::fromLatin1(xcb_get_atom_name_name(name.get()),
                                         xcb_get_atom_name_name_length(name.get()));
    }
    return names;
}

xcb_window_t X11Display::rootProperty(const char *property)
{
    auto reply = own(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, m_screen->root, atom(property), XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) != 4)
        return 0;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
}

QRect X11Display::frameGeometry(xcb_window_t window)
{
    // Climbs until the parent is the root. A window that was not reparented stops at once and is
    // its own frame; one destroyed on the way gives a null rectangle.
    for (;;) {
        auto tree =
            own(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        if (!tree)
            return {};
        if (tree->parent == tree->root)
            break;
        window = tree->parent;
    }
    auto geometry =
        own(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    if (!geometry)
        return {};
    // X leaves the border out of width and height: 400 wide with a border of 1 gives 402.
    const int border = geometry->border_width;
    return QRect(geometry->x, geometry->y, geometry->width + 2 * border,
                 geometry->height + 2 * border);
}

void X11Display::sendToRoot(xcb_window_t window, xcb_atom_t type, const uint32_t (&data)[5])
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    for (int i = 0; i < 5; ++i)
        message.data.data32[i] = data[i];
    // The redirect mask reaches the window manager, which holds that selection on the root. This
    // connection selects the notify mask, so it receives a copy too, which history() ignores.
    xcb_send_event(m_connection, 0, m_screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(m_connection);
}

void X11Display::requestClose(xcb_window_t window)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty mask the event goes to the client that created the window, so no window
    // manager is needed.
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(m_connection);
}

void X11Display::requestStates(xcb_window_t window, const char *first, const char *second)
{
    constexpr uint32_t Add = 1, FromPager = 2;
    // A state left out is sent as 0, meaning no second property to change.
    sendToRoot(window, atom("_NET_WM_STATE"),
               {Add, atom(first), second ? atom(second) : 0, FromPager, 0});
}
