#pragma once
// Watches the GUI thread while something happens. Two measures of its longest stall: the
// longest time it spent handling one event (what a blocking call in a handler shows as, less
// any time it only waited for a processor other processes held), and
// the longest gap of a 5 ms heartbeat timer beyond its interval (which the machine's load adds
// to). Also samples the process's resident memory as it goes.

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Resident memory of this process in bytes, from /proc/self/statm.
qint64 residentBytes();

inline double mebibytes(qint64 bytes)
{
    return bytes / (1024.0 * 1024.0);
}

// Times every event the GUI thread handles at the outermost level.
class TimedApplication : public QApplication {
public:
    TimedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    void resetLongest();
    qint64 longestEventMs() const { return m_longestNs / 1000000; }
    QString longestEventName() const { return m_longestName; }

private:
    int m_depth = 0;
    qint64 m_longestNs = 0;
    QString m_longestName;
};

class GuiWatch : public QObject {
    Q_OBJECT
public:
    explicit GuiWatch(QObject *parent = nullptr);

    // Starts measuring afresh.
    void start();
    void stop();

    qint64 elapsedMs() const { return m_clock.elapsed(); }
    // The longest handling of one event, when the application is a TimedApplication.
    qint64 longestEventMs() const { return m_longestEventMs; }
    QString longestEventName() const { return m_longestEventName; }
    qint64 longestGapMs() const { return m_longestGapMs; }
    // When the longest heartbeat gap ended, in milliseconds from start().
    qint64 longestGapAtMs() const { return m_longestGapAtMs; }
    qint64 startResident() const { return m_startResident; }
    qint64 peakResident() const { return m_peakResident; }

private:
    void beat();

    QTimer m_heartbeat;
    QElapsedTimer m_clock;
    qint64 m_lastBeatMs = 0;
    qint64 m_longestGapMs = 0;
    qint64 m_longestGapAtMs = 0;
    qint64 m_longestEventMs = 0;
    QString m_longestEventName;
    qint64 m_startResident = 0;
    qint64 m_peakResident = 0;
    int m_beats = 0;
};
