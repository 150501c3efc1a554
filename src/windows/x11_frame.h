#pragma once
// What an X11 window manager tells a window about its frame, asked before the window is mapped.
// Does nothing on other platforms.

#include <QMargins>

class QWidget;

namespace x11frame {

// The frame the window manager will put around window (a top-level whose native window exists):
// asked with _NET_REQUEST_FRAME_EXTENTS and waited for at most waitMs; none without a manager
// that answers.
QMargins expectedFrame(QWidget *window, int waitMs);

// Whether a window manager runs that tells a window its frame before mapping it.
bool managerFrames();

} // namespace x11frame
