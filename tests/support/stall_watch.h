#pragma once
// The longest the event loop went without running a 5 ms timer: what a blocking call on the
// thread shows as, for tests that run without a window. Time the thread only waited for a
// processor that other processes held is not counted.

#include "run_queue_wait.h"

#include <QElapsedTimer>
#include <QTimer>

class StallWatch {
public:
    StallWatch()
    {
        restart();
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 waited = runQueueWaitNs();
            const qint64 gap = m_clock.restart() - (waited - m_waited) / 1000000;
            m_waited = waited;
            m_longest = qMax(m_longest, gap);
        });
        m_timer.start();
    }
    qint64 longest() const { return m_longest; }
    void restart()
    {
        m_clock.start();
        m_waited = runQueueWaitNs();
        m_longest = 0;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    qint64 m_waited = 0;
};
