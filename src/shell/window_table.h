#pragma once
// The shell's one slot per window: each window exists at most once, created on first use.

#include "window_factory.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>

enum class WindowState { Absent, Hidden, Shown };

class WindowTable : public QObject {
    Q_OBJECT
public:
    WindowTable(EngineFactory &engines, WindowEvents &events);
    ~WindowTable() override;

    // Each creates the window, hidden, if its slot is empty; a failure means it could not be.
    Outcome load(WindowId window);
    Outcome show(WindowId window);
    Outcome hide(WindowId window);

    WindowState state(WindowId window) const;
    CatalogueWindow *window(WindowId window) const;

    // Destroys every window that still exists.
    void closeAll();
    // Takes every window that exists off the screen.
    void hideAll();

signals:
    // A window the listener closed is gone; its slot is Absent again.
    void windowDestroyed(WindowId window);

private:
    QPointer<CatalogueWindow> &slot(WindowId window);
    const QPointer<CatalogueWindow> &slot(WindowId window) const;

    EngineFactory &m_engines;
    WindowEvents &m_events;
    std::array<QPointer<CatalogueWindow>, 3> m_slots;
};
