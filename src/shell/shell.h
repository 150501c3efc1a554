#pragma once
// Starts the system, owns its windows, and turns what the windows report into operations.

#include "failure_reporter.h"
#include "window_table.h"

class Shell final : public QObject, public WindowEvents {
    Q_OBJECT
public:
    Shell(EngineFactory &engines, FailureReporter &reporter);

    // Creates and shows the radio window; a failure has been reported when this returns false.
    bool start();

    WindowTable &windows() { return m_windows; }

    void itemChosen(WindowId window, const QString &key) override;
    void clipButtonPressed(WindowId window, ClipButton button) override;

signals:
    // No window is left: the program has nothing more to do.
    void finished();

private:
    void handle(const Outcome &outcome);
    void windowClosed();

    FailureReporter &m_reporter;
    WindowTable m_windows;
};
