#include "stations_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>

StationsProcess::StationsProcess()
{
    m_process.setProgram(QStringLiteral(SONFEL_STATIONS_BIN));
}

StationsProcess::~StationsProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool StationsProcess::start(QString *error, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        *error = m_process.errorString();
        return false;
    }
    QByteArray out;
    while (clock.elapsed() < timeoutMs) {
        if (out.contains("ready\n")) {
            m_startMs = clock.elapsed();
            return true;
        }
        if (m_process.state() == QProcess::NotRunning)
            break;
        m_process.waitForReadyRead(200);
        out += m_process.readAllStandardOutput();
    }
    *error = QStringLiteral("no \"ready\" from sonfel-stations: %1")
                 .arg(QString::fromLocal8Bit(m_process.readAllStandardError()));
    return false;
}

bool StationsProcess::stop(int signal, QString *error, int timeoutMs)
{
    ::kill(pid_t(m_process.processId()), signal);
    if (!m_process.waitForFinished(timeoutMs)) {
        *error = QStringLiteral("still running %1 ms after signal %2").arg(timeoutMs).arg(signal);
        return false;
    }
    if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0) {
        *error = QStringLiteral("ended with status %1 (%2)")
                     .arg(m_process.exitCode())
                     .arg(QString::fromLocal8Bit(m_process.readAllStandardError()));
        return false;
    }
    return true;
}

namespace {

// The state letter of /proc/<pid>/stat: 'T' once a SIGSTOP has taken effect.
char processState(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    const qsizetype end = stat.lastIndexOf(')'); // the command name may hold anything
    return end >= 0 && end + 2 < stat.size() ? stat.at(end + 2) : 0;
}

} // namespace

bool StationsProcess::hold()
{
    const qint64 pid = m_process.processId();
    if (m_process.state() != QProcess::Running || ::kill(pid_t(pid), SIGSTOP) != 0)
        return false;
    // The signal is delivered asynchronously: wait until every thread has stopped.
    QElapsedTimer clock;
    clock.start();
    while (processState(pid) != 'T') {
        if (clock.elapsed() > 5000)
            return false;
        QThread::msleep(1);
    }
    return true;
}

bool StationsProcess::release()
{
    return m_process.state() == QProcess::Running &&
           ::kill(pid_t(m_process.processId()), SIGCONT) == 0;
}

QList<qint64> childProcesses(qint64 pid)
{
    QList<qint64> children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &id : file.readAll().split(' '))
                if (!id.trimmed().isEmpty())
                    children << id.trimmed().toLongLong();
    }
    return children;
}
