#include "shell.h"

#include "dispatch.h"

#include <QTimer>

namespace {
constexpr WindowId allWindows[] = {WindowId::RadioWindow, WindowId::VideoWindow,
                                   WindowId::AlbumWindow};
}

Shell::Shell(EngineFactory &engines, FailureReporter &reporter)
    : m_reporter(reporter), m_windows(engines, *this)
{
    // Looked at once the closed window is wholly gone.
    connect(&m_windows, &WindowTable::windowDestroyed, this, &Shell::windowClosed,
            Qt::QueuedConnection);
    // An engine whose player cannot be made after all means its window could not be created:
    // no window stays on the screen behind the message box.
    engines.setLateFailureHandler([this](const Failure &failure) {
        m_windows.hideAll();
        m_reporter.report(failure);
    });
}

bool Shell::start()
{
    Outcome failure = m_windows.load(WindowId::RadioWindow);
    if (!failure)
        failure = m_windows.show(WindowId::RadioWindow);
    if (failure)
        m_reporter.report(*failure);
    return !failure;
}

void Shell::itemChosen(WindowId window, const QString &key)
{
    handle(dispatchItem(m_windows, window, key));
}

void Shell::clipButtonPressed(WindowId window, ClipButton button)
{
    handle(dispatchClipButton(m_windows, window, button));
}

void Shell::handle(const Outcome &outcome)
{
    if (outcome)
        m_reporter.report(*outcome);
}

// Hidden windows cannot be reached once the last shown one is closed, and would go on
// sounding with nothing on the screen: they are closed with it, and the program ends.
void Shell::windowClosed()
{
    bool anyLeft = false;
    bool anyShown = false;
    for (WindowId window : allWindows) {
        anyLeft |= m_windows.state(window) != WindowState::Absent;
        anyShown |= m_windows.state(window) == WindowState::Shown;
    }
    if (anyLeft && !anyShown)
        m_windows.closeAll();
    if (!anyShown)
        emit finished();
}
