/*
 * Measures how long the GUI thread is kept busy, in two independent ways. TimedApplication times
 * each outermost event as it is delivered and keeps the longest, while GuiWatch runs a short timer
 * on its own thread and notes how late it fires. start() clears both records, and stop() copies
 * the event figures out of the application, so they read as zero until then.
 */
#include "gui_watch.h"

#include "run_queue_wait.h"

#include <QFile>
#include <QThread>

#include <unistd.h>

namespace {
constexpr int HeartbeatMs = 5;
constexpr int BeatsPerMemorySample = 10;

// Null under a plain QApplication; the event figures then stay zero and empty, while the heartbeat
// still works.
TimedApplication *timedApplication()
{
    return dynamic_cast<TimedApplication *>(QCoreApplication::instance());
}
} // namespace

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field counts resident pages: 2560 pages of 4096 bytes make 10485760 bytes, or 10
    // MiB.
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

TimedApplication::TimedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TimedApplication::notify(QObject *receiver, QEvent *event)
{
    // Other threads' event loops come through here too: only the GUI thread is timed.
    if (m_depth > 0 || QThread::currentThread() != thread())
        return QApplication::notify(receiver, event);
    // While this is non-zero, events sent from inside a handler or by a nested event loop pass
    // straight through, so their time counts towards the outer event.
    ++m_depth;
    const char *receiverClass = receiver->metaObject()->className();
    // Time spent waiting for a processor that other processes held is not the handler's.
    const qint64 waitedBefore = runQueueWaitNs();
    QElapsedTimer clock;
    clock.start();
    const bool handled = QApplication::notify(receiver, event);
    const qint64 spent = clock.nsecsElapsed() - (runQueueWaitNs() - waitedBefore);
    --m_depth;
    if (spent > m_longestNs) {
        m_longestNs = spent;
        // The receiver may be gone by now; its class name is static.
        m_longestName =
            QStringLiteral("%1 to %2").arg(int(event->type())).arg(QLatin1String(receiverClass));
    }
    return handled;
}

void TimedApplication::resetLongest()
{
    m_longestNs = 0;
    m_longestName.clear();
}

GuiWatch::GuiWatch(QObject *parent) : QObject(parent)
{
    m_heartbeat.setTimerType(Qt::PreciseTimer);
    m_heartbeat.setInterval(HeartbeatMs);
    connect(&m_heartbeat, &QTimer::timeout, this, &GuiWatch::beat);
}

void GuiWatch::start()
{
    m_longestGapMs = m_longestGapAtMs = m_longestEventMs = 0;
    m_longestEventName.clear();
    m_beats = 0;
    m_startResident = m_peakResident = residentBytes();
    if (TimedApplication *app = timedApplication())
        app->resetLongest();
    m_clock.start();
    m_lastBeatMs = 0;
    m_heartbeat.start();
}

void GuiWatch::stop()
{
    beat(); // the time since the last beat counts too
    m_heartbeat.stop();
    if (TimedApplication *app = timedApplication()) {
        m_longestEventMs = app->longestEventMs();
        m_longestEventName = app->longestEventName();
    }
}

void GuiWatch::beat()
{
    const qint64 now = m_clock.elapsed();
    // Only lateness counts: beats at 100 ms and 130 ms give 130 - 100 - 5 = 25 ms.
    if (now - m_lastBeatMs - HeartbeatMs > m_longestGapMs) {
        m_longestGapMs = now - m_lastBeatMs - HeartbeatMs;
        m_longestGapAtMs = now;
    }
    m_lastBeatMs = now;
    // Every tenth beat, about 50 ms apart when nothing stalls, so a shorter peak can be missed.
    if (++m_beats % BeatsPerMemorySample == 0)
        m_peakResident = std::max(m_peakResident, residentBytes());
}
