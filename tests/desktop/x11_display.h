#pragma once
// A connection of the test's own to the X display: which top-level windows are mapped, their
// titles, frames and properties, and the requests a window manager or a user would send.

#include <QRect>
#include <QString>
#include <QStringList>

#include <xcb/xcb.h>

class X11Display {
public:
    X11Display();
    ~X11Display();
    X11Display(const X11Display &) = delete;
    X11Display &operator=(const X11Display &) = delete;

    bool isOpen() const { return m_connection != nullptr; }
    QSize screenSize() const;

    // Reads what has happened: "map <title>" and "unmap <title>" of the root's children, in
    // order (without a window manager these are the programs' top-level windows).
    const QStringList &history();
    // Starts the history afresh (a window still mapped stays known).
    void forgetHistory() { m_history.clear(); }
    // The mapped child of the root whose title this is, or 0.
    xcb_window_t mappedWindow(const QString &title);

    QString title(xcb_window_t window);
    // The atoms a property of window holds, by name.
    QStringList atoms(xcb_window_t window, const char *property);
    xcb_window_t rootProperty(const char *property);
    // The rectangle of window's outermost ancestor below the root: its frame, if it has one.
    QRect frameGeometry(xcb_window_t window);

    // As the title bar's close button: WM_DELETE_WINDOW.
    void requestClose(xcb_window_t window);
    // As a pager or wmctrl: ask the window manager to add _NET_WM_STATE states.
    void requestStates(xcb_window_t window, const char *first, const char *second = nullptr);

private:
    xcb_atom_t atom(const char *name);
    void sendToRoot(xcb_window_t window, xcb_atom_t type, const uint32_t (&data)[5]);

    xcb_connection_t *m_connection = nullptr;
    xcb_screen_t *m_screen = nullptr;
    QStringList m_history;
    QList<QPair<xcb_window_t, QString>> m_mapped;
};
