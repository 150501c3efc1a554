#pragma once
// The station simulator as a test fixture: started, waited for until it prints "ready",
// stopped with a signal, its exit checked.

#include <QProcess>
#include <QString>

class StationsProcess {
public:
    StationsProcess();
    ~StationsProcess();

    // Starts the build's sonfel-stations and waits for "ready"; false with the reason.
    bool start(QString *error, int timeoutMs = 30000);
    // Sends the signal and waits; true when it ended by itself with status 0.
    bool stop(int signal, QString *error, int timeoutMs = 10000);
    // Stops the simulator without ending it (SIGSTOP): the kernel still accepts connections on
    // its sockets, but nothing answers them until release() (SIGCONT). An engine that connects
    // meanwhile stays connecting, however fast or slow the machine is.
    bool hold();
    bool release();

    qint64 pid() const { return m_process.processId(); }
    qint64 startMilliseconds() const { return m_startMs; }
    QByteArray errorOutput() { return m_process.readAllStandardError(); }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    qint64 m_startMs = -1;
};

// The ids of the process's children, from /proc.
QList<qint64> childProcesses(qint64 pid);
