#pragma once
// The longest the event loop went without running a 5 ms timer: what a blocking call on the
// thread shows as, for tests that run without a window.

#include <QElapsedTimer>
#include <QTimer>

class StallWatch {
public:
    StallWatch()
    {
        restart();
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = qMax(m_longest, m_clock.restart()); });
        m_timer.start();
    }
    qint64 longest() const { return m_longest; }
    void restart()
    {
        m_clock.start();
        m_longest = 0;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};
