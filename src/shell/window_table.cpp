/*
 * Keeps each window in a QPointer slot that empties itself when the window is destroyed, so the
 * slot alone tells whether the window exists. load() fills an empty slot, and show() and hide() go
 * through it first.
 */
#include "window_table.h"

WindowTable::WindowTable(EngineFactory &engines, WindowEvents &events)
    : m_engines(engines), m_events(events)
{
}

WindowTable::~WindowTable()
{
    // A QPointer does not own its window, so each is deleted here; deleting null does nothing.
    for (QPointer<CatalogueWindow> &window : m_slots)
        delete window.data();
}

QPointer<CatalogueWindow> &WindowTable::slot(WindowId window)
{
    // The enum value is the index, so it must stay within 0 to 2.
    return m_slots[static_cast<std::size_t>(window)];
}

const QPointer<CatalogueWindow> &WindowTable::slot(WindowId window) const
{
    return m_slots[static_cast<std::size_t>(window)];
}

Outcome WindowTable::load(WindowId window)
{
    if (slot(window))
        return {};
    WindowCreation created = createWindow(window, m_engines, m_events);
    if (auto *failure = std::get_if<Failure>(&created))
        return *failure;
    CatalogueWindow *made = std::get<std::unique_ptr<CatalogueWindow>>(created).release();
    slot(window) = made;
    // Qt clears QPointers before it emits destroyed, so state() already says Absent when
    // windowDestroyed arrives.
    connect(made, &QObject::destroyed, this, [this, window] { emit windowDestroyed(window); });
    return {};
}

Outcome WindowTable::show(WindowId window)
{
    if (Outcome failure = load(window))
        return failure;
    CatalogueWindow *shown = slot(window);
    shown->show();
    shown->raise();
    shown->activateWindow();
    return {};
}

Outcome WindowTable::hide(WindowId window)
{
    // Hiding an absent window creates it: switching from radio to video also leaves a hidden album
    // window behind.
    if (Outcome failure = load(window))
        return failure;
    slot(window)->hide();
    return {};
}

WindowState WindowTable::state(WindowId window) const
{
    const CatalogueWindow *existing = slot(window);
    if (!existing)
        return WindowState::Absent;
    return existing->isVisible() ? WindowState::Shown : WindowState::Hidden;
}

CatalogueWindow *WindowTable::window(WindowId window) const
{
    return slot(window);
}

void WindowTable::closeAll()
{
    for (QPointer<CatalogueWindow> &window : m_slots)
        delete window.data();
}

void WindowTable::hideAll()
{
    for (QPointer<CatalogueWindow> &window : m_slots)
        if (window)
            window->hide();
}
