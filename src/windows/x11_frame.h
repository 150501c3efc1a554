#pragma once
// What an X11 window manager tells a window about its frame, asked before the window is mapped,
// and whether it lets the window be maximised. Does nothing on other platforms.

#include <QMargins>

class QWidget;

namespace x11frame {

// The frame the window manager will put around window (a top-level whose native window exists):
// asked with _NET_REQUEST_FRAME_EXTENTS and waited for at most waitMs; none without a manager
// that answers.
QMargins expectedFrame(QWidget *window, int waitMs);

// A top-level window told what the window manager does with it.
class Listener {
public:
    virtual ~Listener() = default;
    // The manager offers to maximise it (in _NET_WM_ALLOWED_ACTIONS), whatever its hints say.
    virtual void maximiseOffered() = 0;
    // The manager has changed the frame around it (_NET_FRAME_EXTENTS).
    virtual void frameChanged(const QMargins &frame) = 0;
};

// Tells every top-level window that is a Listener; once is enough for the program.
void listen();

} // namespace x11frame
